// The conversions to the types the everyday conversions leave out: Byte, Single and Currency.
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBValue.h"

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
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
        {u"cbyte"_s, {CByte, 1, 1}},
        {u"csng"_s, {CSng, 1, 1}},
        {u"ccur"_s, {CCur, 1, 1}},
    });
}
