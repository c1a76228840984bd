// The language's text functions: lengths, parts, searching, replacing, splitting and joining, case,
// characters, reversing, filtering, byte access, escaping and the formatting of numbers, currency amounts
// and percentages by the script's locale.
#include "Platform/Scripting/ScriptLocale.h"
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <cmath>

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// A count or position that must not be negative.
int32_t Count(const CVariant& value)
{
    const int32_t count = VBToLong(value);
    if (count < 0)
        ThrowVBError(VBErrors::InvalidCall);
    return count;
}

// Case is ignored for exactly 1; another number or a missing argument compares case-sensitively. A
// caller passes the index at which its own mode stands.
Qt::CaseSensitivity Compare(Args args, size_t index)
{
    return index < args.size() && VBToLong(args[index]) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

CVariant Len(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    // A text of an odd number of bytes counts its whole characters.
    const CVariant text = VBScalar(a[0]);
    // The half character at the end occupies a place in the text, so it is taken off again: three
    // bytes make two places but count as one character.
    return CVariant(int32_t(Text(text).size() - (text.HasHalfCharacter() ? 1 : 0)));
}

// Null is returned before the count is looked at, so a negative count beside Null raises nothing.
// A count beyond the length gives the whole text.
CVariant Left(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).left(Count(a[1])));
}

CVariant Right(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).right(Count(a[1])));
}

CVariant Mid(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const int32_t start = VBToLong(a[1]);
    // Positions count from 1 while QString counts from 0, hence start - 1 below: Mid("abc", 2, 1)
    // reads one character at index 1 and gives "b". A start behind the end gives an empty text.
    if (start < 1)
        ThrowVBError(VBErrors::InvalidCall);
    const CUnicodeString text = Text(a[0]);
    return CVariant(a.size() > 2 ? text.mid(start - 1, Count(a[2])) : text.mid(start - 1));
}

CVariant InStr(CVBInterpreter&, Args a)
{
    size_t first = 0;
    int32_t start = 1;
    // With three or more arguments the first is the start position and the two texts move up by
    // one. A comparison mode can therefore be given only together with a start.
    if (a.size() >= 3) {
        start = VBToLong(a[0]);
        if (start < 1)
            ThrowVBError(VBErrors::InvalidCall);
        first = 1;
    }
    if (IsMissingOrNull(a, first) || IsMissingOrNull(a, first + 1))
        return CVariant::Null();
    const CUnicodeString text = Text(a[first]);
    const CUnicodeString sought = Text(a[first + 1]);
    // A start behind the end finds nothing, even when the sought text is empty.
    if (start > text.size())
        return CVariant(int32_t(0));
    // A miss is -1 in Qt, and adding 1 turns it into 0 as it turns an index into a position. An
    // empty sought text is found at the start itself.
    return CVariant(int32_t(text.indexOf(sought, start - 1, Compare(a, first + 2)) + 1));
}

CVariant InStrRev(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0) || IsMissingOrNull(a, 1))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    const CUnicodeString sought = Text(a[1]);
    // The start is the last character a match may cover, and -1, also the default, means the end
    // of the text.
    int32_t start = Arg(a, 2, -1);
    if (start == 0 || start < -1)
        ThrowVBError(VBErrors::InvalidCall);
    if (start == -1)
        start = int32_t(text.size());
    if (start > text.size())
        return CVariant(int32_t(0));
    // An empty text counts as found at the start position, with no search.
    if (sought.isEmpty())
        return CVariant(start);
    // The latest index at which a match still ends by the start. For "bc" in "abcabc" from 5 it is
    // 3, so the match at index 4 is passed over and the one at index 1 gives position 2.
    const qsizetype from = start - sought.size();
    // The sought text does not fit before the start. This has to be caught because lastIndexOf
    // would count a negative index from the end.
    if (from < 0)
        return CVariant(int32_t(0));
    return CVariant(int32_t(text.lastIndexOf(sought, from, Compare(a, 3)) + 1));
}

