#include "Platform/Objects/CheckedCast.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
class WorkspaceJournalTest : public WorkspaceTest
{
protected:
    // Three batches of two pages each, written whole.
    void OpenWithBatches()
    {
        CWorkspace& ws = Open();
        for (const auto& name : {u"A"_s, u"B"_s, u"C"_s}) {
            CBatch* batch = NewBatch(name);
            NewPage(batch);
            NewPage(NewDocument(batch, name + u"-doc"_s));
        }
        ws.Modified = true;
        ws.Save();
    }

    CBatch* Batch(const QString& name) const
    {
        for (CWorkspaceItem* item = workspace->First(); item; item = item->Next()) {
            if (item->GetName() == name)
                return CheckedCast<CBatch>(item);
        }
        return nullptr;
    }

    // The workspace that a second start reads, as a whole write would put it.
    QString ReadBySecondStart() const
    {
        CFakeWorkspaceCallback otherCallback;
        CWorkspace copy(&otherCallback);
        copy.Open();
        const CXmlDocumentPtr document = CreateXmlDocument();
        copy.Serialize(GetDocumentElement(document, false, u"Workspace"_s), false, false);
        return QString::fromUtf8(XmlDocumentBytes(document));
    }

    QString JournalFile() const { return CWorkspaceJournal::PathFor(WorkspaceFile()); }

    // Saves after an edit; the edits of the fixture's helpers carry no modified mark.
    void SaveEdit(const std::function<void()>& edit)
    {
        edit();
        workspace->Modified = true;
        workspace->Save();
    }
};

// After the first save, saves append to the journal and leave the workspace file as it is; a second start
// reads the file and the journal as one.
TEST_F(WorkspaceJournalTest, SavesGoToTheJournalAndReadBackWhole)
{
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a page added to the last batch", [this] { NewPage(Batch(u"C"_s)); }},
        {"a page added to a middle batch's document",
         [this] { NewPage(Batch(u"B"_s)->GetFirstDocument()); }},
        {"a batch added at the end", [this] { NewPage(NewBatch(u"D"_s)); }},
        {"a batch added in the middle", [this] { NewBatch(u"AB"_s, Batch(u"A"_s)); }},
        {"the middle batch deleted", [this] { workspace->DeleteBatch(Batch(u"B"_s), false); }},
        {"the first batch deleted", [this] { workspace->DeleteBatch(Batch(u"A"_s), false); }},
        {"a page moved to another batch",
         [this] {
             ASSERT_TRUE(workspace->MoveItems({Batch(u"A"_s)->GetFirstPage()}, Batch(u"C"_s), true, false));
         }},
        {"the last batch put first",
         [this] {
             workspace->AppendChild(Batch(u"A"_s)->Detach());
             workspace->AppendChild(Batch(u"B"_s)->Detach());
         }},
        {"a batch renamed",
         [this] {
             Batch(u"B"_s)->SetName(u"Bee"_s, {});
             Batch(u"Bee"_s)->Modified = true;
         }},
        {"the workspace's own properties", [this] {
             workspace->CustomProperties.SetAt(u"station"_s, u"front desk"_s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithBatches();
        const QByteArray file = ReadFile(WorkspaceFile());
        // Each edit is saved twice over: the second record builds on the first.
        SaveEdit(c.edit);
        SaveEdit([&] { NewPage(workspace->Last()); });

        EXPECT_EQ(ReadFile(WorkspaceFile()), file) << "the workspace file is not written again";
        EXPECT_EQ(CWorkspaceJournal::ReadRecords(WorkspaceFile(), ReadFile(WorkspaceFile())).size(), 2);
        EXPECT_EQ(SavedWorkspace(), WholeWorkspace());
        EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
        workspace.reset();
        TearDown();
        SetUp();
    }
}

// A crash while a record is written leaves it torn: the journal ends with the record before it.
TEST_F(WorkspaceJournalTest, ATornLastRecordIsPassedOver)
{
    OpenWithBatches();
    SaveEdit([&] { NewPage(Batch(u"A"_s)); });
    const QString before = WholeWorkspace();
    const qint64 firstRecordsEnd = QFileInfo(JournalFile()).size();
    SaveEdit([&] { NewPage(NewBatch(u"D"_s)); });
    const QString after = WholeWorkspace();
    const QByteArray file = ReadFile(WorkspaceFile());
    const QByteArray journal = ReadFile(JournalFile());
    const qint64 last = journal.size() - firstRecordsEnd;
    ASSERT_GT(last, 16);

    const struct
    {
        const char* name;
        std::function<QByteArray()> damage;
        const QString& expected;
    } cases[] = {
        {"whole", [&] { return journal; }, after},
        {"without its last byte", [&] { return journal.chopped(1); }, before},
        {"cut in its payload", [&] { return journal.left(firstRecordsEnd + last / 2); }, before},
        {"cut in its length", [&] { return journal.left(firstRecordsEnd + 2); }, before},
        {"a byte of its payload changed",
         [&] {
             QByteArray damaged = journal;
             damaged[journal.size() - 3] = char(damaged[journal.size() - 3] ^ 0x20);
             return damaged;
         },
         before},
        {"a length beyond the end",
         [&] {
             QByteArray damaged = journal;
             damaged[firstRecordsEnd + 3] = char(0x7f);
             return damaged;
         },
         before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As a crash leaves them; the second start folds the journal into the file as it closes.
        WriteFile(WorkspaceFile(), file);
        WriteFile(JournalFile(), c.damage());
        EXPECT_EQ(ReadBySecondStart(), c.expected);
    }
}

// A whole write (closing, or a journal grown as large as the file) folds the journal into the file and
// starts an empty journal; a journal that an earlier version of the file left behind is passed over.
TEST_F(WorkspaceJournalTest, AWholeWriteFoldsTheJournalIntoTheFile)
{
    OpenWithBatches();
    SaveEdit([&] { NewPage(Batch(u"A"_s)); });
    const QByteArray earlierJournal = ReadFile(JournalFile());
    SaveEdit([&] { workspace->DeleteBatch(Batch(u"A"_s), false); });
    const QString last = WholeWorkspace();

    workspace.reset();
    EXPECT_EQ(SavedWorkspace(), last);
    EXPECT_FALSE(QFile::exists(JournalFile()));

    // Had the earlier records been applied, batch A would be back.
    WriteFile(JournalFile(), earlierJournal);
    EXPECT_EQ(ReadBySecondStart(), last);

    // Large records: the journal reaches its limit and the next save writes the file whole.
    Open();
    const QString large(1 << 20, u'x');
    int wholeWrites = 0;
    for (int i = 0; i < 8; ++i) {
        const QByteArray file = ReadFile(WorkspaceFile());
        SaveEdit([&] {
            workspace->First()->CustomProperties.SetAt(u"big"_s, large + QString::number(i));
            workspace->First()->Modified = true;
        });
        wholeWrites += ReadFile(WorkspaceFile()) != file ? 1 : 0;
        EXPECT_EQ(SavedWorkspace(), WholeWorkspace());
    }
    // The first save after a start writes the file whole, and so does the save past the limit.
    EXPECT_EQ(wholeWrites, 2);
    EXPECT_LT(QFileInfo(JournalFile()).size(), 8 << 20);
}
} // namespace
