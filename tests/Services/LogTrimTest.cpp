#include "Services/Log/LogTrim.h"

#include "Support/TempHomeTest.h"

#include <QFile>
#include <QStringConverter>

#include <gtest/gtest.h>

namespace
{
const QDate Today(2024, 3, 1);

// A log as the program writes it: the byte-order mark, then UTF-16 lines ended by CR LF.
QByteArray LogBytes(const QStringList& lines)
{
    QStringEncoder encode(QStringEncoder::Utf16LE);
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines)
        bytes += encode(line + QStringLiteral("\r\n"));
    return bytes;
}

class LogTrimTest : public TempHomeTest
{
protected:
    QString LogPath() const { return Path(QStringLiteral("log.txt")); }

    void WriteLog(const QByteArray& bytes) const
    {
        QFile file(LogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray ReadLog() const
    {
        QFile file(LogPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};
} // namespace

// Lines of today, yesterday and later stay; older ones, short ones and ones without a date go.
TEST(LogLineTest, LinesOfTheLastTwoDaysAreKept)
{
    const struct
    {
        const char* line;
        bool kept;
    } cases[] = {
        {"2024.03.01 08:00:00 Work started.", true},
        {"2024.02.29 23:59:59 yesterday", true},
        {"2024.02.28 12:00:00 two days ago", false},
        {"2025.01.01 00:00:00 in the future", true},
        {"2024-03-01", true},
        {"2024x03y01", true},
        {"2024.03.0", false},
        {"", false},
        {"20a4.03.01 text", false},
        {"2024.0x.01 text", false},
        {"2024.03. 1 text", false},
        {"2024.13.01 no such month", false},
        {"2023.03.01 a year ago", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLogLineKept(QString::fromLatin1(c.line), Today), c.kept) << c.line;
}

// Only the lines that are kept stay, in their order, after the byte-order mark.
TEST_F(LogTrimTest, OversizedLogKeepsItsRecentLinesInOrder)
{
    WriteLog(LogBytes({"2024.02.01 00:00:00 old", "2024.03.01 09:00:00 first", "short", "2024.02.29 10:00:00 second",
                       "2024.01.01 00:00:00 old too"}));
    TrimLogFile(LogPath(), Today, 16);
    EXPECT_EQ(ReadLog(), LogBytes({"2024.03.01 09:00:00 first", "2024.02.29 10:00:00 second"}));
}

// Dropping every line leaves an empty file without a mark; dropping none leaves the file as it was.
TEST_F(LogTrimTest, AllOrNothingDropped)
{
    WriteLog(LogBytes({"2024.02.01 00:00:00 old", "tiny"}));
    TrimLogFile(LogPath(), Today, 16);
    EXPECT_TRUE(QFile::exists(LogPath()));
    EXPECT_EQ(ReadLog(), QByteArray());

    const QByteArray recent = LogBytes({"2024.03.01 09:00:00 a", "2024.03.01 09:00:01 b"});
    WriteLog(recent);
    TrimLogFile(LogPath(), Today, 16);
    EXPECT_EQ(ReadLog(), recent);

    // No log at all: nothing is made.
    QFile::remove(LogPath());
    TrimLogFile(LogPath(), Today, 16);
    EXPECT_FALSE(QFile::exists(LogPath()));
}

// The real threshold: a log of exactly that length is left alone, one byte more is trimmed.
TEST_F(LogTrimTest, ThresholdIsTwentyMebibytes)
{
    const QByteArray line = LogBytes({"2024.01.01 00:00:00 old line of a long log"}).mid(2);
    QByteArray bytes("\xFF\xFE", 2);
    while (bytes.size() + line.size() <= LogTrimThreshold)
        bytes += line;
    bytes += QByteArray(LogTrimThreshold - bytes.size(), 'x');
    ASSERT_EQ(bytes.size(), LogTrimThreshold);

    WriteLog(bytes);
    TrimLogFile(LogPath(), Today);
    EXPECT_EQ(QFile(LogPath()).size(), LogTrimThreshold);

    WriteLog(bytes + 'x');
    TrimLogFile(LogPath(), Today);
    EXPECT_EQ(QFile(LogPath()).size(), 0);
}
