#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <optional>

// The locale that scripts read and write dates and numbers by (CScriptLocale::Current).
QLocale VBLocale();
// The locale of date literals (#5/31/2024#), which do not depend on the script's locale.
QLocale VBLiteralLocale();

// Reads a date, a time or both as a date value (days since 30 December 1899): dates in the locale's order
// of day, month and year (5/31/2024 in the United States, 31.05.2024 in Germany; the other order of day
// and month when that one gives no date), ISO dates (2024-05-31), month names (31 May 2024, May 31, 2024),
// times with optional seconds and AM/PM; nothing else.
std::optional<double> ParseVBDate(const CUnicodeString& text, const QLocale& locale = VBLocale());
// A date value as text by the locale: the short date with the whole year, the time with seconds, either
// alone when the other part is zero.
CUnicodeString VBDateText(double days, const QLocale& locale = VBLocale());
// Its two parts alone.
CUnicodeString VBShortDateText(const QDate& date, const QLocale& locale = VBLocale());
CUnicodeString VBLongTimeText(const QTime& time, const QLocale& locale = VBLocale());