CVariant Replace(CVBInterpreter& vb, Args a)
{
    if (IsMissingOrNull(a, 0))
        ThrowVBError(VBErrors::InvalidUseOfNull);
    const int32_t start = Arg(a, 3, 1);
    const int32_t count = Arg(a, 4, -1);
    if (start < 1 || count < -1)
        ThrowVBError(VBErrors::InvalidCall);
    // The characters before the start are dropped from the result, not just skipped: replacing "a"
    // by "x" in "abcabc" from 4 gives "xbc".
    const CUnicodeString text = Text(a[0]).mid(start - 1);
    const CUnicodeString find = Text(a[1]);
    const CUnicodeString with = Text(a[2]);
    const Qt::CaseSensitivity cs = Compare(a, 5);
    // An empty text to find would match without moving forward and, with no limit on the count,
    // the loop below would not end.
    if (find.isEmpty() || count == 0)
        return CVariant(text);
    // The matches are counted first, so that a result beyond the limit fails before it is built.
    const auto eachMatch = [&](auto&& onMatch) {
        // Visits the matches from left to right without overlap, up to the count, or to the last
        // one if the count is negative. It passes on where the unmatched stretch began and where
        // the match is, and returns the position behind the last match.
        qsizetype from = 0;
        int32_t done = 0;
        while (count < 0 || done < count) {
            vb.CheckStop();
            const qsizetype at = text.indexOf(find, from, cs);
            if (at < 0)
                break;
            onMatch(from, at);
            from = at + find.size();
            ++done;
        }
        return from;
    };
    qsizetype matches = 0;
    eachMatch([&](qsizetype, qsizetype) { ++matches; });
    // Each match changes the length by the difference of the two texts: "aXbX" with X replaced by
    // "123" gives 4 + 2 * 2 = 8. The same sum reserves the memory below.
    VBCheckLength(text.size() + matches * (with.size() - find.size()));
    QString result;
    result.reserve(text.size() + matches * (with.size() - find.size()));
    // The second walk repeats the first with the same arguments, so it meets the counted matches.
    // It copies the stretch before each match, then the replacement; the tail is added afterwards.
    const qsizetype rest = eachMatch([&](qsizetype from, qsizetype at) {
        result += QStringView(text).mid(from, at - from);
        result += with;
    });
    result += QStringView(text).mid(rest);
    return CVariant(result);
}

CVariant Split(CVBInterpreter& vb, Args a)
{
    const CUnicodeString text = Text(a[0]);
    const CUnicodeString delimiter = a.size() > 1 ? Text(a[1]) : u" "_s;
    const int32_t limit = Arg(a, 2, -1);
    if (limit < -1)
        ThrowVBError(VBErrors::InvalidCall);
    QList<CVariant> parts;
    // An empty text gives an array without elements, not one holding an empty text.
    if (text.isEmpty() || limit == 0)
        return MakeArray(parts);
    // An empty delimiter would be found again at the same place for ever, so the text stays whole
    // as a single element.
    if (delimiter.isEmpty()) {
        parts.append(CVariant(text));
        return MakeArray(parts);
    }
    const Qt::CaseSensitivity cs = Compare(a, 3);
    qsizetype from = 0;
    for (;;) {
        // Stopping one part short leaves the last place for the undivided remainder: "a,b,c" with
        // limit 2 gives "a" and "b,c".
        if (limit > 0 && parts.size() == limit - 1)
            break;
        vb.CheckStop();
        const qsizetype at = text.indexOf(delimiter, from, cs);
        if (at < 0)
            break;
        parts.append(CVariant(text.mid(from, at - from)));
        from = at + delimiter.size();
    }
    // The remainder is added even when it is empty, so "a," gives "a" and an empty text.
    parts.append(CVariant(text.mid(from)));
    return MakeArray(parts);
}

