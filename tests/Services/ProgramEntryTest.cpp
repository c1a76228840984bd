/*
 * Runs small main functions through the entry functions and checks the exit code and the warnings
 * that come out. A RecordingWarningSink in scope collects the warning texts, so each check reads
 * them from there and no dialog is needed. The remaining tests compare the module path functions
 * with each other and check the fixed application names that the entry also installs as the
 * relative application path.
 */
#include "Services/Process/ProgramEntry.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/RecordingWarningSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

TEST(ProgramEntryTest, EscapingErrorsAreShownAndGiveMinusOne)
{
    const struct
    {
        const char* what;
        std::function<int()> main;
        int result;
        QString warning;
    } cases[] = {
        {"normal end", [] { return 3; }, 3, {}},
        {"check error",
         []() -> int { GenerateCheck(QStringLiteral("ERR_BAD_ARCHIVE"), QStringLiteral("workspace.xml")); }, -1,
         Messages::Format(QStringLiteral("ERR_BAD_ARCHIVE"), {QStringLiteral("workspace.xml")})},
        {"file error", []() -> int { ThrowFileException(5, QStringLiteral("/x/y.tif"), QStringLiteral("I/O error")); },
         -1, CFileException(5, QStringLiteral("/x/y.tif"), QStringLiteral("I/O error")).GetMessage()},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, -1,
         Messages::Text(QStringLiteral("ERR_OUT_OF_MEMORY"))},
    };
    for (const auto& c : cases) {
        // A fresh sink for each case, so that a warning from one case can't be counted in the
        // next.
        RecordingWarningSink sink;
        EXPECT_EQ(RunApplicationGuarded(c.main), c.result) << c.what;
        // An empty expected text stands for no warning at all, not for one warning that is empty.
        EXPECT_EQ(sink.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning}) << c.what;
    }

    // Anything else is not the entry's business.
    RecordingWarningSink sink;
    EXPECT_THROW(RunApplicationGuarded([]() -> int { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_TRUE(sink.warnings.isEmpty());
}

TEST(ProgramEntryTest, EntryPreparesTheProcessAndPassesTheResultOn)
{
    RecordingWarningSink sink;
    EXPECT_EQ(RunProgramEntry([] { return 7; }), 7);
    EXPECT_EQ(RunProgramEntry([]() -> int { PY_INTERNAL_ERROR(); }), -1);
    // The first call adds no warning, so the single entry belongs to the internal error; the
    // assertion also guards the index below.
    ASSERT_EQ(sink.warnings.size(), 1);
    // The message carries the name of the source file that raised the error, so renaming this file
    // means changing this text.
    EXPECT_TRUE(sink.warnings[0].contains(QStringLiteral("ProgramEntryTest.cpp")));
    EXPECT_EQ(FileSystem::GetRelativeApplicationPath(), QStringLiteral("Quorv/PellaryQV/2.0"));
}

TEST(ProgramEntryTest, ModulePathsNameThisProgram)
{
    const QString path = GetModuleFilePath();
    EXPECT_EQ(path, FileSystem::GetModuleFileName());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/test_Services")));
    // The directory part keeps its trailing slash, since appending the bare program name must give
    // the full path.
    EXPECT_EQ(GetModuleDrivePath() + QStringLiteral("test_Services"), path);
}

TEST(SharedDefsTest, ApplicationNamesCarryTheEditionCode)
{
    EXPECT_EQ(QString(ApplicationKey), QStringLiteral("Software/Quorv/PellaryQV/2.0"));
    EXPECT_EQ(QString(RelativeApplicationPath), QStringLiteral("Quorv/PellaryQV/2.0"));
    for (const QString& text : {QString(ApplicationKey), QString(RelativeApplicationPath)}) {
        EXPECT_FALSE(text.contains(QStringLiteral("<ToReplace>"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(u'\\')) << qPrintable(text);
    }
}
