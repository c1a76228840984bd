#include "Platform/Scripting/ScriptLocale.h"

using namespace Qt::StringLiterals;

namespace
{
// The order of the rows counts: IdOf and a Set by bare language fall back to the first row of a
// language.
struct CLocaleId
{
    int32_t id;
    QLocale::Language language;
    QLocale::Territory territory;
};

// The identifiers scripts use for the locales they commonly set.
constexpr CLocaleId kLocaleIds[] = {
    {1033, QLocale::English, QLocale::UnitedStates}, {2057, QLocale::English, QLocale::UnitedKingdom},
    {3081, QLocale::English, QLocale::Australia},    {4105, QLocale::English, QLocale::Canada},
    {6153, QLocale::English, QLocale::Ireland},      {5129, QLocale::English, QLocale::NewZealand},
    {1031, QLocale::German, QLocale::Germany},       {3079, QLocale::German, QLocale::Austria},
    {2055, QLocale::German, QLocale::Switzerland},   {1036, QLocale::French, QLocale::France},
    {2060, QLocale::French, QLocale::Belgium},       {3084, QLocale::French, QLocale::Canada},
    {4108, QLocale::French, QLocale::Switzerland},   {1040, QLocale::Italian, QLocale::Italy},
    {2064, QLocale::Italian, QLocale::Switzerland},  {3082, QLocale::Spanish, QLocale::Spain},
    {2058, QLocale::Spanish, QLocale::Mexico},       {1043, QLocale::Dutch, QLocale::Netherlands},
    {2067, QLocale::Dutch, QLocale::Belgium},        {1046, QLocale::Portuguese, QLocale::Brazil},
    {2070, QLocale::Portuguese, QLocale::Portugal},  {1030, QLocale::Danish, QLocale::Denmark},
    {1053, QLocale::Swedish, QLocale::Sweden},       {1044, QLocale::NorwegianBokmal, QLocale::Norway},
    {1035, QLocale::Finnish, QLocale::Finland},      {1045, QLocale::Polish, QLocale::Poland},
    {1029, QLocale::Czech, QLocale::CzechRepublic},  {1051, QLocale::Slovak, QLocale::Slovakia},
    {1038, QLocale::Hungarian, QLocale::Hungary},    {1048, QLocale::Romanian, QLocale::Romania},
    {1049, QLocale::Russian, QLocale::Russia},       {1058, QLocale::Ukrainian, QLocale::Ukraine},
    {1055, QLocale::Turkish, QLocale::Turkey},       {1032, QLocale::Greek, QLocale::Greece},
    {1037, QLocale::Hebrew, QLocale::Israel},        {1025, QLocale::Arabic, QLocale::SaudiArabia},
    {1041, QLocale::Japanese, QLocale::Japan},       {1042, QLocale::Korean, QLocale::SouthKorea},
    {2052, QLocale::Chinese, QLocale::China},        {1028, QLocale::Chinese, QLocale::Taiwan},
};

// The locale a script set; none while scripts follow the process's locale.
thread_local std::optional<QLocale> t_locale;
} // namespace

// The reference points into the thread's own storage, which a later Set or Current may change;
// copy the locale to keep it.
const QLocale& CScriptLocale::Current()
{
    if (t_locale)
        return *t_locale;
    // The process's locale as the program has it now; the neutral C locale reads as the language's
    // default, United States English.
    thread_local QLocale process;
    // Read again at each call, so that a change of the program's default locale takes effect at
    // once.
    process = QLocale();
    if (process.language() == QLocale::C)
        process = QLocale(QLocale::English, QLocale::UnitedStates);
    return process;
}

int32_t CScriptLocale::CurrentId()
{
    return IdOf(Current());
}

std::optional<QLocale> CScriptLocale::FromId(int32_t id)
{
    for (const CLocaleId& known : kLocaleIds) {
        if (known.id == id)
            return QLocale(known.language, known.territory);
    }
    return std::nullopt;
}

int32_t CScriptLocale::IdOf(const QLocale& locale)
{
    const CLocaleId* sameLanguage = nullptr;
    for (const CLocaleId& known : kLocaleIds) {
        if (known.language != locale.language())
            continue;
        // An exact match ends the search, while the first row of the same language is only
        // remembered: German in Luxembourg has no row and gives 1031, the row for Germany.
        if (known.territory == locale.territory())
            return known.id;
        if (!sameLanguage)
            sameLanguage = &known;
    }
    // The C locale and the locales without an identifier read and write as English, United States.
    return sameLanguage ? sameLanguage->id : 1033;
}

bool CScriptLocale::Set(int32_t id)
{
    // 0 drops the thread's choice, so that scripts follow the process's locale again.
    if (id == 0) {
        t_locale.reset();
        return true;
    }
    const std::optional<QLocale> locale = FromId(id);
    if (!locale)
        return false;
    t_locale = *locale;
    return true;
}

bool CScriptLocale::Set(const CUnicodeString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return Set(0);
    const QLocale locale(trimmed);
    // QLocale turns a name it cannot read into the C locale, so this refuses unknown names, and
    // "C" itself.
    if (locale.language() == QLocale::C)
        return false;
    // A bare language ("de") takes that language's first locale of the table.
    const int32_t id = IdOf(locale);
    // IdOf answers 1033 for a language without a row, so the languages are compared: Icelandic
    // would come back as English and is refused.
    if (!FromId(id) || FromId(id)->language() != locale.language())
        return false;
    // A name with a separator keeps its own territory even when the table lacks it: "de-LU" sets
    // German for Luxembourg, though CurrentId then reports 1031. A bare "pt" takes the first
    // Portuguese row, Brazil.
    t_locale = trimmed.contains(u'-') || trimmed.contains(u'_') ? locale : *FromId(id);
    return true;
}