CVariant Join(CVBInterpreter& vb, Args a)
{
    const CVBArray* array = VBArrayOf(a[0]);
    // More than one dimension is refused. An array with none passes here, whereas Filter demands
    // exactly one.
    if (!array || array->Upper().size() > 1)
        ThrowVBError(VBErrors::TypeMismatch);
    const CUnicodeString delimiter = a.size() > 1 ? Text(a[1]) : u" "_s;
    QStringList texts;
    texts.reserve(array->Data().size());
    qsizetype length = 0;
    for (const CVariant& value : array->Data()) {
        vb.CheckStop();
        const CVariant element = VBScalar(value);
        // Null elements join as empty texts; Filter treats them as an error.
        texts.append(element.IsNull() ? CUnicodeString() : Text(element));
        // The delimiter counts from the second element on. Checking the running sum stops an
        // oversized result before join builds it.
        length += texts.back().size() + (texts.size() > 1 ? delimiter.size() : 0);
        VBCheckLength(length);
    }
    return CVariant(texts.join(delimiter));
}

CVariant Trim(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    qsizetype first = 0;
    qsizetype last = text.size();
    // Just the space character is removed; tabs and line breaks stay, which QString's own trimmed
    // would take as well. In a text of nothing but spaces first reaches last and the result is
    // empty.
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return CVariant(text.mid(first, last - first));
}

// Strips spaces at the front alone and, like Trim, keeps tabs and line breaks.
CVariant LTrim(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    return CVariant(text.mid(first));
}

// The counterpart at the end; last > 0 stops the loop in a text made of spaces.
CVariant RTrim(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    qsizetype last = text.size();
    while (last > 0 && text[last - 1] == u' ')
        --last;
    return CVariant(text.left(last));
}

// Qt converts case without regard to a locale, so the script's locale has no influence here or in
// LCase.
CVariant UCase(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).toUpper());
}

CVariant LCase(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).toLower());
}

CVariant StrComp(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0) || IsMissingOrNull(a, 1))
        return CVariant::Null();
    // Qt promises no more than the sign of the comparison, so it is reduced to -1, 0 or 1 for the
    // script.
    const int c = Text(a[0]).compare(Text(a[1]), Compare(a, 2));
    return CVariant::Integer(VarType::I2, c < 0 ? -1 : c > 0 ? 1 : 0);
}

CVariant Space(CVBInterpreter&, Args a)
{
    const int32_t count = Count(a[0]);
    // Checked before the text is allocated, as in String below.
    VBCheckLength(count);
    return CVariant(QString(count, u' '));
}

CVariant String(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0) || IsMissingOrNull(a, 1))
        return CVariant::Null();
    const int32_t count = Count(a[0]);
    VBCheckLength(count);
    const CVariant fill = VBScalar(a[1]);
    QChar c;
    // A text supplies its first character and ignores the others; an empty one has none to repeat
    // and is an error. Other values are character codes.
    if (fill.Type() == VarType::String) {
        if (fill.StringValue().isEmpty())
            ThrowVBError(VBErrors::InvalidCall);
        c = fill.StringValue()[0];
    } else {
        // The low byte alone counts, so 321 repeats "A" (65) and no number is out of range here,
        // unlike in Chr.
        c = QChar(char16_t(VBToLong(fill) & 0xFF));
    }
    return CVariant(QString(count, c));
}

CVariant Chr(CVBInterpreter&, Args a)
{
    const int32_t code = VBToLong(a[0]);
    if (code < 0 || code > 255)
        ThrowVBError(VBErrors::InvalidCall);
    // The code becomes the UTF-16 unit of the same number, with no code page in between.
    return CVariant(QString(QChar(char16_t(code))));
}

CVariant ChrW(CVBInterpreter&, Args a)
{
    const int32_t code = VBToLong(a[0]);
    // Negative codes are accepted because AscW gives the upper half of the range as negative
    // numbers: -3 is masked to 65533, the character AscW reports as -3.
    if (code < -32768 || code > 65535)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant(QString(QChar(char16_t(code & 0xFFFF))));
}

