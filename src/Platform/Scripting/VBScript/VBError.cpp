/*
 * Turns failures into run-time errors that a script can see, each with a number, a text and a
 * source. ThrowVBError builds the error from a number alone and takes its text from VBErrorText.
 * VBErrorFromException starts from a caught exception instead, keeps the text and source found
 * there, and gets the number through VBErrorFromHResult.
 */
#include "Platform/Scripting/VBScript/VBError.h"

#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptErrorInfo.h"

using namespace Qt::StringLiterals;

const char16_t* const kVBRuntimeSource = u"VBScript runtime error";

// An empty source stands for the engine itself, so ThrowVBError need not pass one.
CVBRuntimeError::CVBRuntimeError(int32_t number, const CUnicodeString& description, const CUnicodeString& source)
    : number(number), description(description), source(source.isEmpty() ? QString::fromUtf16(kVBRuntimeSource) : source)
{
}

CUnicodeString VBErrorText(int32_t number)
{
    struct Text
    {
        int32_t number;
        const char16_t* text;
    };
    // The numbers the runtime's objects raise too have their texts there.
    static constexpr Text texts[] = {
        {VBErrors::Overflow, u"Overflow"},
        {VBErrors::OutOfMemory, u"Out of memory"},
        {VBErrors::SubscriptOutOfRange, u"Subscript out of range"},
        {VBErrors::ArrayFixed, u"This array is fixed or temporarily locked"},
        {VBErrors::DivisionByZero, u"Division by zero"},
        {VBErrors::OutOfStringSpace, u"Out of string space"},
        {VBErrors::OutOfStackSpace, u"Out of stack space"},
        {VBErrors::ObjectNotSet, u"Object variable not set"},
        {VBErrors::InvalidUseOfNull, u"Invalid use of Null"},
        {VBErrors::ObjectRequired, u"Object required"},
        {VBErrors::ArgumentNotOptional, u"Argument not optional"},
        {VBErrors::CannotCreateObject, u"Cannot create object"},
        {VBErrors::NoSuchMember, u"Object doesn't support this property or method"},
        {VBErrors::WrongArguments, u"Wrong number of arguments or invalid property assignment"},
        {VBErrors::NotACollection, u"Object not a collection"},
        {VBErrors::UndefinedVariable, u"Variable is undefined"},
        {VBErrors::SyntaxError, u"Syntax error"},
        {VBErrors::IllegalAssignment, u"Illegal assignment"},
        {VBErrors::NameRedefined, u"Name redefined"},
    };
    // This table is searched first; a number it lacks, such as TypeMismatch, gets its text from
    // RuntimeErrorText below, and the result is never empty.
    for (const Text& text : texts) {
        if (text.number == number)
            return QString::fromUtf16(text.text);
    }
    const CUnicodeString runtime = RuntimeErrorText(number);
    return runtime.isEmpty() ? u"Unknown runtime error"_s : runtime;
}

void ThrowVBError(int32_t number, const CUnicodeString& detail)
{
    CUnicodeString text = VBErrorText(number);
    // For example, UndefinedVariable with the detail x gives "Variable is undefined: 'x'".
    if (!detail.isEmpty())
        text += u": '"_s + detail + u'\'';
    throw CVBRuntimeError(number, text);
}

CVBRuntimeError VBErrorFromException(const std::exception_ptr& error)
{
    const CScriptErrorInfo info = ScriptErrorFromException(error);
    // Cleared only after the info was read into the local copy, which the lines below still need.
    ClearScriptErrorInfo();
    CVBRuntimeError runtime(VBErrorFromHResult(info.hresult), info.description, info.source);
    // The constructor takes no message, so it is set here; line and column stay -1.
    runtime.message = info.message;
    return runtime;
}

int32_t VBErrorFromHResult(int32_t hresult)
{
    // A carried number wins over the switch. The test is for presence, so a carried 0 would be
    // returned too.
    if (const std::optional<int32_t> number = RuntimeErrorNumber(hresult))
        return *number;
    switch (hresult) {
    case HResult::DISP_E_BADPARAMCOUNT:
        return VBErrors::WrongArguments;
    case HResult::DISP_E_PARAMNOTOPTIONAL:
        return VBErrors::ArgumentNotOptional;
    case HResult::DISP_E_TYPEMISMATCH:
    case HResult::E_INVALIDARG_:
        return VBErrors::TypeMismatch;
    case HResult::DISP_E_OVERFLOW:
        return VBErrors::Overflow;
    case HResult::DISP_E_BADINDEX:
        return VBErrors::SubscriptOutOfRange;
    case HResult::DISP_E_MEMBERNOTFOUND:
    case HResult::DISP_E_UNKNOWNNAME:
        return VBErrors::NoSuchMember;
    case HResult::E_OUTOFMEMORY_:
        return VBErrors::OutOfMemory;
    default:
        // A code without a match stays the error's number unchanged, so that no failure is lost.
        return hresult;
    }
}
