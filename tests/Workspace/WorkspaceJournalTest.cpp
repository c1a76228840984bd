#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"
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

    // Batch A of two pages, and batch Big of `count` pages followed by a document of `count` pages, written
    // whole.
    void OpenWithBigBatch(int count)
    {
        CWorkspace& ws = Open();
        NewPage(NewBatch(u"A"_s));
        CBatch* big = NewBatch(u"Big"_s);
        for (int i = 0; i < count; ++i)
            NewPage(big);
        CDocument* document = NewDocument(big, u"Big-doc"_s);
        for (int i = 0; i < count; ++i)
            NewPage(document);
        ws.Save();
    }

    // The page at that place among the children of the item.
    static CPage* PageAt(CWorkspaceItem* parent, int place)
    {
        CWorkspaceItem* item = parent->First();
        for (; place > 0; --place)
            item = item->Next();
        return CheckedCast<CPage>(item);
    }

    int64_t LastRecordSize() const
    {
        const QList<QByteArray> records = CWorkspaceJournal::ReadRecords(WorkspaceFile(), ReadFile(WorkspaceFile()));
        return records.isEmpty() ? -1 : records.last().size();
    }

    QString JournalFile() const { return CWorkspaceJournal::PathFor(WorkspaceFile()); }

    // Saves after an edit; the edit itself leaves the marks of what it changed.
    void SaveEdit(const std::function<void()>& edit)
    {
        edit();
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
        {"a page added to a middle batch's document", [this] { NewPage(Batch(u"B"_s)->GetFirstDocument()); }},
        {"a batch added at the end", [this] { NewPage(NewBatch(u"D"_s)); }},
        {"a batch added in the middle", [this] { NewBatch(u"AB"_s, Batch(u"A"_s)); }},
        {"the middle batch deleted", [this] { workspace->DeleteBatch(Batch(u"B"_s), false); }},
        {"the first batch deleted", [this] { workspace->DeleteBatch(Batch(u"A"_s), false); }},
        {"a page moved to another batch",
         [this] { ASSERT_TRUE(workspace->MoveItems({Batch(u"A"_s)->GetFirstPage()}, Batch(u"C"_s), true, false)); }},
        {"a document moved behind the document of another batch",
         [this] {
             ASSERT_TRUE(workspace->MoveItems({Batch(u"A"_s)->GetFirstDocument()}, Batch(u"C"_s)->GetFirstDocument(),
                                              false, false));
         }},
        {"a document moved to another batch, undone and redone",
         [this] {
             ASSERT_TRUE(workspace->MoveItems({Batch(u"C"_s)->GetFirstDocument()}, Batch(u"A"_s), true, false));
             workspace->UndoStack.Undo();
             workspace->UndoStack.Redo();
         }},
        {"a document put first in its batch",
         [this] {
             ASSERT_TRUE(workspace->MoveItems({Batch(u"B"_s)->GetFirstDocument()}, Batch(u"B"_s), true, false));
         }},
        {"the last batch put first",
         [this] {
             workspace->AppendChild(Batch(u"A"_s)->Detach());
             workspace->AppendChild(Batch(u"B"_s)->Detach());
         }},
        {"a batch renamed", [this] { Batch(u"B"_s)->SetName(u"Bee"_s, {}); }},
        {"the workspace's own properties",
         [this] {
             workspace->CustomProperties.Change([](CMap<CUnicodeString, CUnicodeString>& properties) {
                 properties.SetAt(u"station"_s, u"front desk"_s);
             });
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

// After a start, a save with nothing changed writes nothing, and a change anywhere in the tree is saved.
TEST_F(WorkspaceJournalTest, AChangeAfterAStartIsSavedWhereverItLies)
{
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a document renamed", [this] { Batch(u"B"_s)->GetFirstDocument()->SetName(u"Renamed"_s, {}); }},
        {"a page added to a document", [this] { NewPage(Batch(u"B"_s)->GetFirstDocument()); }},
        {"a page's own property",
         [this] {
             Batch(u"C"_s)->GetFirstDocument()->First()->CustomProperties.Change(
                 [](CMap<CUnicodeString, CUnicodeString>& properties) { properties.SetAt(u"seen"_s, u"yes"_s); });
         }},
        {"a loose page removed", [this] { Batch(u"A"_s)->RemoveItems({Batch(u"A"_s)->First()}, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithBatches();
        Open();
        const QByteArray file = ReadFile(WorkspaceFile());
        workspace->Save();
        EXPECT_EQ(ReadFile(WorkspaceFile()), file);
        EXPECT_FALSE(QFile::exists(JournalFile()));
        SaveEdit(c.edit);
        EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
        // The next change goes to the journal, which the start after it reads too.
        SaveEdit([&] { NewPage(Batch(u"A"_s)->GetFirstDocument()); });
        EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
        workspace.reset();
        TearDown();
        SetUp();
    }
}

// A save writes what changed inside a batch, not the whole batch: the record of an edit is as large in a
// batch of a thousand pages as in one of ten.
TEST_F(WorkspaceJournalTest, ARecordHoldsWhatChangedInsideABatch)
{
    const auto big = [this] { return Batch(u"Big"_s); };
    const auto document = [&] { return big()->GetFirstDocument(); };
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a page added at the end", [&] { NewPage(big()); }},
        {"a page added to the document", [&] { NewPage(document()); }},
        {"a page put first",
         [&] {
             auto* page = new CPage(workspace->AllocatePageItemID(), -1, 0, workspace->AllocatePageID(), 0,
                                    CPageSourceInfo(), -1, -1);
             big()->InsertChildAfter(page, nullptr);
             big()->RegisterItem(page);
             big()->UpdatePageIndices(true);
         }},
        {"a page in the middle changed",
         [&] {
             PageAt(big(), 5)->CustomProperties.Change(
                 [](CMap<CUnicodeString, CUnicodeString>& properties) { properties.SetAt(u"checked"_s, u"yes"_s); });
         }},
        {"a page of the document marked exported", [&] { PageAt(document(), 3)->SetExportedByTask(7, true); }},
        {"a page in the middle removed", [&] { big()->RemoveItems({PageAt(big(), 4)}, false); }},
        {"a page moved into the document",
         [&] { ASSERT_TRUE(workspace->MoveItems({PageAt(big(), 2)}, PageAt(document(), 6), false, false)); }},
        {"three pages moved behind the document's sixth page, undone and redone",
         [&] {
             ASSERT_TRUE(workspace->MoveItems({PageAt(big(), 3), PageAt(big(), 1), PageAt(big(), 7)},
                                              PageAt(document(), 5), false, false));
             workspace->UndoStack.Undo();
             workspace->UndoStack.Redo();
         }},
        {"a page in the middle selected", [&] { workspace->SelectItem(PageAt(document(), 7), false, false); }},
        {"a property a script sets on a page",
         [&] {
             const CPtr<CWorkspaceScriptObject> run = MakeObject<CWorkspaceScriptObject>(
                 *workspace, 0, CUnicodeString(), CWorkspaceItemArray(), nullptr, CUnicodeString());
             CScriptWorkspaceItem* page = run->WrapItem(PageAt(big(), 6));
             const CVariant properties =
                 page->Invoke(page->GetIDOfName(u"ScriptProperties"_s), DISPATCH_PROPERTYGET, {});
             dynamic_cast<CScriptProperties&>(*properties.ObjectValue()).Set(u"checked"_s, u"by script"_s);
             run->EndRun();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t sizes[2] = {};
        for (const int count : {10, 1000}) {
            OpenWithBigBatch(count);
            const QByteArray file = ReadFile(WorkspaceFile());
            SaveEdit(c.edit);
            sizes[count == 10 ? 0 : 1] = LastRecordSize();
            SaveEdit([&] { NewPage(document()); });

            EXPECT_EQ(ReadFile(WorkspaceFile()), file) << "the workspace file is not written again";
            EXPECT_EQ(SavedWorkspace(), WholeWorkspace());
            EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
            workspace.reset();
            TearDown();
            SetUp();
        }
        EXPECT_GT(sizes[0], 0);
        // The slots of a thousand pages take a few digits more.
        EXPECT_LT(sizes[1], sizes[0] + 64);
    }
}

// Pages put one after the other at one place take slots between their neighbours' until there is no room
// left; the batch is then written whole once, and its pages get new slots.
TEST_F(WorkspaceJournalTest, PagesPutAtOnePlaceOutgrowTheRoomBetweenTheirNeighbours)
{
    OpenWithBigBatch(10);
    const QByteArray file = ReadFile(WorkspaceFile());
    CBatch* big = Batch(u"Big"_s);
    CPage* fifth = PageAt(big, 4);
    for (int i = 0; i < 80; ++i) {
        SaveEdit([&] {
            auto* page = new CPage(workspace->AllocatePageItemID(), -1, 0, workspace->AllocatePageID(), 0,
                                   CPageSourceInfo(), -1, -1);
            big->InsertChildAfter(page, fifth);
            big->RegisterItem(page);
            big->UpdatePageIndices(true);
        });
        ASSERT_EQ(SavedWorkspace(), WholeWorkspace()) << i;
    }
    EXPECT_EQ(ReadFile(WorkspaceFile()), file);
    EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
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

    CloseWorkspace();
    EXPECT_EQ(SavedWorkspace(), last);
    EXPECT_FALSE(QFile::exists(JournalFile()));

    // Had the earlier records been applied, batch A would be back. The whole write set the journal aside
    // before it replaced the file; a crash before its removal leaves it there.
    WriteFile(JournalFile() + u".old"_s, earlierJournal);
    EXPECT_EQ(ReadBySecondStart(), last);

    // Large records: the journal reaches its limit and the next save writes the file whole.
    Open();
    const QString large(1 << 20, u'x');
    int wholeWrites = 0;
    for (int i = 0; i < 8; ++i) {
        const QByteArray file = ReadFile(WorkspaceFile());
        SaveEdit([&] {
            workspace->First()->CustomProperties.Change([&](CMap<CUnicodeString, CUnicodeString>& properties) {
                properties.SetAt(u"big"_s, large + QString::number(i));
            });
        });
        wholeWrites += ReadFile(WorkspaceFile()) != file ? 1 : 0;
        EXPECT_EQ(SavedWorkspace(), WholeWorkspace());
    }
    // The first save after a start writes the file whole, and so does the save past the limit.
    EXPECT_EQ(wholeWrites, 2);
    EXPECT_LT(QFileInfo(JournalFile()).size(), 8 << 20);
}
// A journal that cannot be removed when the file is written whole turns journaling off: the log says so,
// and every save writes the file whole until the journal can go.
TEST_F(WorkspaceJournalTest, AJournalThatCannotBeRemovedTurnsItselfOffWithALogLine)
{
    FileSystem::CreateFolder(JournalFile());
    WriteFile(JournalFile() + u"/kept"_s);
    OpenWithBatches();
    EXPECT_TRUE(LogText().contains(u"The journal of "_s + WorkspaceFile() + u" is off"_s)) << LogText().toStdString();

    const QByteArray file = ReadFile(WorkspaceFile());
    SaveEdit([&] { NewPage(Batch(u"A"_s)); });
    EXPECT_NE(ReadFile(WorkspaceFile()), file) << "a save went to a journal that is off";
    EXPECT_EQ(ReadBySecondStart(), WholeWorkspace());
}
} // namespace
