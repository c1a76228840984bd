// The language's array functions: making an array and its bounds.
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBValue.h"

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// Deref takes the value behind each variable, so the elements are not references to the caller's
// variables. No arguments give an empty list.
CVariant ArrayOf(CVBInterpreter&, Args a)
{
    QList<CVariant> elements;
    for (const CVariant& arg : a)
        elements.append(arg.Deref());
    return MakeArray(elements);
}

CVariant Bound(Args a, bool upper)
{
    const CVBArray* array = VBArrayOf(a[0]);
    if (!array)
        ThrowVBError(VBErrors::TypeMismatch);
    // Dimensions count from 1, so UBound(a, 2) reads Upper()[1]. The test for less than 1 comes
    // before the cast, which would turn a negative number into a huge index. LBound is checked in
    // the same way, although its answer is 0 for each valid dimension.
    const int32_t dimension = Arg(a, 1, 1);
    if (dimension < 1 || size_t(dimension) > array->Upper().size())
        ThrowVBError(VBErrors::SubscriptOutOfRange);
    return Long(upper ? array->Upper()[size_t(dimension - 1)] : 0);
}

CVariant UBound(CVBInterpreter&, Args a)
{
    return Bound(a, true);
}

CVariant LBound(CVBInterpreter&, Args a)
{
    return Bound(a, false);
}
} // namespace

void AddVBArrayBuiltins(VBBuiltinTable& table)
{
    table.insert(VBBuiltinTable{
        {u"array"_s, {ArrayOf, 0, 127}},
        {u"ubound"_s, {UBound, 1, 2}},
        {u"lbound"_s, {LBound, 1, 2}},
    });
}
