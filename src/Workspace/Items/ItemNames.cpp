/*
 * Holds the rules for characters and lengths in item names, and fills the tags of naming schemas
 * and registration values. The character tests at the top are shared by the search, the
 * replacement and the barcode cleaning. Registration tags are resolved in a loop that finds one
 * tag, replaces it and searches again, while macros are replaced in a single pass with values
 * gathered beforehand.
 */
#include "Workspace/Items/ItemNames.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Time.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Text/ValueText.h"
#include "Workspace/Items/OperatorName.h"

using namespace Qt::StringLiterals;

namespace
{
constexpr char16_t kBadNameCharacters[] = u"\\|/?\"[]:;*<>";

bool IsBadNameCharacter(QChar c)
{
    for (const char16_t bad : kBadNameCharacters) {
        // The array ends with the literal's terminating zero, which is skipped here; otherwise a
        // null character would count as one of the printable bad ones and be replaced by "_".
        if (bad != 0 && c == QChar(bad))
            return true;
    }
    return false;
}

// Control characters other than tab, line feed, vertical tab, form feed and carriage return.
bool IsBadControlCharacter(QChar c)
{
    if (c.category() != QChar::Other_Control)
        return false;
    return !(c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r');
}

bool IsForbiddenInName(QChar c)
{
    return IsBadNameCharacter(c) || IsBadControlCharacter(c);
}
} // namespace

// Adds up the UTF-8 size of each character and stops before the one that would pass the limit.
// With two-byte letters, 127 of them take 254 bytes and the next would make 256, so the result is
// 127.
int32_t FittingNameLength(const CUnicodeString& name)
{
    int32_t bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        const char16_t unit = name[i].unicode();
        const bool pair = QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        // A lone surrogate is written as the replacement character, three bytes.
        const int32_t size = unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
        if (bytes + size > MaxNameBytes)
            return int32_t(i);
        bytes += size;
        i += pair ? 2 : 1;
    }
    return int32_t(name.size());
}

int32_t FindBadNameCharacter(const CUnicodeString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsBadNameCharacter(text[i]))
            return int32_t(i);
    }
    // A second pass keeps the precedence: in a text with a control character at 1 and "*" at 3,
    // the result is 3.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsBadControlCharacter(text[i]))
            return int32_t(i);
    }
    return -1;
}

void ReplaceBadNameCharacters(CUnicodeString& text)
{
    for (QChar& c : text) {
        if (IsBadNameCharacter(c))
            c = u'_';
    }
}

void ReplaceInvalidBarcodeChars(CUnicodeString& barcode)
{
    const CSetup<CUnicodeString> setting(SettingsSectionShell, u"InvalidBarcodeCharsReplacement"_s, u"_"_s);
    CUnicodeString replacement = setting.Get();
    // One forbidden character rejects the whole replacement, since it would otherwise put back
    // what the loop below takes out.
    if (std::any_of(replacement.begin(), replacement.end(), IsForbiddenInName))
        replacement = u"_"_s;
    CUnicodeString cleaned;
    cleaned.reserve(barcode.size());
    for (const QChar c : barcode) {
        if (IsForbiddenInName(c))
            cleaned += replacement;
        else
            cleaned += c;
    }
    // The cut comes last because a replacement may be longer than one character: 200 characters,
    // 50 of them replaced by two each, grow to 250 and are cut to 240.
    barcode = cleaned.left(MaxItemNameLength);
}

CUnicodeString FormatRegParamTag(int32_t n)
{
    PY_ASSERT(n > 0);
    return u"<R:"_s + QString::number(n) + u'>';
}

bool FindRegParamTag(const CUnicodeString& text, int32_t& n, CUnicodeString* tag)
{
    const qsizetype start = text.indexOf(u"<R:"_s);
    if (start < 0)
        return false;
    const qsizetype end = text.indexOf(u'>', start + 3);
    if (end < 0)
        return false;
    // For "<R:12>" at the start of the text, end is 5 and the two characters from position 3 give
    // 12. The tag is then the six characters from 0 to 5.
    const std::optional<int32_t> number = ValueText::ToInt(text.mid(start + 3, end - start - 3));
    if (!number || *number <= 0)
        return false;
    n = *number;
    if (tag)
        *tag = text.mid(start, end - start + 1);
    return true;
}

bool ResolveRegParamTags(CUnicodeString& text, const CRegistrationParams& params)
{
    bool found = false;
    int32_t n = 0;
    CUnicodeString tag;
    while (FindRegParamTag(text, n, &tag)) {
        found = true;
        CUnicodeString value = n <= params.GetSize() ? params[n - 1].Value : CUnicodeString();
        // This also turns "<" into "_", so a value cannot bring in a tag of its own. A first
        // parameter with the value "<R:1>" would otherwise keep the loop running forever.
        ReplaceBadNameCharacters(value);
        // A tag may be written with leading zeros or a sign ("<R:01>"): it goes as written, so that every
        // round removes the tag it found.
        text.replace(tag, value);
        text.replace(FormatRegParamTag(n), value);
    }
    return found;
}

void SubstituteRegParamMacros(CRegistrationParams& params)
{
    // The moment and the names are read once, so all parameters get the same time even if the
    // minute changes during the loop.
    const CTime now = CTime::GetCurrentTime();
    const CUnicodeString time = FormatNameTime(now);
    const CUnicodeString date = FormatNameDate(now);
    const CUnicodeString operatorName = GetMacroOperatorName();
    const CUnicodeString computer = GetComputerName();
    const CUnicodeString station = CSetup<CUnicodeString>(SettingsSectionShell, SettingStationId, {}).Get();
    for (CRegistrationParam& param : params) {
        ApplyRegParamMacros(param.Value, time, date, operatorName, computer, station);
        for (CUnicodeString& value : param.PossibleValues)
            ApplyRegParamMacros(value, time, date, operatorName, computer, station);
    }
}

void ApplyRegParamMacros(CUnicodeString& text, const CUnicodeString& time, const CUnicodeString& date,
                         const CUnicodeString& operatorName, const CUnicodeString& computer,
                         const CUnicodeString& station)
{
    text.replace(u"<D>"_s, date);
    text.replace(u"<T>"_s, time);
    text.replace(u"<S>"_s, computer);
    text.replace(u"<I>"_s, station);
    text.replace(u"<O>"_s, operatorName);
    // The limit applies to the filled text, as a macro of three characters may be replaced by a
    // much longer name.
    if (text.size() > MaxRegistrationValueLength)
        text.truncate(MaxRegistrationValueLength);
}

CUnicodeString FormatNameDate(const CTime& time)
{
    return time.Format(u"%d.%m.%Y"_s);
}

CUnicodeString FormatNameTime(const CTime& time)
{
    // Hours and minutes are joined by a hyphen because a name may not hold a colon: five past two
    // in the afternoon gives "14-05". Names made within the same minute get the same text.
    return time.Format(u"%H-%M"_s);
}
