/*
 * Checks the log from the written line to the record on the server: the text file, the sending,
 * the queue that keeps records while the server fails, and the reading of damaged queue files.
 * WriteLogRecord is the entry point; the fixture puts a fake server, a fake clock and a warning
 * sink around it, so tests decide when sending fails and how much time passes. Files and settings
 * lie in the test's temporary home, and the server address has to be set there before a record can
 * be sent.
 */
#include "Services/Log/Log.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/LogQueue.h"
#include "Services/Server/ILogServerSession.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <chrono>

namespace
{
// A log server that refuses records while it is down, or after it has taken a given number of them.
class CFakeLogServer : public ILogServerSession
{
public:
    void WriteToLog(const CUnicodeString& text, bool error, uint64_t time, int32_t n1, int32_t n2, int32_t n3) override
    {
        ++attempts;
        // GenerateCheck leaves by an exception, so a refused record is counted as an attempt but
        // does not get into the received list.
        if (down || (acceptBeforeFailing >= 0 && int(received.size()) >= acceptBeforeFailing))
            GenerateCheck(QStringLiteral("ERR_FILE_OPERATION"), QStringLiteral("server"), QStringLiteral("down"));
        received.push_back({text, error, time, n1, n2, n3});
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const CLogRecord& record : received)
            texts << record.text;
        return texts;
    }

    bool down = false;
    // The number of records taken before the server starts to refuse; a negative value means no
    // limit.
    int acceptBeforeFailing = -1;
    // Counts refused calls too, which lets a test see that no sending was even tried.
    int attempts = 0;
    std::vector<CLogRecord> received;
};

// The time the log sees. Tests move it forward by assignment instead of waiting.
CTime fakeNow;

class LogTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Each test starts a day after the last, so that no pause of an earlier test reaches into it.
        static int day = 0;
        fakeNow =
            CTime::FromDateTime(QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC)) + std::chrono::hours(24 * ++day);
        // The function reads the variable at each call, so a later change of it takes effect at
        // once.
        SetLogClock([] { return fakeNow; });
        server = std::make_shared<CFakeLogServer>();
        // The provider holds a pointer to this fixture, so TearDown has to take it back before the
        // fixture goes away.
        SetLogServerSessionProvider([this] { return server; });
        SetLogServer(QStringLiteral("https://capture.example.org/Service/"));
    }

    void TearDown() override
    {
        SetLogServerSessionProvider(nullptr);
        SetLogClock(nullptr);
        TempHomeTest::TearDown();
    }

    // Stores the address as a setting in the test's home, which must therefore be set up already.
    static void SetLogServer(const QString& address)
    {
        CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(address);
    }

    // Reads the queue file through the same function the log's own queue code offers, so order and
    // number of the waiting records can be compared as plain texts.
    static QStringList QueuedTexts()
    {
        CArray<CLogRecord> queue;
        LoadLogQueue(queue);
        QStringList texts;
        for (const CLogRecord& record : queue)
            texts << record.text;
        return texts;
    }

    // Gives an empty array if the file cannot be opened, so tests that must tell a missing file
    // from an empty one also check that it exists.
    static QByteArray FileBytes(const QString& name)
    {
        QFile file(GetLogFolderFilePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<CFakeLogServer> server;
    RecordingWarningSink warnings;
};
} // namespace

