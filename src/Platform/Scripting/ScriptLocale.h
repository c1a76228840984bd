#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QLocale>

#include <cstdint>
#include <optional>

// The locale by which scripts read and write dates, numbers and currency amounts: the process's locale
// (United States English for the neutral C locale) until a script sets another (SetLocale). It belongs to the thread that runs scripts and stays set for
// the scripts that run after, as long as the thread lives.
class CScriptLocale
{
public:
    static const QLocale& Current();
    // The locale identifier of the current locale (1033 for English, United States).
    static int32_t CurrentId();
    // Sets the locale by its identifier, or by a name such as "de-de" or "en-gb"; 0 or "" goes back to
    // the process's locale. False, and no change, for a locale that has no identifier.
    static bool Set(int32_t id);
    static bool Set(const CUnicodeString& name);

    static std::optional<QLocale> FromId(int32_t id);
    static int32_t IdOf(const QLocale& locale);
};
