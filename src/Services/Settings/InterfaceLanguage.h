#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QList>
#include <QLocale>

#include <cstdint>

// The interface languages of the program, by number. English is the message catalog itself; any other
// language is offered when its translation is installed.
namespace InterfaceLanguage
{
enum : int32_t
{
    English = 0,
    Russian = 1,
    German = 2,
    French = 3,
    Ukrainian = 4
};
}

// "en", "ru", "de", "fr", "uk"; empty for a number outside the table.
CUnicodeString GetInterfaceLanguageCode(int32_t language);
// The interface language of a locale's language; English for one the program does not know.
int32_t GetInterfaceCodeFromLocale(const QLocale& locale);
// The primary language identifier of the feedback page: 9, 25, 7, 12, 34 for the five languages, 0 for
// any other, with the default sub-language added (0x400): 1033, 1049, 1031, 1036, 1058, 1024.
int32_t GetFeedbackLanguageId(int32_t language);

// The language the program shows now (English until one is chosen).
int32_t GetCurrentInterfaceLanguage();
void SetCurrentInterfaceLanguage(int32_t language);

// The languages offered: English, then each language whose translation "pellary_<code>.qm" lies in the
// folder, in the order of their numbers.
QList<int32_t> GetOfferedInterfaceLanguages(const CUnicodeString& translationsFolder);

// Chooses the interface language at start-up and makes it current: the only offered language when there
// is one; otherwise the user's "Tarn Objects"/"InterfaceLanguage", which is first replaced by the
// installation's when it is unset (-1) or on a first run; a language that is not offered falls back to
// the first offered one; with none offered the current language stays. Returns the current language.
int32_t SelectInterfaceLanguage(bool firstRun, const QList<int32_t>& offered);