TEST_F(LogTest, LinesGoToAUtf16FileWithOneByteOrderMark)
{
    // Without an address only the file is written, which keeps the server and the queue out of
    // this test.
    SetLogServer(QString());
    WriteLogRecord(QStringLiteral("Work started."), {}, false, false);
    WriteLogRecord(QString(), {}, false, false);
    WriteLogRecord(QStringLiteral("Zeile 1\r\nÄ \u4e2d"), {}, false, false);

    const QByteArray bytes = FileBytes(LogFileName);
    // The text is taken from behind the two bytes of the mark, so a shorter file has to end the
    // test here.
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE"));
    // Two bytes make one UTF-16 unit, hence the halved length after the mark is taken off.
    QString text(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QString stamp = fakeNow.Format(QStringLiteral("%Y.%m.%d %H:%M:%S"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(stamp).hasMatch());
    // Three calls give one mark in all. An empty text still gets its stamp and a space, and a line
    // break inside a text stays as it is, without a stamp for the second line.
    EXPECT_EQ(text, stamp + QStringLiteral(" Work started.\r\n") + stamp + QStringLiteral(" \r\n") + stamp +
                        QStringLiteral(" Zeile 1\r\nÄ \u4e2d\r\n"));
    EXPECT_TRUE(warnings.warnings.isEmpty());
    EXPECT_FALSE(QFile::exists(GetLogFolderFilePath(LogQueueFileName)));
}

TEST_F(LogTest, WithoutAWebServerAddressNothingIsSentOrQueued)
{
    // Four addresses that are no use: empty, with another scheme, without a host, and without a
    // scheme. Queueing for them would fill a file that could not be sent.
    for (const QString& address : {QString(), QStringLiteral("ftp://capture.example.org"), QStringLiteral("https://"),
                                   QStringLiteral("capture.example.org")}) {
        SetLogServer(address);
        WriteLogRecord(QStringLiteral("x"), QStringLiteral("a|1|2|3"), false, false);
        EXPECT_EQ(server->attempts, 0) << qPrintable(address);
    }
    EXPECT_FALSE(QFile::exists(GetLogFolderFilePath(LogQueueFileName)));
}

// The failure starts a pause of six minutes. At 5:59 two more records go straight to the queue,
// with no attempt and no second warning; one second later the next record sends the whole queue,
// oldest first, with itself at the end.
TEST_F(LogTest, AfterAFailureRecordsWaitSixMinutesAndThenGoInOrder)
{
    server->down = true;
    WriteLogRecord(QStringLiteral("one"), {}, false, false);
    EXPECT_EQ(server->attempts, 1);
    ASSERT_EQ(warnings.warnings.size(), 1);
    // The warning names only scheme and host of the server; the path of the address is left out.
    EXPECT_TRUE(warnings.warnings[0].startsWith(
        Messages::Format(QStringLiteral("MSG_PY_WRITE_LOG_FAILURE"), {QStringLiteral("https://capture.example.org")}) +
        u'\n'));
    EXPECT_EQ(QueuedTexts(), QStringList{QStringLiteral("one")});

    server->down = false;
    fakeNow = fakeNow + std::chrono::minutes(5) + std::chrono::seconds(59);
    WriteLogRecord(QStringLiteral("two"), {}, false, false);
    WriteLogRecord(QStringLiteral("three"), {}, false, true);
    EXPECT_EQ(server->attempts, 1);
    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(QueuedTexts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));

    fakeNow = fakeNow + std::chrono::seconds(1);
    WriteLogRecord(QStringLiteral("four"), {}, false, false);
    EXPECT_EQ(server->Texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                            QStringLiteral("four")}));
    // The third record was written as an error while sending was paused, so the flag has to
    // survive the queue file.
    EXPECT_TRUE(server->received[2].error);
    // A queued record keeps the time at which it was written, not the time at which it was sent.
    EXPECT_LT(server->received[0].time, server->received[3].time);
    // After everything is sent, the queue file stays but is emptied.
    EXPECT_TRUE(QFile::exists(GetLogFolderFilePath(LogQueueFileName)));
    EXPECT_EQ(FileBytes(LogQueueFileName).size(), 0);
}

