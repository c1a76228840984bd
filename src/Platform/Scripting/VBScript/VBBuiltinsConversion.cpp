// The language's conversions between types and its questions about a value's type.
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBValue.h"

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// Answers without raising for text that is no number: the conversion is tried and its runtime
// error becomes False. Null, dates and objects are not numeric; what falls to the default, such as
// Empty, Boolean and the number types, is.
CVariant IsNumeric(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    switch (value.Type()) {
    case VarType::Null:
    case VarType::Date:
        return CVariant(false);
    case VarType::String: {
        try {
            VBToDouble(value);
            return CVariant(true);
        } catch (const CVBRuntimeError&) {
            return CVariant(false);
        }
    }
    case VarType::Object:
        return CVariant(false);
    default:
        return CVariant(true);
    }
}

// Looks at the value itself after Deref and does not go through VBScalar as IsNumeric does.
CVariant IsEmpty(CVBInterpreter&, Args a)
{
    return CVariant(a[0].Deref().IsEmpty());
}

CVariant IsNull(CVBInterpreter&, Args a)
{
    return CVariant(a[0].Deref().IsNull());
}

// Arrays are stored as objects too, so they must be excluded here; IsArray answers for them.
CVariant IsObject(CVBInterpreter&, Args a)
{
    return CVariant(a[0].Deref().Type() == VarType::Object && !VBArrayOf(a[0]));
}

CVariant IsArray(CVBInterpreter&, Args a)
{
    return CVariant(VBIsArray(a[0]));
}

CVariant TypeName(CVBInterpreter&, Args a)
{
    return CVariant(VBTypeName(a[0]));
}

// The function is not called VarType because that name is the enum used throughout this code.
CVariant VarTypeOf(CVBInterpreter&, Args a)
{
    return Integer(VBVarType(a[0]));
}

CVariant CStr(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::String);
}

// The target is the 16-bit Integer, while CLng converts to the 32-bit Long.
CVariant CInt(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::I2);
}

CVariant CLng(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::I4);
}

CVariant CDbl(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::Double);
}

CVariant CBool(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::Boolean);
}

// Text goes to the date parser and raises TypeMismatch when it is not a date; there is no second
// try as a number. Other values take the general conversion.
CVariant CDate(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    if (value.Type() == VarType::String) {
        if (const std::optional<double> days = ParseVBDate(value.StringValue()))
            return CVariant::Date(*days);
        ThrowVBError(VBErrors::TypeMismatch);
    }
    return VBConvert(value, VarType::Date);
}

// UI1 is the unsigned 8-bit type, with room for 0 to 255.
CVariant CByte(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::UI1);
}

CVariant CSng(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::Single);
}

CVariant CCur(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::Currency);
}
} // namespace

void AddVBConversionBuiltins(VBBuiltinTable& table)
{
    // The functions read a[0] without looking at the size, so the minimum of 1 argument has to be
    // enforced before they are called.
    table.insert(VBBuiltinTable{
        {u"isnumeric"_s, {IsNumeric, 1, 1}},
        {u"isempty"_s, {IsEmpty, 1, 1}},
        {u"isnull"_s, {IsNull, 1, 1}},
        {u"isobject"_s, {IsObject, 1, 1}},
        {u"isarray"_s, {IsArray, 1, 1}},
        {u"typename"_s, {TypeName, 1, 1}},
        {u"vartype"_s, {VarTypeOf, 1, 1}},
        {u"cstr"_s, {CStr, 1, 1}},
        {u"cint"_s, {CInt, 1, 1}},
        {u"clng"_s, {CLng, 1, 1}},
        {u"cdbl"_s, {CDbl, 1, 1}},
        {u"cbool"_s, {CBool, 1, 1}},
        {u"cdate"_s, {CDate, 1, 1}},
        {u"cbyte"_s, {CByte, 1, 1}},
        {u"csng"_s, {CSng, 1, 1}},
        {u"ccur"_s, {CCur, 1, 1}},
    });
}
