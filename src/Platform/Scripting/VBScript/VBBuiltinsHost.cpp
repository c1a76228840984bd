// The language's functions that reach the host: its objects, the error object and the operator's windows.
#include "Platform/Scripting/ScriptDialogs.h"
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// The argument goes through Text first, so the interpreter receives a plain name; creating or
// refusing the object is left to it.
CVariant CreateObject(CVBInterpreter& vb, Args a)
{
    return vb.CreateObject(Text(a[0]));
}

// Wraps the address of the interpreter's own error object, so the script works on that object and
// not on a copy of it. The cast selects the IDispatch base before the pointer becomes an IObject.
CVariant Err(CVBInterpreter& vb, Args)
{
    return CVariant(CPtr<IObject>(static_cast<IDispatch*>(&vb.Err())));
}

// The gate that MsgBox and InputBox pass before a window opens: without installed dialogs, or with
// a site that has no user interface, it raises error 70. Callers get a reference and need no null
// check; the function name serves the message alone.
IScriptDialogs& Dialogs(CVBInterpreter& vb, const CUnicodeString& function)
{
    IScriptDialogs* dialogs = GetScriptDialogs();
    if (!dialogs || !vb.Site().HasUserInterface())
        throw CVBRuntimeError(70, u"Permission denied: '"_s + function + u"' cannot open a window here"_s);
    return *dialogs;
}

CVariant MsgBox(CVBInterpreter& vb, Args a)
{
    // Arguments are converted before Dialogs is asked, so one that fails to convert raises its own
    // error, not the permission error.
    const CUnicodeString text = Text(a[0]);
    const int32_t buttons = Arg(a, 1, 0);
    const CUnicodeString title = a.size() > 2 ? Text(a[2]) : CUnicodeString();
    return Integer(Dialogs(vb, u"MsgBox"_s).MessageBox(text, buttons, title));
}

CVariant InputBox(CVBInterpreter& vb, Args a)
{
    const CUnicodeString prompt = Text(a[0]);
    const CUnicodeString title = a.size() > 1 ? Text(a[1]) : CUnicodeString();
    const CUnicodeString defaultText = a.size() > 2 ? Text(a[2]) : CUnicodeString();
    const std::optional<CUnicodeString> answer = Dialogs(vb, u"InputBox"_s).InputBox(prompt, title, defaultText);
    // No answer becomes an empty text, so the script cannot tell it from an empty entry.
    return CVariant(answer.value_or(CUnicodeString()));
}
} // namespace

void AddVBHostBuiltins(VBBuiltinTable& table)
{
    // The numbers are the fewest and the most arguments. The functions read a[0] without a size
    // check and depend on the lower one.
    table.insert(VBBuiltinTable{
        {u"createobject"_s, {CreateObject, 1, 1}},
        {u"err"_s, {Err, 0, 0}},
        {u"msgbox"_s, {MsgBox, 1, 5}},
        {u"inputbox"_s, {InputBox, 1, 7}},
    });
}
