#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBValue.h"

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
CVariant CStr(CVBInterpreter&, Args a)
{
    return VBConvert(a[0], VarType::String);
}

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
    table.insert(VBBuiltinTable{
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