CVariant Asc(CVBInterpreter&, Args a)
{
    const CUnicodeString text = Text(a[0]);
    if (text.isEmpty())
        ThrowVBError(VBErrors::InvalidCall);
    const char16_t code = text[0].unicode();
    // A character beyond 255 has no single-byte code here and gives 63, the code of the question
    // mark.
    return Integer(code < 256 ? code : u'?');
}

CVariant AscW(CVBInterpreter&, Args a)
{
    const CUnicodeString text = Text(a[0]);
    if (text.isEmpty())
        ThrowVBError(VBErrors::InvalidCall);
    // The signed 16-bit cast makes units from 32768 on negative; ChrW turns them back into the
    // same character.
    return Integer(int16_t(text[0].unicode()));
}

CVariant StrReverse(CVBInterpreter&, Args a)
{
    // Null is an error here, where Trim and UCase give it back.
    if (IsMissingOrNull(a, 0))
        ThrowVBError(VBErrors::InvalidUseOfNull);
    QString text = VBToString(a[0]);
    std::reverse(text.begin(), text.end());
    return CVariant(text);
}

CVariant Filter(CVBInterpreter& vb, Args a)
{
    // Tested before the array, so that Null reports an invalid use of Null and not a type
    // mismatch.
    if (a[0].Deref().IsNull())
        ThrowVBError(VBErrors::InvalidUseOfNull);
    const CVBArray* array = VBArrayOf(a[0]);
    if (!array || array->Upper().size() != 1)
        ThrowVBError(VBErrors::TypeMismatch);
    if (IsMissingOrNull(a, 1))
        ThrowVBError(VBErrors::InvalidUseOfNull);
    const CUnicodeString sought = VBToString(a[1]);
    const bool include = a.size() > 2 ? VBToBool(a[2]) : true;
    const Qt::CaseSensitivity cs = Arg(a, 3, 0) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QList<CVariant> kept;
    for (const CVariant& element : array->Data()) {
        vb.CheckStop();
        const CVariant value = VBScalar(element);
        if (value.IsNull())
            ThrowVBError(VBErrors::TypeMismatch);
        const CUnicodeString text = VBToString(value);
        // With include False the elements without the sought text are kept. An empty sought text
        // is contained in each element, so it keeps all of them or none.
        if (text.contains(sought, cs) == include)
            kept.append(CVariant(text));
    }
    return MakeArray(std::move(kept));
}

// Texts are kept as UTF-16, two bytes a character: the byte functions see a character's low byte first,
// and a text of bytes that they make may end in a single byte.
CVariant LenB(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    // The length in bytes, so "ab" gives 4 where Len gives 2.
    return Long(VBTextBytes(a[0]).size());
}

CVariant AscB(CVBInterpreter&, Args a)
{
    const QByteArray bytes = VBTextBytes(a[0]);
    if (bytes.isEmpty())
        ThrowVBError(VBErrors::InvalidCall);
    // The cast keeps bytes from 128 on positive where char is signed: the byte E9 gives 233.
    return CVariant::Integer(VarType::UI1, uint8_t(bytes[0]));
}

CVariant ChrB(CVBInterpreter&, Args a)
{
    const int32_t code = VBToLong(a[0]);
    if (code < 0 || code > 255)
        ThrowVBError(VBErrors::InvalidCall);
    // The result is a single byte, the half character that Len leaves out of its count.
    return CVariant::Bytes(QByteArray(1, char(code)));
}

// A count of bytes; a negative count is an invalid argument.
qsizetype ByteCount(const CVariant& bytes)
{
    const int32_t count = VBToLong(bytes);
    if (count < 0)
        ThrowVBError(VBErrors::InvalidCall);
    return count;
}

