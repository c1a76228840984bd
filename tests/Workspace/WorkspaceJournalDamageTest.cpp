#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{
// The checksum of the journal's records (CRC-32 as zlib computes it).
uint32_t Crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray LittleEndian(uint64_t value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
    return bytes;
}

QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x20);
    return bytes;
}

// The changes of a damaged journal never go in silence: the journal is kept aside with the workspace file it
// follows, and the operator and the log are told. A journal whose end a crash tore is read up to the tear
// without a word.
class WorkspaceJournalDamageTest : public WorkspaceTest
{
protected:
    // A workspace file written whole and three saves after it in its journal; the workspace as the file and as
    // each save left it, and where each record ends in the journal.
    void SaveThreeTimes()
    {
        CWorkspace& ws = Open();
        NewBatch(u"A"_s);
        ws.Modified = true;
        ws.Save();
        states << WholeWorkspace();
        for (int i = 1; i <= 3; ++i) {
            NewBatch(u"S"_s + QString::number(i));
            ws.Modified = true;
            ws.Save();
            states << WholeWorkspace();
            ends << QFileInfo(JournalFile()).size();
        }
        file = ReadFile(WorkspaceFile());
        journal = ReadFile(JournalFile());
        workspace.reset();
        ASSERT_EQ(journal.size(), ends.last());
    }

    QString JournalFile() const { return WorkspaceFile() + u".journal"_s; }
    QString SetAsideJournalFile() const { return JournalFile() + u".old"_s; }

    QByteArray Record(int number) const { return journal.mid(ends[number - 2], ends[number - 1] - ends[number - 2]); }

    // Puts the workspace file and that journal in a fresh application-data folder, as a crash leaves them,
    // and starts and closes the workstation once; the workspace that start read. The journal lies under
    // its own name, or where a whole write sets it aside.
    QString StartWith(const QByteArray& journalBytes, const QByteArray& fileBytes = {}, bool setAside = false)
    {
        TearDown();
        SetUp();
        WriteFile(WorkspaceFile(), fileBytes.isEmpty() ? file : fileBytes);
        WriteFile(setAside ? SetAsideJournalFile() : JournalFile(), journalBytes);
        Open();
        const QString read = WholeWorkspace();
        CloseWorkspace();
        return read;
    }

    // The files beside the workspace file named after it, with their contents.
    static QMap<QString, QByteArray> FilesBesideTheWorkspaceFile()
    {
        QMap<QString, QByteArray> files;
        const QDir folder(GetApplicationDataPath());
        for (const QString& name : folder.entryList({u"workspace.xml.*"_s}, QDir::Files))
            files.insert(folder.filePath(name), ReadFile(folder.filePath(name)));
        return files;
    }

    // Checks what one start left: the workspace it read, and the damaged journal kept for the operator.
    void ExpectStart(const QByteArray& journalBytes, int readUpTo, bool damaged)
    {
        RecordingWarningSink warnings;
        EXPECT_EQ(StartWith(journalBytes), states[readUpTo]);
        ExpectKept(warnings, damaged, journalBytes, file);
    }

    // Without damage the start said nothing and kept nothing beside the workspace file; with damage it kept
    // the journal and the file as they were found and told the operator and the log.
    void ExpectKept(const RecordingWarningSink& warnings, bool damaged, const QByteArray& journalBytes,
                    const QByteArray& fileBytes)
    {
        const QMap<QString, QByteArray> kept = FilesBesideTheWorkspaceFile();
        if (!damaged) {
            EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
            EXPECT_TRUE(kept.isEmpty()) << QStringList(kept.keys()).join(u", "_s).toStdString();
            return;
        }
        ASSERT_EQ(warnings.warnings.size(), 1) << warnings.warnings.join(u'\n').toStdString();
        const QString warning = warnings.warnings.first();
        // The journal as it was found and the workspace file it follows, each named in the warning and by
        // a name that tells what it is.
        const QString keptJournal = kept.key(journalBytes);
        const QString keptFile = kept.key(fileBytes);
        ASSERT_FALSE(keptJournal.isEmpty()) << QStringList(kept.keys()).join(u", "_s).toStdString();
        ASSERT_FALSE(keptFile.isEmpty()) << QStringList(kept.keys()).join(u", "_s).toStdString();
        EXPECT_TRUE(QFileInfo(keptJournal).fileName().contains(u"damaged"_s));
        EXPECT_TRUE(QFileInfo(keptFile).fileName().contains(u"damaged"_s));
        EXPECT_TRUE(warning.contains(keptJournal)) << warning.toStdString();
        EXPECT_TRUE(warning.contains(keptFile)) << warning.toStdString();
        EXPECT_TRUE(warning.contains(u"damaged"_s)) << warning.toStdString();
        EXPECT_TRUE(LogText().contains(keptJournal)) << LogText().toStdString();
    }

