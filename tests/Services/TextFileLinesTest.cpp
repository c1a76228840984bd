/*
 * Checks that the bytes of a text file become the same trimmed, non-blank lines whichever encoding
 * they use. Utf16 builds the two-byte inputs, and tables of byte strings go straight through
 * DecodeTextFileLines without a file. The fixture test then sends a real file through
 * ReadTextFileLines, where a missing path must raise CFileException.
 */
#include "Services/Text/TextFileLines.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/TempHomeTest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        // The explicit length of 1 keeps zero bytes: "N" has the high byte 0, which a conversion
        // from a C string would drop. A surrogate pair keeps its unit order; only the bytes inside
        // each unit swap.
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

TEST(TextFileLines, EveryEncodingGivesTheSameLines)
{
    // A clef and an emoji lie outside the basic plane: each is two UTF-16 units and four UTF-8 bytes.
    const QString text = QStringLiteral("  North \r\n\r\nSouth\n\xF0\x9D\x84\x9E clef\rEast  \n \n\xF0\x9F\x98\x80");
    // Blanks around a line go, lines left blank are dropped, and a lone "\r" ends a line just as
    // "\n" and "\r\n" do.
    const QStringList expected = {QStringLiteral("North"), QStringLiteral("South"),
                                  QStringLiteral("\xF0\x9D\x84\x9E clef"), QStringLiteral("East"),
                                  QStringLiteral("\xF0\x9F\x98\x80")};
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 little-endian", "\xFF\xFE" + Utf16(text, false)},
        {"UTF-16 big-endian", "\xFE\xFF" + Utf16(text, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextFileLines(c.bytes), expected);
    }
}

TEST(TextFileLines, ShortAndUnmarkedFiles)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    };
    // "ab" is shorter than the three-byte UTF-8 mark, so looking for a mark must not read past the
    // end. Only one mark is taken off; a second stays as U+FEFF.
    const Case cases[] = {
        {"empty", "", {}},
        {"two bytes", "ab", {"ab"}},
        {"only a UTF-16 mark", "\xFF\xFE", {}},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", {}},
        {"plain ASCII", "one\ntwo", {"one", "two"}},
        {"a second mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", {QString(QChar(0xFEFF)) + u'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextFileLines(c.bytes), c.lines);
    }
}

class TextFileLinesFile : public TempHomeTest
{
};

TEST_F(TextFileLinesFile, ReadsAFileAndRefusesAMissingOne)
{
    QFile file(Path(QStringLiteral("values.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFred\r\ngreen\r\n");
    file.close();
    EXPECT_EQ(ReadTextFileLines(file.fileName()), (QStringList{QStringLiteral("red"), QStringLiteral("green")}));
    EXPECT_THROW(ReadTextFileLines(Path(QStringLiteral("missing.txt"))), CFileException);
}
} // namespace