TEST_F(LogTest, AFailureInTheMiddleKeepsTheRestOfTheQueueInOrder)
{
    for (const char* text : {"a", "b", "c"}) {
        CLogRecord record;
        record.text = QString::fromLatin1(text);
        AppendToLogQueue(record);
    }
    // The server takes a and refuses b, so a must leave the queue while b, c and the new d stay in
    // order. Neither losing b nor sending a twice would be acceptable.
    server->acceptBeforeFailing = 1;
    WriteLogRecord(QStringLiteral("d"), {}, true, false);
    EXPECT_EQ(server->Texts(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(QueuedTexts(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // The third argument of WriteLogRecord was true, which keeps the failure from being reported
    // as a warning.
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

// The details are split at the bars, and the last three fields become the numbers. A field counts
// only if a bar stands before it, so 11|22|33 gives 0, 22 and 33. Text, an empty field and a
// number too large for 32 bits, such as 2147483648, give 0.
TEST_F(LogTest, TheLastThreeDetailFieldsAreTheRecordsNumbers)
{
    const struct
    {
        const char* details;
        int32_t n1, n2, n3;
    } cases[] = {
        {"a|1|2|3", 1, 2, 3},
        {"", 0, 0, 0},
        {"|7", 0, 0, 7},
        {"x|11|22|33", 11, 22, 33},
        {"11|22|33", 0, 22, 33},
        {"p|x|5|", 0, 5, 0},
        {"/r/17r.xml|-4|2147483648|9", -4, 0, 9},
    };
    for (const auto& c : cases)
        WriteLogRecord(QStringLiteral("t"), QString::fromLatin1(c.details), true, false);
    // The records were sent one by one in the order of the table, so both lists share their index;
    // a missing record must stop the test before that index is used.
    ASSERT_EQ(server->received.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CLogRecord& r = server->received[i];
        EXPECT_EQ(std::tie(r.number1, r.number2, r.number3), std::tie(cases[i].n1, cases[i].n2, cases[i].n3))
            << cases[i].details;
    }
}

TEST_F(LogTest, ABusyLogFileLosesTheLineWithAWarningButTheRecordIsStillSent)
{
    WriteLogRecord(QStringLiteral("first"), {}, true, false);
    {
        // While this object lives, nobody else can open the log file for writing. The block ends
        // before the file is read, which releases it again.
        CFile holder(GetLogFolderFilePath(LogFileName), CFile::OpenWrite | CFile::ShareDenyWrite);
        WriteLogRecord(QStringLiteral("second"), {}, false, false);
    }
    EXPECT_EQ(warnings.warnings.size(), 1);
    // File and server are independent: the line is lost, yet its record arrives.
    EXPECT_EQ(server->Texts(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    const QByteArray bytes = FileBytes(LogFileName);
    const QString text(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("first")));
    EXPECT_FALSE(text.contains(QStringLiteral("second")));
}

TEST_F(LogTest, DamagedQueueFilesGiveTheRecordsBeforeTheDamage)
{
    CMemoryFile memory;
    {
        CArchive archive(memory, CArchive::Store);
        for (int i = 0; i < 3; ++i) {
            CLogRecord record;
            record.text = QStringLiteral("record %1").arg(i);
            record.time = 133000000000000000ull + i;
            record.number3 = i;
            record.Store(archive);
        }
        // Closing the archive brings everything it holds into the memory file before the bytes are
        // taken.
        archive.Close();
    }
    const QByteArray valid = memory.GetData();
    // The folder is created here because no log call has run in this test. The assertion inside
    // ends only this function, not the test.
    const auto writeQueue = [](const QByteArray& bytes) {
        QDir().mkpath(GetLogFolderPath());
        QFile file(GetLogFolderFilePath(LogQueueFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };

    // The records are of one size; each ends with its error byte and 20 bytes of time and numbers.
    const qsizetype recordSize = valid.size() / 3;
    QByteArray badFlag = valid;
    // The second record ends at twice the record size. Its last 20 bytes are time and numbers, so
    // the error byte lies 21 before that end. As 2 is no valid flag, only the first record may be
    // read. Cutting one byte off the end damages the third record instead and leaves two.
    badFlag[2 * recordSize - 21] = 2;
    const struct
    {
        QByteArray bytes;
        int records;
    } cases[] = {{valid, 3}, {valid.left(valid.size() - 1), 2}, {badFlag, 1}, {QByteArray(), 0}};
    for (const auto& c : cases) {
        writeQueue(c.bytes);
        EXPECT_EQ(QueuedTexts().size(), c.records);
    }

    // Random damage, including lengths that claim far more than the file holds, never reads past the file.
    QRandomGenerator random(11);
    // The generator has a fixed seed, so a failing round comes back in the next run.
    for (int round = 0; round < 1000; ++round) {
        QByteArray bytes = valid;
        // The limit is drawn anew at each check, but it is at least 1 and at most 3, so each round
        // makes one to three changes.
        for (int e = 0; e < 1 + random.bounded(3); ++e) {
            const int at = random.bounded(int(bytes.size()));
            if (random.bounded(4) == 0)
                bytes.truncate(at);
            else
                bytes[at] = char(random.bounded(256));
            // A cut at position 0 leaves nothing, and the next position could not be drawn from an
            // empty range.
            if (bytes.isEmpty())
                break;
        }
        writeQueue(bytes);
        EXPECT_LE(QueuedTexts().size(), 3);
    }
}
