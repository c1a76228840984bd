/*
 * Checks how the interface language is chosen from the user's setting, the installation's setting
 * and the languages on offer, and how language numbers map to codes and locales. The fixture keeps
 * both settings inside the test's home, so each case can set or clear them freely. The current
 * language belongs to the whole process, which is why it is put back to English around each test
 * and before each case.
 */
#include "Services/Settings/InterfaceLanguage.h"

#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/Setup.h"

#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The installation's settings lie in a folder of $XDG_CONFIG_DIRS inside the test's home.
class InterfaceLanguageTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Path refers to the test's home, so the base class has to be set up before this line.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Path(QStringLiteral("etc"))));
        SetCurrentInterfaceLanguage(InterfaceLanguage::English);
    }
    // Undoes the set-up in reverse order, so that neither the variable nor the language reaches a
    // later test.
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_DIRS");
        SetCurrentInterfaceLanguage(InterfaceLanguage::English);
        TempHomeTest::TearDown();
    }

    void SetInstallationLanguage(int32_t language)
    {
        const QString folder =
            FileSystem::MergePath(Path(QStringLiteral("etc")), FileSystem::GetRelativeApplicationPath());
        QDir().mkpath(folder);
        // QSettings writes its changes at the latest when it is destroyed, so the file is complete
        // once this method returns.
        QSettings installation(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        installation.setValue(QStringLiteral("Tarn Objects/InterfaceLanguage"), language);
    }

    // The default of -1 is no language number and so tells an unset value from a stored one.
    static CSetup<int32_t> UserLanguage()
    {
        return CSetup<int32_t>(QStringLiteral("Tarn Objects"), QStringLiteral("InterfaceLanguage"), -1);
    }
};
} // namespace

TEST_F(InterfaceLanguageTest, LanguageIsChosenFromUserInstallationAndOffer)
{
    using namespace InterfaceLanguage;
    // An unset user value, or a first run, takes the installation's language and stores it. If the
    // resulting language is not offered, the first offered one is used but not stored: with
    // Russian and German offered and French installed, Russian becomes current while French is
    // stored. With a single language on offer the stored value stays untouched.
    const struct
    {
        const char* name;
        QList<int32_t> offered;
        std::optional<int32_t> user;         // stored for the user; none: unset
        std::optional<int32_t> installation; // none: no installation value (0 then)
        bool firstRun;
        int32_t current;
        int32_t storedUser; // afterwards; -1: still unset
    } cases[] = {
        {"one language only, nothing read", {English}, German, French, true, English, German},
        {"user's choice", {English, German, French}, German, French, false, German, German},
        {"unset user takes the installation's", {English, German, French}, std::nullopt, French, false, French, French},
        {"unset user, no installation value", {English, German}, std::nullopt, std::nullopt, false, English, English},
        {"first run replaces the user's choice", {English, German, French}, German, French, true, French, French},
        {"user's language no longer offered", {English, Russian}, German, French, false, English, German},
        {"installation's not offered", {Russian, German}, std::nullopt, French, false, Russian, French},
        {"nothing offered keeps the current", {}, German, French, false, English, German},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed by the last row, which expects the current language to be kept: the row before it
        // leaves Russian behind.
        SetCurrentInterfaceLanguage(English);
        if (c.user)
            UserLanguage().Set(*c.user);
        else
            UserLanguage().Remove();
        // Removes the file of the row before; otherwise the row without an installation value
        // would still find French. That the file does not exist in the first round does no harm.
        QFile::remove(FileSystem::MergePath(
            FileSystem::MergePath(Path(QStringLiteral("etc")), FileSystem::GetRelativeApplicationPath()),
            QStringLiteral("settings.ini")));
        if (c.installation)
            SetInstallationLanguage(*c.installation);
        EXPECT_EQ(SelectInterfaceLanguage(c.firstRun, c.offered), c.current);
        EXPECT_EQ(GetCurrentInterfaceLanguage(), c.current);
        EXPECT_EQ(UserLanguage().Get(), c.storedUser);
    }
}

// English is offered without a file. Of the four files only two count: xx is no known language,
// and other_fr has the wrong prefix.
TEST_F(InterfaceLanguageTest, OfferedLanguagesAreEnglishAndTheInstalledTranslations)
{
    const QString folder = Path(QStringLiteral("translations"));
    QDir().mkpath(folder);
    EXPECT_EQ(GetOfferedInterfaceLanguages(folder), QList<int32_t>{InterfaceLanguage::English});
    // The files are empty, so the names alone decide, and uk is created before de to show that the
    // order of the result does not follow creation.
    for (const char* file : {"pellary_uk.qm", "pellary_de.qm", "pellary_xx.qm", "other_fr.qm"})
        QFile(folder + u'/' + QLatin1String(file)).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetOfferedInterfaceLanguages(folder),
              (QList<int32_t>{InterfaceLanguage::English, InterfaceLanguage::German, InterfaceLanguage::Ukrainian}));
}

// The numbers 5 and -1 stand for unknown languages, which get the identifier 1024 and an empty
// code.
TEST(InterfaceLanguageCodesTest, FeedbackIdentifiersAndLocales)
{
    const struct
    {
        int32_t language;
        int32_t feedbackId;
        const char* code;
        QLocale::Language locale;
    } cases[] = {
        {InterfaceLanguage::English, 1033, "en", QLocale::English},
        {InterfaceLanguage::Russian, 1049, "ru", QLocale::Russian},
        {InterfaceLanguage::German, 1031, "de", QLocale::German},
        {InterfaceLanguage::French, 1036, "fr", QLocale::French},
        {InterfaceLanguage::Ukrainian, 1058, "uk", QLocale::Ukrainian},
        {5, 1024, "", QLocale::AnyLanguage},
        {-1, 1024, "", QLocale::AnyLanguage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(GetFeedbackLanguageId(c.language), c.feedbackId);
        EXPECT_EQ(GetInterfaceLanguageCode(c.language), QString::fromLatin1(c.code));
        // AnyLanguage marks the rows that have no way back from a locale to a language.
        if (c.locale != QLocale::AnyLanguage) {
            EXPECT_EQ(GetInterfaceCodeFromLocale(QLocale(c.locale)), c.language);
        }
    }
    // A locale whose language has no translation falls back to English.
    EXPECT_EQ(GetInterfaceCodeFromLocale(QLocale(QLocale::Japanese)), InterfaceLanguage::English);
}