// Cuts at a byte, so an odd count can split a character: the first three bytes of "ab" are 61 00
// 62. The result is a text of bytes that may end in half a character.
CVariant LeftB(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant::Bytes(VBTextBytes(a[0]).left(ByteCount(a[1])));
}

CVariant RightB(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant::Bytes(VBTextBytes(a[0]).right(ByteCount(a[1])));
}

CVariant MidB(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    // Start and count are in bytes, the start from 1: MidB("ab", 3, 2) takes the bytes 62 00,
    // which are "b".
    const int32_t start = VBToLong(a[1]);
    if (start < 1)
        ThrowVBError(VBErrors::InvalidCall);
    const QByteArray bytes = VBTextBytes(a[0]);
    return CVariant::Bytes(a.size() > 2 ? bytes.mid(start - 1, ByteCount(a[2])) : bytes.mid(start - 1));
}

// The byte position (from 1) of a text in another, searched from a byte position.
CVariant InStrB(CVBInterpreter&, Args a)
{
    // As in InStr, a third argument puts the start first and moves the texts up, but no comparison
    // mode is accepted.
    const size_t first = a.size() >= 3 ? 1 : 0;
    const int32_t start = first ? VBToLong(a[0]) : 1;
    if (start < 1)
        ThrowVBError(VBErrors::InvalidCall);
    if (IsMissingOrNull(a, first) || IsMissingOrNull(a, first + 1))
        return CVariant::Null();
    // The search compares bytes, so a match may begin in the middle of a character. In "ab", "b"
    // is found at index 2, which makes position 3; a miss gives 0.
    const qsizetype at = VBTextBytes(a[first]).indexOf(VBTextBytes(a[first + 1]), start - 1);
    return Long(at + 1);
}

// The characters that Escape leaves as they are: ASCII letters and digits and a few signs. The
// percent sign is not among them, so a literal one is escaped and Unescape can restore it.
bool IsUnescaped(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           QStringView(u"@*_+-./").contains(QChar(c));
}

CVariant Escape(CVBInterpreter& vb, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = VBToString(a[0]);
    QString result;
    qsizetype seen = 0;
    for (const QChar c : text) {
        // Asking once in 4096 characters keeps the stop check cheap in a loop that does so little
        // per character.
        if (seen++ % 4096 == 0)
            vb.CheckStop();
        // Codes below 256 become two hex digits and the others four after "%u", padded with zeros:
        // a line feed gives %0A and the euro sign %u20AC. Unescape relies on these fixed widths.
        const char16_t code = c.unicode();
        if (IsUnescaped(code))
            result += c;
        else if (code < 256)
            result += u'%' + QString::number(code, 16).toUpper().rightJustified(2, u'0');
        else
            result += u"%u"_s + QString::number(code, 16).toUpper().rightJustified(4, u'0');
    }
    VBCheckLength(result.size());
    return CVariant(result);
}

CVariant Unescape(CVBInterpreter& vb, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = VBToString(a[0]);
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % 4096 == 0)
            vb.CheckStop();
        if (text[i] == u'%') {
            // The letter u after the percent sign announces four digits instead of two, and the
            // digits then begin one place later.
            const bool wide = i + 1 < text.size() && text[i + 1] == u'u';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            bool ok = false;
            // If the text ends too early, ok stays false and the percent sign is copied as it
            // stands, so "%4" at the end is unchanged.
            const uint code = from + digits <= text.size() ? text.mid(from, digits).toUInt(&ok, 16) : 0;
            // toUInt would accept a sign as part of the number, so "%+5" has to be excluded here
            // and stays text.
            if (ok && !text.mid(from, digits).startsWith(u'+') && !text.mid(from, digits).startsWith(u'-')) {
                result += QChar(char16_t(code));
                // Leaves i on the last digit, since the loop's own step then moves behind the
                // sequence.
                i = from + digits - 1;
                continue;
            }
        }
        result += text[i];
    }
    // No length check is needed: a sequence of three or six characters shrinks to one and the rest
    // is copied one for one.
    return CVariant(result);
}

