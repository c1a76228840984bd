/*
 * Maps interface language numbers to codes, locales and identifiers through one table, and chooses
 * the language at start-up. The list from GetOfferedInterfaceLanguages is meant as the input of
 * SelectInterfaceLanguage, which weighs it against the user's and the installation's settings. The
 * result is kept in one variable for the whole process, which the getter and setter share.
 */
#include "Services/Settings/InterfaceLanguage.h"

#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/InstallationSettings.h"
#include "Services/Settings/Setup.h"

using namespace Qt::StringLiterals;

namespace
{
struct CLanguage
{
    int32_t number;
    const char16_t* code;
    QLocale::Language locale;
    int32_t primaryLanguageId;
};

// A new language needs a row here and a number in the header. The row order decides the order of
// the offered languages, and through it the fallback.
constexpr CLanguage Languages[] = {
    {InterfaceLanguage::English, u"en", QLocale::English, 9},
    {InterfaceLanguage::Russian, u"ru", QLocale::Russian, 25},
    {InterfaceLanguage::German, u"de", QLocale::German, 7},
    {InterfaceLanguage::French, u"fr", QLocale::French, 12},
    {InterfaceLanguage::Ukrainian, u"uk", QLocale::Ukrainian, 34},
};

const CLanguage* Find(int32_t language)
{
    for (const CLanguage& l : Languages)
        if (l.number == language)
            return &l;
    return nullptr;
}

int32_t g_currentLanguage = InterfaceLanguage::English;

const auto LanguageSection = u"Tarn Objects"_s;
const auto LanguageName = u"InterfaceLanguage"_s;
} // namespace

CUnicodeString GetInterfaceLanguageCode(int32_t language)
{
    const CLanguage* l = Find(language);
    return l ? QString::fromUtf16(l->code) : CUnicodeString();
}

int32_t GetInterfaceCodeFromLocale(const QLocale& locale)
{
    for (const CLanguage& l : Languages)
        if (l.locale == locale.language())
            return l.number;
    return InterfaceLanguage::English;
}

int32_t GetFeedbackLanguageId(int32_t language)
{
    const CLanguage* l = Find(language);
    // The identifiers in the table are all below 0x400, so the OR acts as an addition: 7 for
    // German gives 1031.
    return (l ? l->primaryLanguageId : 0) | 0x400;
}

int32_t GetCurrentInterfaceLanguage()
{
    return g_currentLanguage;
}

void SetCurrentInterfaceLanguage(int32_t language)
{
    g_currentLanguage = language;
}

QList<int32_t> GetOfferedInterfaceLanguages(const CUnicodeString& translationsFolder)
{
    QList<int32_t> offered{InterfaceLanguage::English};
    for (const CLanguage& l : Languages) {
        // English is already at the head of the list and needs no translation file.
        if (l.number == InterfaceLanguage::English)
            continue;
        const CUnicodeString file = u"pellary_"_s + QString::fromUtf16(l.code) + u".qm"_s;
        if (FileSystem::Exists(FileSystem::MergePath(translationsFolder, file)))
            offered.append(l.number);
    }
    return offered;
}

int32_t SelectInterfaceLanguage(bool firstRun, const QList<int32_t>& offered)
{
    // With no choice to make, the user's setting is neither read nor written.
    if (offered.size() == 1) {
        SetCurrentInterfaceLanguage(offered.first());
        return g_currentLanguage;
    }
    const CSetup<int32_t> userLanguage(LanguageSection, LanguageName, -1);
    int32_t language = userLanguage.Get();
    if (language == -1 || firstRun) {
        // A missing value reads as "0", which is English, and a text that is no number gives
        // English too.
        const std::optional<int32_t> installed =
            CSetupText<int32_t>::FromString(ReadInstallationSetting(LanguageSection, LanguageName, u"0"_s));
        language = installed.value_or(InterfaceLanguage::English);
        // Stored before the check against the offered list. With 2 installed and only 0 and 3
        // offered, the setting keeps 2 while the program shows 0.
        userLanguage.Set(language);
    }
    if (offered.contains(language))
        SetCurrentInterfaceLanguage(language);
    else if (!offered.isEmpty())
        SetCurrentInterfaceLanguage(offered.first());
    return g_currentLanguage;
}