    QByteArray file;
    QByteArray journal;
    QStringList states;
    QList<qint64> ends;
};

TEST_F(WorkspaceJournalDamageTest, ATornEndIsPassedOverAndDamageIsKeptAndTold)
{
    SaveThreeTimes();
    const qint64 secondEnd = ends[1];
    const struct
    {
        const char* name;
        QByteArray journal;
        int readUpTo;
        bool damaged;
    } cases[] = {
        {"whole", journal, 3, false},
        {"the last record cut short", journal.left(secondEnd + Record(3).size() / 2), 2, false},
        {"the last record cut in its length", journal.left(secondEnd + 3), 2, false},
        {"the file grown by zeros that never got the last record",
         journal.left(secondEnd) + QByteArray(Record(3).size(), '\0'), 2, false},
        {"the last record ending in zeros", journal.left(journal.size() - 10) + QByteArray(10, '\0'), 2, false},
        {"the last record zeros from its middle",
         journal.left(secondEnd + Record(3).size() / 2) + QByteArray(Record(3).size() - Record(3).size() / 2, '\0'), 2,
         false},
        {"the last record zeros from inside its checksums",
         journal.left(secondEnd + 10) + QByteArray(Record(3).size() - 10, '\0'), 2, false},
        {"the middle record ending in zeros", journal.left(secondEnd - 4) + QByteArray(4, '\0') + Record(3), 1, true},
        {"a byte of the middle record changed", Flipped(journal, secondEnd - 3), 1, true},
        {"a byte of the last record changed", Flipped(journal, journal.size() - 3), 2, true},
        {"the length of the last record changed", Flipped(journal, secondEnd + 3), 2, true},
        {"the middle record missing", journal.left(ends[0]) + Record(3), 1, true},
        {"the middle record repeated", journal.left(secondEnd) + Record(2) + Record(3), 2, true},
        {"the last two records swapped", journal.left(ends[0]) + Record(3) + Record(2), 1, true},
        {"the start damaged", Flipped(journal, 9), 0, true},
        {"the start ending in zeros", journal.left(12) + QByteArray(12, '\0'), 0, false},
        {"the start unknown", Flipped(journal, 0), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectStart(c.journal, c.readUpTo, c.damaged);
    }
}

// A journal that an earlier version of the workstation left, whose records do not name the ones before them,
// is read as that version read it; damage in it is kept and told all the same.
TEST_F(WorkspaceJournalDamageTest, AJournalOfTheFormerFormIsRead)
{
    SaveThreeTimes();
    WriteFile(JournalFile(), journal);
    const QList<QByteArray> payloads = CWorkspaceJournal::ReadRecords(WorkspaceFile(), file);
    ASSERT_EQ(payloads.size(), 3);

    QByteArray former = "PYJOUR3\n" + LittleEndian(uint64_t(file.size()), 8) + LittleEndian(Crc32(file), 4);
    QList<qsizetype> formerEnds;
    for (const QByteArray& payload : payloads) {
        former += LittleEndian(uint64_t(payload.size()), 4) + LittleEndian(Crc32(payload), 4) + payload;
        formerEnds << former.size();
    }
    const struct
    {
        const char* name;
        QByteArray journal;
        int readUpTo;
        bool damaged;
    } cases[] = {
        {"whole", former, 3, false},
        {"the last record cut short", former.chopped(5), 2, false},
        {"a byte of the middle record changed", Flipped(former, formerEnds[1] - 3), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectStart(c.journal, c.readUpTo, c.damaged);
    }
}

// Only a whole write replaces the workspace file, and it sets the journal aside before. A journal under its
// own name that does not follow the file found the file changed under it: both are kept and the operator is
// told, as for a damaged journal. A journal set aside is read while the file is still the one it follows, and
// passed over once a whole write holds it.
TEST_F(WorkspaceJournalDamageTest, AFileChangedUnderItsJournalIsKeptAndToldAndAJournalSetAsideIsNot)
{
    SaveThreeTimes();
    QByteArray changed = file;
    changed.replace("<Name>A</Name>", "<Name>B</Name>");
    ASSERT_NE(changed, file);
    ASSERT_EQ(changed.size(), file.size());
    const QByteArray wholeWrite = states[3].toUtf8();
    const struct
    {
        const char* name;
        QByteArray file;
        bool setAside;
        bool damaged;
        QString read;
    } cases[] = {
        {"a byte of the file changed", changed, false, true, QString::fromUtf8(changed)},
        {"the journal set aside before the file was written whole", file, true, false, states[3]},
        {"the journal set aside and the file written whole", wholeWrite, true, false, states[3]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWarningSink warnings;
        EXPECT_EQ(StartWith(journal, c.file, c.setAside), c.read);
        ExpectKept(warnings, c.damaged, journal, c.file);
        EXPECT_EQ(warnings.warnings.join(u'\n').contains(Messages::Text(u"MSG_PY_JOURNAL_FILE_CHANGED"_s)), c.damaged);
        // The next start finds the file written whole and no journal.
        EXPECT_FALSE(QFile::exists(JournalFile()));
        EXPECT_FALSE(QFile::exists(SetAsideJournalFile()));
    }
}
// An unreadable workspace file is kept aside with its journal, wherever the journal lies, and the warning names
// each file that was kept: the journal only when there was one.
TEST_F(WorkspaceJournalDamageTest, AnUnreadableFileIsKeptWithItsJournalAndTheWarningNamesBoth)
{
    SaveThreeTimes();
    const QByteArray damaged = file.left(file.size() / 2);
    const struct
    {
        const char* name;
        bool withJournal;
        bool setAside;
    } cases[] = {
        {"with its journal", true, false},
        {"with its journal set aside by a whole write", true, true},
        {"without a journal", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteFile(WorkspaceFile(), damaged);
        if (c.withJournal)
            WriteFile(c.setAside ? SetAsideJournalFile() : JournalFile(), journal);
        RecordingWarningSink warnings;
        Open();
        CloseWorkspace();

        const QMap<QString, QByteArray> kept = FilesBesideTheWorkspaceFile();
        const QString keptFile = kept.key(damaged);
        ASSERT_FALSE(keptFile.isEmpty()) << QStringList(kept.keys()).join(u", "_s).toStdString();
        ASSERT_EQ(warnings.warnings.size(), 1) << warnings.warnings.join(u'\n').toStdString();
        const QString warning = warnings.warnings.first();
        EXPECT_TRUE(warning.contains(Messages::Text(u"ERR_PY_WORKSPACE_CORRUPTED"_s))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(u'"' + keptFile + u'"')) << warning.toStdString();
        if (c.withJournal) {
            const QString keptJournal = kept.key(journal);
            ASSERT_FALSE(keptJournal.isEmpty()) << QStringList(kept.keys()).join(u", "_s).toStdString();
            EXPECT_TRUE(QFileInfo(keptJournal).fileName().contains(u"damaged"_s)) << keptJournal.toStdString();
            EXPECT_TRUE(warning.contains(u'"' + keptJournal + u'"')) << warning.toStdString();
            EXPECT_TRUE(LogText().contains(keptJournal)) << LogText().toStdString();
        } else {
            EXPECT_EQ(kept.size(), 1) << QStringList(kept.keys()).join(u", "_s).toStdString();
            EXPECT_FALSE(warning.contains(u"journal"_s)) << warning.toStdString();
        }
    }
}

// A journal whose workspace file is gone holds changes that cannot be read without the file: it is kept
// where no save removes it, never dropped, the operator and the log are told, and no page file goes. A
// later start that finds another such journal keeps it beside the first.
TEST_F(WorkspaceJournalDamageTest, AJournalWithoutItsFileIsKeptAndTold)
{
    SaveThreeTimes();
    TearDown();
    SetUp();
    const QString pageFile = GetWorkspaceItemFilePath(5, PageFileProcessed);
    WriteFile(pageFile, "page");
    const struct
    {
        const char* name;
        QByteArray journal;
        bool setAside;
    } cases[] = {
        {"under its own name", journal, false},
        {"set aside by a whole write", journal.left(ends[1]), true},
    };
    QStringList keptJournals;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(WorkspaceFile());
        WriteFile(c.setAside ? SetAsideJournalFile() : JournalFile(), c.journal);
        RecordingWarningSink warnings;
        CWorkspace& ws = Open();
        // The workspace starts without what the journal holds.
        for (CWorkspaceItem* batch = ws.First(); batch; batch = batch->Next())
            EXPECT_FALSE(batch->GetName() == u"A"_s || batch->GetName().startsWith(u'S'))
                << batch->GetName().toStdString();
        CloseWorkspace();

        const QMap<QString, QByteArray> kept = FilesBesideTheWorkspaceFile();
        const QString keptJournal = kept.key(c.journal);
        ASSERT_FALSE(keptJournal.isEmpty()) << QStringList(kept.keys()).join(u", "_s).toStdString();
        EXPECT_TRUE(QFileInfo(keptJournal).fileName().contains(u"damaged"_s)) << keptJournal.toStdString();
        ASSERT_EQ(warnings.warnings.size(), 1) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings.warnings.first().contains(keptJournal)) << warnings.warnings.first().toStdString();
        EXPECT_TRUE(warnings.warnings.first().contains(Messages::Text(u"ERR_PY_WORKSPACE_MISSING"_s)));
        EXPECT_TRUE(LogText().contains(keptJournal)) << LogText().toStdString();
        EXPECT_EQ(ReadFile(pageFile), "page");
        keptJournals << keptJournal;
        for (const QString& earlier : keptJournals)
            EXPECT_TRUE(QFile::exists(earlier)) << earlier.toStdString();
    }
    EXPECT_NE(keptJournals[0], keptJournals[1]);
}

// A journal that starts from an empty workspace file holds the whole workspace: it is read without the
// file, or with the empty file, as if the file were there, in silence.
TEST_F(WorkspaceJournalDamageTest, AJournalThatStartsFromAnEmptyFileIsReadWithoutIt)
{
    SaveThreeTimes();
    const QList<QByteArray> records = CWorkspaceJournal::ReadRecords(WorkspaceFile(), file);
    ASSERT_EQ(records.size(), 3);
    for (const bool fileKept : {false, true}) {
        SCOPED_TRACE(fileKept ? "the empty file there" : "the file missing");
        TearDown();
        SetUp();
        WriteFile(WorkspaceFile(), {});
        {
            CWorkspaceJournal written;
            written.Restart(WorkspaceFile(), {});
            for (const QByteArray& record : records)
                written.Append(record);
        }
        if (!fileKept)
            QFile::remove(WorkspaceFile());
        RecordingWarningSink warnings;
        CWorkspace& ws = Open();
        QStringList batches;
        for (CWorkspaceItem* batch = ws.First(); batch; batch = batch->Next())
            batches << batch->GetName();
        EXPECT_EQ(batches, (QStringList{u"S1"_s, u"S2"_s, u"S3"_s}));
        const QString read = WholeWorkspace();
        CloseWorkspace();
        EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
        EXPECT_EQ(SavedWorkspace(), read);
        EXPECT_TRUE(FilesBesideTheWorkspaceFile().isEmpty());
    }
}
} // namespace
