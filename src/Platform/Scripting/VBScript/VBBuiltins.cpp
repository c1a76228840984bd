/*
 * Holds the two lookup tables of the language, functions and constants, and the helpers that the
 * groups of functions use for arguments and results. A table is built at its first lookup and
 * stays unchanged afterwards, so the pointers that the Find functions return remain valid. Lookups
 * compare keys exactly, so both the table entries and the names looked up must be in lower case.
 * The helpers in VBArgs choose the numeric subtype of a result and decide what counts as a missing
 * argument.
 */
#include "Platform/Scripting/VBScript/VBBuiltins.h"

#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"

#include <QHash>

#include <limits>

using namespace Qt::StringLiterals;

using namespace VBArgs;

namespace
{
// QHash::insert replaces the value under a key that is already there, so a name belongs in one
// group only.
VBBuiltinTable MakeBuiltins()
{
    VBBuiltinTable builtins;
    AddVBStringBuiltins(builtins);
    AddVBArrayBuiltins(builtins);
    AddVBMathBuiltins(builtins);
    AddVBConversionBuiltins(builtins);
    AddVBDateBuiltins(builtins);
    AddVBRuntimeBuiltins(builtins);
    AddVBHostBuiltins(builtins);
    return builtins;
}

// The static local is initialised once, even when several threads make the first call together.
const VBBuiltinTable& Builtins()
{
    static const VBBuiltinTable builtins = MakeBuiltins();
    return builtins;
}

const QHash<QString, CVariant>& Constants()
{
    // Most constants are of the Integer subtype, which a script can see through VarType or
    // TypeName.
    auto i2 = [](int v) { return CVariant::Integer(VarType::I2, v); };
    // The colours and vbObjectError are Longs, since values such as 0xFF0000 do not fit 16 bits;
    // black is a Long too, to match the other colours. 0x80040000 becomes the negative Long
    // -2147221504. Red is in the lowest byte of a colour, so vbRed is 255.
    static const QHash<QString, CVariant> constants = {
        {u"vbcr"_s, CVariant(u"\r"_s)},
        {u"vblf"_s, CVariant(u"\n"_s)},
        {u"vbcrlf"_s, CVariant(u"\r\n"_s)},
        {u"vbnewline"_s, CVariant(u"\r\n"_s)},
        {u"vbtab"_s, CVariant(u"\t"_s)},
        {u"vbnullstring"_s, CVariant(CUnicodeString())},
        {u"vbnullchar"_s, CVariant(QString(QChar(0)))},
        {u"vbtrue"_s, i2(-1)},
        {u"vbfalse"_s, i2(0)},
        {u"vbbinarycompare"_s, i2(0)},
        {u"vbtextcompare"_s, i2(1)},
        {u"vbobjecterror"_s, CVariant(int32_t(0x80040000))},
        {u"vbempty"_s, i2(0)},
        {u"vbnull"_s, i2(1)},
        {u"vbinteger"_s, i2(2)},
        {u"vblong"_s, i2(3)},
        {u"vbsingle"_s, i2(4)},
        {u"vbdouble"_s, i2(5)},
        {u"vbdate"_s, i2(7)},
        {u"vbstring"_s, i2(8)},
        {u"vbobject"_s, i2(9)},
        {u"vbboolean"_s, i2(11)},
        {u"vbvariant"_s, i2(12)},
        {u"vbbyte"_s, i2(17)},
        {u"vbarray"_s, i2(8192)},
        {u"vbsunday"_s, i2(1)},
        {u"vbmonday"_s, i2(2)},
        {u"vbtuesday"_s, i2(3)},
        {u"vbwednesday"_s, i2(4)},
        {u"vbthursday"_s, i2(5)},
        {u"vbfriday"_s, i2(6)},
        {u"vbsaturday"_s, i2(7)},
        {u"vbgeneraldate"_s, i2(0)},
        {u"vblongdate"_s, i2(1)},
        {u"vbshortdate"_s, i2(2)},
        {u"vblongtime"_s, i2(3)},
        {u"vbshorttime"_s, i2(4)},
        {u"vbokonly"_s, i2(0)},
        {u"vbokcancel"_s, i2(1)},
        {u"vbabortretryignore"_s, i2(2)},
        {u"vbyesnocancel"_s, i2(3)},
        {u"vbyesno"_s, i2(4)},
        {u"vbretrycancel"_s, i2(5)},
        {u"vbcritical"_s, i2(16)},
        {u"vbquestion"_s, i2(32)},
        {u"vbexclamation"_s, i2(48)},
        {u"vbinformation"_s, i2(64)},
        {u"vbok"_s, i2(1)},
        {u"vbcancel"_s, i2(2)},
        {u"vbabort"_s, i2(3)},
        {u"vbretry"_s, i2(4)},
        {u"vbignore"_s, i2(5)},
        {u"vbyes"_s, i2(6)},
        {u"vbno"_s, i2(7)},
        {u"vbformfeed"_s, CVariant(u"\f"_s)},
        {u"vbverticaltab"_s, CVariant(u"\v"_s)},
        {u"vbcurrency"_s, i2(6)},
        {u"vberror"_s, i2(10)},
        {u"vbdataobject"_s, i2(13)},
        {u"vbdecimal"_s, i2(14)},
        {u"vbusedefault"_s, i2(-2)},
        {u"vbusesystem"_s, i2(0)},
        {u"vbusesystemdayofweek"_s, i2(0)},
        {u"vbfirstjan1"_s, i2(1)},
        {u"vbfirstfourdays"_s, i2(2)},
        {u"vbfirstfullweek"_s, i2(3)},
        {u"vbblack"_s, CVariant(int32_t(0x000000))},
        {u"vbred"_s, CVariant(int32_t(0x0000FF))},
        {u"vbgreen"_s, CVariant(int32_t(0x00FF00))},
        {u"vbyellow"_s, CVariant(int32_t(0x00FFFF))},
        {u"vbblue"_s, CVariant(int32_t(0xFF0000))},
        {u"vbmagenta"_s, CVariant(int32_t(0xFF00FF))},
        {u"vbcyan"_s, CVariant(int32_t(0xFFFF00))},
        {u"vbwhite"_s, CVariant(int32_t(0xFFFFFF))},
        {u"vbdefaultbutton1"_s, i2(0)},
        {u"vbdefaultbutton2"_s, i2(256)},
        {u"vbdefaultbutton3"_s, i2(512)},
        {u"vbdefaultbutton4"_s, i2(768)},
        {u"vbapplicationmodal"_s, i2(0)},
        {u"vbsystemmodal"_s, i2(4096)},
    };
    return constants;
}
} // namespace