// Formatting of numbers: the optional arguments after the value are the digits after the decimal point
// (-1: the locale's), and three tristates (-1 yes, 0 no, -2 the locale's) for a leading zero before the
// point, parentheses around negative numbers and grouping of digits.
struct CNumberFormat
{
    // These values hold wherever the script leaves an argument out, or passes -1 for the digits or
    // -2 for a tristate.
    int digits = 2;
    bool leadingZero = true;
    bool parentheses = false;
    bool grouping = true;
};

CNumberFormat FormatOptions(Args a, size_t first)
{
    CNumberFormat format;
    // The caller says where the digits stand; the three tristates must follow directly behind
    // them.
    if (IsGiven(a, first)) {
        const int32_t digits = VBToLong(a[first]);
        if (digits < -1 || digits > 255)
            ThrowVBError(VBErrors::InvalidCall);
        if (digits >= 0)
            format.digits = digits;
    }
    // Leaves the option at its default when the argument is not given or is -2. Besides -1, 1 also
    // counts as yes; other numbers are an invalid call.
    auto tristate = [&](size_t index, bool& option) {
        if (!IsGiven(a, index))
            return;
        const int32_t value = VBToLong(a[index]);
        if (value == -1 || value == 1)
            option = true;
        else if (value == 0)
            option = false;
        else if (value != -2)
            ThrowVBError(VBErrors::InvalidCall);
    };
    tristate(first + 1, format.leadingZero);
    tristate(first + 2, format.parentheses);
    tristate(first + 3, format.grouping);
    return format;
}

// The number's absolute value as the locale writes it, and whether it is negative after rounding.
std::pair<QString, bool> FormatMagnitude(double value, const CNumberFormat& format)
{
    // A copy, because the grouping option set next must not reach the script's own locale.
    QLocale locale = CScriptLocale::Current();
    locale.setNumberOptions(format.grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // The scale stops at 15 places, about the precision of a Double; digits beyond that are left
    // to toString.
    const double scale = std::pow(10.0, std::min(format.digits, 15));
    // Halves go away from zero, unlike in Round: 0.125 with two digits gives 0.13 here and 0.12
    // there.
    const double rounded = std::round(std::abs(value) * scale) / scale;
    QString text = locale.toString(rounded, 'f', format.digits);
    // Turns "0.50" into ".50". Without decimals the zero is the whole number and must stay.
    if (!format.leadingZero && rounded < 1 && text.startsWith(locale.zeroDigit()) && format.digits > 0)
        text.remove(0, locale.zeroDigit().size());
    // The sign is judged after rounding, so -0.001 with two digits is written 0.00 without a
    // minus.
    return {text, value < 0 && rounded != 0};
}

QString Negative(const QString& text, bool negative, bool parentheses)
{
    if (!negative)
        return text;
    // Parentheses replace the minus sign, they do not add to it.
    return parentheses ? u'(' + text + u')' : CScriptLocale::Current().negativeSign() + text;
}

double NumberArg(const CVariant& value)
{
    const CVariant scalar = VBScalar(value);
    // The formatting functions have no text for Null and raise an error instead of giving it back.
    if (scalar.IsNull())
        ThrowVBError(VBErrors::InvalidUseOfNull);
    return VBToDouble(scalar);
}

CVariant FormatNumber(CVBInterpreter&, Args a)
{
    const CNumberFormat format = FormatOptions(a, 1);
    const auto [text, negative] = FormatMagnitude(NumberArg(a[0]), format);
    return CVariant(Negative(text, negative, format.parentheses));
}

CVariant FormatPercent(CVBInterpreter&, Args a)
{
    const CNumberFormat format = FormatOptions(a, 1);
    // Multiplying before the rounding makes the digits apply to the percentage: 0.1234 gives
    // 12.34.
    const auto [text, negative] = FormatMagnitude(NumberArg(a[0]) * 100, format);
    // The percent sign is attached before the sign is, so parentheses enclose it too, as in
    // (5.00%).
    return CVariant(Negative(text + CScriptLocale::Current().percent(), negative, format.parentheses));
}

CVariant FormatCurrency(CVBInterpreter&, Args a)
{
    const CNumberFormat format = FormatOptions(a, 1);
    const double value = NumberArg(a[0]);
    const auto [text, negative] = FormatMagnitude(value, format);
    // The locale places its symbol; the digits are ours, so that the options hold.
    const QLocale& locale = CScriptLocale::Current();
    // Formatting the amount 1 yields a pattern such as "$1" in US English, whose 1 then gives way
    // to the finished digits: "1,234.50" makes "$1,234.50".
    QString amount = locale.toCurrencyString(1.0, {}, 0);
    // Written by the same locale, so that the search also works where digits are not the ASCII
    // ones.
    const QString one = locale.toString(1);
    amount.replace(amount.indexOf(one), one.size(), text);
    if (!negative)
        return CVariant(amount);
    if (format.parentheses)
        return CVariant(u'(' + amount + u')');
    // A second pattern made from -1 lets the locale decide where the minus stands relative to the
    // symbol.
    QString signedAmount = locale.toCurrencyString(-1.0, {}, 0);
    signedAmount.replace(signedAmount.lastIndexOf(one), one.size(), text);
    return CVariant(signedAmount);
}
} // namespace

