/*
 * Checks the message texts against the source tree and the resource file, and then the exceptions
 * that carry them. One test scans the sources for quoted identifiers and looks each up; another
 * looks for repeated definitions. The rest cover parameter substitution, the fallback for unknown
 * identifiers, and what exceptions keep when they are thrown, cloned and shown as warnings.
 */
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Exceptions.h"
#include "Support/RecordingWarningSink.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(MessagesTest, EveryIdentifierUsedInTheSourcesHasAText)
{
    // Finds only complete identifiers in double quotes; one put together at run time is not
    // noticed. The capture leaves out the quotes.
    static const QRegularExpression idPattern(QStringLiteral("\"((?:ERR|MSG|MSH)_[A-Z0-9_]+)\""));
    QSet<QString> missing;
    int seen = 0;
    // The source folder is compiled in as a string literal, so the tree must still be there when
    // the test runs.
    QDirIterator it(QStringLiteral(PELLARY_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : idPattern.globalMatch(text)) {
            ++seen;
            // The file name is added so that the report shows where the identifier is used. The
            // set lists an identifier once for each file name, however often it occurs there.
            if (!Messages::Has(match.captured(1)))
                missing.insert(match.captured(1) + QStringLiteral(" (") + it.fileName() + QLatin1Char(')'));
        }
    }
    // Without this, a wrong folder or a pattern that matches nothing would let the test pass.
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(QStringList(missing.begin(), missing.end()).join(u'\n'));
}

// A second definition would silently replace the first text, which other code may have been written for.
TEST(MessagesTest, EveryIdentifierIsDefinedOnce)
{
    QFile file(QStringLiteral(PELLARY_SOURCE_DIR "/resources/messages.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The multiline option lets ^ match at each line start and not just at the start of the text.
    static const QRegularExpression definition(QStringLiteral("^\\s*([A-Z][A-Z0-9_]*)\\s*="),
                                               QRegularExpression::MultilineOption);
    QSet<QString> defined;
    QStringList twice;
    for (const auto& match : definition.globalMatch(QString::fromUtf8(file.readAll()))) {
        if (defined.contains(match.captured(1)))
            twice.append(match.captured(1));
        defined.insert(match.captured(1));
    }
    EXPECT_GT(defined.size(), 0);
    EXPECT_TRUE(twice.isEmpty()) << qPrintable(twice.join(u'\n'));
}

TEST(MessagesTest, SubstitutesNumberedParameters)
{
    // A parameter that was not given becomes empty text, and a percent sign without a number stays
    // as it is. Inserted text is not searched again, so a parameter "%0" appears literally.
    const struct
    {
        const char* text;
        QStringList params;
        const char* expected;
    } cases[] = {
        {"%0 and %1", {"a", "b"}, "a and b"}, {"%1 before %0", {"a", "b"}, "b before a"},
        {"missing %2.", {"a"}, "missing ."},  {"100% sure %0", {"x"}, "100% sure x"},
        {"trailing %", {}, "trailing %"},     {"no recursion %0", {"%0"}, "no recursion %0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Messages::Substitute(QString::fromUtf8(c.text), c.params), QString::fromUtf8(c.expected)) << c.text;
}

TEST(MessagesTest, UnknownIdentifierIsShownInBrackets)
{
    EXPECT_FALSE(Messages::Has(QStringLiteral("ERR_NO_SUCH_THING_HERE")));
    EXPECT_EQ(Messages::Text(QStringLiteral("ERR_NO_SUCH_THING_HERE")), QStringLiteral("[ERR_NO_SUCH_THING_HERE]"));
}

TEST(ExceptionsTest, EachKindCarriesWhatItsCallerNeeds)
{
    try {
        // The exception keeps only the last part of the path, here "Errors.h".
        GenerateInternalError("/some/folder/Errors.h", 148);
    } catch (const CInternalError& e) {
        EXPECT_EQ(e.File(), QStringLiteral("Errors.h"));
        EXPECT_EQ(e.Line(), 148);
        EXPECT_TRUE(e.GetMessage().contains(QStringLiteral("Errors.h")));
        EXPECT_TRUE(e.GetMessage().contains(QStringLiteral("148")));
    }
    try {
        GenerateCheck(QStringLiteral("ERR_FILE_OPERATION"), QStringLiteral("a.tif"), QStringLiteral("denied"));
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_FILE_OPERATION"));
        // The two arguments must fill the placeholders in the order given: file first, reason
        // second.
        EXPECT_EQ(e.GetMessage(), Messages::Format(QStringLiteral("ERR_FILE_OPERATION"), {"a.tif", "denied"}));
    }
}

TEST(ExceptionsTest, CloneKeepsTheDynamicTypeAndWarningReachesTheSink)
{
    RecordingWarningSink sink;
    std::unique_ptr<CException> kept;
    try {
        ThrowFileException(13, QStringLiteral("/x/y"), QStringLiteral("Permission denied"));
    } catch (const CException& e) {
        // The caught object ends with the handler, and copying it as a CException would cut off
        // the derived part. Clone keeps the full type, as the later Rethrow shows.
        kept = e.Clone();
    }
    ASSERT_TRUE(kept);
    EXPECT_THROW(kept->Rethrow(), CFileException);
    Warning(*kept);
    ASSERT_EQ(sink.warnings.size(), 1);
    EXPECT_TRUE(sink.warnings[0].contains(QStringLiteral("/x/y")));
}