// The result points into the static table: the caller neither owns nor frees it.
const CVBBuiltin* FindVBBuiltin(const QString& key)
{
    const auto found = Builtins().constFind(key);
    return found == Builtins().constEnd() ? nullptr : &*found;
}

const CVariant* FindVBConstant(const QString& key)
{
    const auto found = Constants().constFind(key);
    return found == Constants().constEnd() ? nullptr : &*found;
}

namespace VBArgs
{
CUnicodeString Text(const CVariant& value)
{
    const CUnicodeString text = VBToString(value);
    return text;
}

// The range decides the subtype: 32767 stays an Integer, 32768 becomes a Long and 2147483648 a
// Double.
CVariant Integer(int64_t value)
{
    if (value >= -32768 && value <= 32767)
        return CVariant::Integer(VarType::I2, value);
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return CVariant(int32_t(value));
    return CVariant(double(value));
}

// Unlike Integer, this never narrows: 5 is still a Long.
CVariant Long(int64_t value)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return CVariant(int32_t(value));
    return CVariant(double(value));
}

// An argument that was left out gives false here, whatever the name suggests; the index test also
// keeps the access within the span.
bool IsMissingOrNull(Args args, size_t index)
{
    return index < args.size() && VBScalar(args[index]).IsNull();
}

// The fallback applies just when the list is too short. An Empty argument that is present goes
// through VBToLong; use IsGiven where Empty should count as left out.
int32_t Arg(Args args, size_t index, int32_t fallback)
{
    return index < args.size() ? VBToLong(args[index]) : fallback;
}

// An array travels in a variant as an object, which is why IsObject has to rule arrays out
// separately.
CVariant MakeArray(QList<CVariant> elements)
{
    return CVariant(CPtr<IObject>(MakeObject<CVBArray>(std::move(elements)).Get()));
}

// Deref looks through a reference, so a variable that holds Empty counts as not given as well.
bool IsGiven(Args args, size_t index)
{
    return index < args.size() && !args[index].Deref().IsEmpty();
}
} // namespace VBArgs