void AddVBStringBuiltins(VBBuiltinTable& table)
{
    // The upper limits leave room for the optional arguments, which the functions test by size or
    // through helpers; those up to the lower limit are read directly. The format functions take
    // the value and four options, hence 5.
    table.insert(VBBuiltinTable{
        {u"len"_s, {Len, 1, 1}},
        {u"left"_s, {Left, 2, 2}},
        {u"right"_s, {Right, 2, 2}},
        {u"mid"_s, {Mid, 2, 3}},
        {u"instr"_s, {InStr, 2, 4}},
        {u"instrrev"_s, {InStrRev, 2, 4}},
        {u"replace"_s, {Replace, 3, 6}},
        {u"split"_s, {Split, 1, 4}},
        {u"join"_s, {Join, 1, 2}},
        {u"trim"_s, {Trim, 1, 1}},
        {u"ltrim"_s, {LTrim, 1, 1}},
        {u"rtrim"_s, {RTrim, 1, 1}},
        {u"ucase"_s, {UCase, 1, 1}},
        {u"lcase"_s, {LCase, 1, 1}},
        {u"strcomp"_s, {StrComp, 2, 3}},
        {u"space"_s, {Space, 1, 1}},
        {u"string"_s, {String, 2, 2}},
        {u"chr"_s, {Chr, 1, 1}},
        {u"chrw"_s, {ChrW, 1, 1}},
        {u"asc"_s, {Asc, 1, 1}},
        {u"ascw"_s, {AscW, 1, 1}},
        {u"strreverse"_s, {StrReverse, 1, 1}},
        {u"filter"_s, {Filter, 2, 4}},
        {u"lenb"_s, {LenB, 1, 1}},
        {u"ascb"_s, {AscB, 1, 1}},
        {u"chrb"_s, {ChrB, 1, 1}},
        {u"leftb"_s, {LeftB, 2, 2}},
        {u"rightb"_s, {RightB, 2, 2}},
        {u"midb"_s, {MidB, 2, 3}},
        {u"instrb"_s, {InStrB, 2, 3}},
        {u"escape"_s, {Escape, 1, 1}},
        {u"unescape"_s, {Unescape, 1, 1}},
        {u"formatnumber"_s, {FormatNumber, 1, 5}},
        {u"formatcurrency"_s, {FormatCurrency, 1, 5}},
        {u"formatpercent"_s, {FormatPercent, 1, 5}},
    });
}
