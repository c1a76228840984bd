// The language's text functions beyond the everyday ones: reversing, filtering, byte access, escaping and
// the formatting of numbers, currency amounts and percentages by the script's locale.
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
CVariant StrReverse(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        ThrowVBError(VBErrors::InvalidUseOfNull);
    QString text = VBToString(a[0]);
    std::reverse(text.begin(), text.end());
    return CVariant(text);
}

CVariant Filter(CVBInterpreter& vb, Args a)
{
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
    return Long(VBTextBytes(a[0]).size());
}

CVariant AscB(CVBInterpreter&, Args a)
{
    const QByteArray bytes = VBTextBytes(a[0]);
    if (bytes.isEmpty())
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant::Integer(VarType::UI1, uint8_t(bytes[0]));
}

CVariant ChrB(CVBInterpreter&, Args a)
{
    const int32_t code = VBToLong(a[0]);
    if (code < 0 || code > 255)
        ThrowVBError(VBErrors::InvalidCall);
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
    const int32_t start = VBToLong(a[1]);
    if (start < 1)
        ThrowVBError(VBErrors::InvalidCall);
    const QByteArray bytes = VBTextBytes(a[0]);
    return CVariant::Bytes(a.size() > 2 ? bytes.mid(start - 1, ByteCount(a[2])) : bytes.mid(start - 1));
}

// The byte position (from 1) of a text in another, searched from a byte position.
CVariant InStrB(CVBInterpreter&, Args a)
{
    const size_t first = a.size() >= 3 ? 1 : 0;
    const int32_t start = first ? VBToLong(a[0]) : 1;
    if (start < 1)
        ThrowVBError(VBErrors::InvalidCall);
    if (IsMissingOrNull(a, first) || IsMissingOrNull(a, first + 1))
        return CVariant::Null();
    const qsizetype at = VBTextBytes(a[first]).indexOf(VBTextBytes(a[first + 1]), start - 1);
    return Long(at + 1);
}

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
        if (seen++ % 4096 == 0)
            vb.CheckStop();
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
            const bool wide = i + 1 < text.size() && text[i + 1] == u'u';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            bool ok = false;
            const uint code = from + digits <= text.size() ? text.mid(from, digits).toUInt(&ok, 16) : 0;
            if (ok && !text.mid(from, digits).startsWith(u'+') && !text.mid(from, digits).startsWith(u'-')) {
                result += QChar(char16_t(code));
                i = from + digits - 1;
                continue;
            }
        }
        result += text[i];
    }
    return CVariant(result);
}

// Formatting of numbers: the optional arguments after the value are the digits after the decimal point
// (-1: the locale's), and three tristates (-1 yes, 0 no, -2 the locale's) for a leading zero before the
// point, parentheses around negative numbers and grouping of digits.
struct CNumberFormat
{
    int digits = 2;
    bool leadingZero = true;
    bool parentheses = false;
    bool grouping = true;
};

CNumberFormat FormatOptions(Args a, size_t first)
{
    CNumberFormat format;
    if (IsGiven(a, first)) {
        const int32_t digits = VBToLong(a[first]);
        if (digits < -1 || digits > 255)
            ThrowVBError(VBErrors::InvalidCall);
        if (digits >= 0)
            format.digits = digits;
    }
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
    QLocale locale = CScriptLocale::Current();
    locale.setNumberOptions(format.grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, std::min(format.digits, 15));
    const double rounded = std::round(std::abs(value) * scale) / scale;
    QString text = locale.toString(rounded, 'f', format.digits);
    if (!format.leadingZero && rounded < 1 && text.startsWith(locale.zeroDigit()) && format.digits > 0)
        text.remove(0, locale.zeroDigit().size());
    return {text, value < 0 && rounded != 0};
}

QString Negative(const QString& text, bool negative, bool parentheses)
{
    if (!negative)
        return text;
    return parentheses ? u'(' + text + u')' : CScriptLocale::Current().negativeSign() + text;
}

double NumberArg(const CVariant& value)
{
    const CVariant scalar = VBScalar(value);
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
    const auto [text, negative] = FormatMagnitude(NumberArg(a[0]) * 100, format);
    return CVariant(Negative(text + CScriptLocale::Current().percent(), negative, format.parentheses));
}

CVariant FormatCurrency(CVBInterpreter&, Args a)
{
    const CNumberFormat format = FormatOptions(a, 1);
    const double value = NumberArg(a[0]);
    const auto [text, negative] = FormatMagnitude(value, format);
    // The locale places its symbol; the digits are ours, so that the options hold.
    const QLocale& locale = CScriptLocale::Current();
    QString amount = locale.toCurrencyString(1.0, {}, 0);
    const QString one = locale.toString(1);
    amount.replace(amount.indexOf(one), one.size(), text);
    if (!negative)
        return CVariant(amount);
    if (format.parentheses)
        return CVariant(u'(' + amount + u')');
    QString signedAmount = locale.toCurrencyString(-1.0, {}, 0);
    signedAmount.replace(signedAmount.lastIndexOf(one), one.size(), text);
    return CVariant(signedAmount);
}
} // namespace

void AddVBStringBuiltins(VBBuiltinTable& table)
{
    table.insert(VBBuiltinTable{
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
