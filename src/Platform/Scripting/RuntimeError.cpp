/*
 * Translates script error numbers into texts and result codes, and result codes back into numbers.
 * ThrowRuntimeError joins the parts: the text comes from the table, the code from
 * RuntimeErrorResult, and both leave as a COM exception.
 */
#include "Platform/Scripting/RuntimeError.h"

#include "Platform/Objects/Exceptions.h"

using namespace Qt::StringLiterals;

namespace
{
// The low 16 bits are clear, so a number up to 0xFFFF can be combined with it and recovered
// unchanged.
constexpr uint32_t kControlFacility = 0x800A0000u;
} // namespace

CUnicodeString RuntimeErrorText(int32_t number)
{
    struct Text
    {
        int32_t number;
        const char16_t* text;
    };
    static constexpr Text texts[] = {
        {RuntimeErrors::InvalidCall, u"Invalid procedure call or argument"},
        {RuntimeErrors::TypeMismatch, u"Type mismatch"},
        {RuntimeErrors::BadFileName, u"Bad file name or number"},
        {RuntimeErrors::FileNotFound, u"File not found"},
        {RuntimeErrors::BadFileMode, u"Bad file mode"},
        {RuntimeErrors::FileExists, u"File already exists"},
        {RuntimeErrors::InputPastEnd, u"Input past end of file"},
        {RuntimeErrors::PermissionDenied, u"Permission denied"},
        {RuntimeErrors::PathAccessError, u"Path/File access error"},
        {RuntimeErrors::PathNotFound, u"Path not found"},
        {RuntimeErrors::CannotCreateObject, u"Automation server can't create object"},
        {RuntimeErrors::KeyExists, u"This key is already associated with an element of this collection"},
        {RuntimeErrors::ElementNotFound, u"Element not found"},
    };
    for (const Text& text : texts) {
        if (text.number == number)
            return QString::fromUtf16(text.text);
    }
    return {};
}

void ThrowRuntimeError(int32_t number, const CUnicodeString& detail)
{
    CUnicodeString text = RuntimeErrorText(number);
    // FileNotFound with the detail a.txt reads "File not found: 'a.txt'".
    if (!detail.isEmpty())
        text += u": '"_s + detail + u'\'';
    ThrowCOMException(RuntimeErrorResult(number), text);
}

int32_t RuntimeErrorResult(int32_t number)
{
    // 53 (0x35) becomes 0x800A0035. A failing result code such as 0x80004005 is negative as
    // int32_t, so it passes through unchanged, as does 0.
    return number > 0 && number <= 0xFFFF ? int32_t(kControlFacility | uint32_t(number)) : number;
}

std::optional<int32_t> RuntimeErrorNumber(int32_t hresult)
{
    // The upper half is compared unsigned, as these codes are negative in int32_t: 0x800A0035
    // gives 53, while 0x80070005 gives nullopt.
    if ((uint32_t(hresult) & 0xFFFF0000u) != kControlFacility)
        return std::nullopt;
    return int32_t(uint32_t(hresult) & 0xFFFFu);
}
