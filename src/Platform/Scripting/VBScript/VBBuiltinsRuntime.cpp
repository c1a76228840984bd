// The language's functions about the engine itself: code run at run time, procedure references, the
// locale and the engine's name and version.
#include "Platform/Scripting/ScriptLocale.h"
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// Hands back the value of the text, whereas Execute and ExecuteGlobal run it and give Empty.
CVariant Eval(CVBInterpreter& vb, Args a)
{
    return vb.EvaluateText(VBToString(a[0]));
}

CVariant Execute(CVBInterpreter& vb, Args a)
{
    // The flag is what sets Execute apart from ExecuteGlobal, which passes true.
    vb.ExecuteText(VBToString(a[0]), false);
    return {};
}

CVariant ExecuteGlobal(CVBInterpreter& vb, Args a)
{
    vb.ExecuteText(VBToString(a[0]), true);
    return {};
}

CVariant GetRef(CVBInterpreter& vb, Args a)
{
    return vb.ProcedureRef(VBToString(a[0]));
}

// The locale comes from CScriptLocale, not from the interpreter; the text functions that format
// numbers read the same one.
CVariant GetLocale(CVBInterpreter&, Args)
{
    return CVariant(CScriptLocale::CurrentId());
}

// Gives the locale that was set before.
CVariant SetLocale(CVBInterpreter&, Args a)
{
    // Read before Set, which would otherwise replace the value to be returned.
    const int32_t previous = CScriptLocale::CurrentId();
    // A missing argument becomes Empty and is then set as 0, just like an Empty passed by the
    // script. A text goes to the overload for names even if it consists of digits; other values
    // are converted to a number.
    const CVariant locale = a.empty() ? CVariant() : VBScalar(a[0]);
    const bool set = locale.Type() == VarType::String ? CScriptLocale::Set(locale.StringValue())
                                                      : CScriptLocale::Set(locale.IsEmpty() ? 0 : VBToLong(locale));
    // A locale that Set refuses raises an error, so the previous one is not returned as if the
    // change had worked.
    if (!set)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant(previous);
}

CVariant ScriptEngine(CVBInterpreter&, Args)
{
    return CVariant(u"VBScript"_s);
}

// The version of the language this engine follows.
CVariant MajorVersion(CVBInterpreter&, Args)
{
    return CVariant(int32_t(5));
}

CVariant MinorVersion(CVBInterpreter&, Args)
{
    return CVariant(int32_t(8));
}

// Read after the major and minor numbers, this completes 5.8.16384.
CVariant BuildVersion(CVBInterpreter&, Args)
{
    return CVariant(int32_t(16384));
}
} // namespace

void AddVBRuntimeBuiltins(VBBuiltinTable& table)
{
    // SetLocale is the one entry with an optional argument and tests for it; Eval, Execute,
    // ExecuteGlobal and GetRef read a[0] directly and depend on their minimum of 1.
    table.insert(VBBuiltinTable{
        {u"eval"_s, {Eval, 1, 1}},
        {u"execute"_s, {Execute, 1, 1}},
        {u"executeglobal"_s, {ExecuteGlobal, 1, 1}},
        {u"getref"_s, {GetRef, 1, 1}},
        {u"getlocale"_s, {GetLocale, 0, 0}},
        {u"setlocale"_s, {SetLocale, 0, 1}},
        {u"scriptengine"_s, {ScriptEngine, 0, 0}},
        {u"scriptenginemajorversion"_s, {MajorVersion, 0, 0}},
        {u"scriptengineminorversion"_s, {MinorVersion, 0, 0}},
        {u"scriptenginebuildversion"_s, {BuildVersion, 0, 0}},
    });
}
