/*
 * Turns a dispatch result code into a COM exception with a readable text. A fixed table maps codes
 * to message ids, and a code outside the table is raised with the code alone.
 */
#include "Platform/Scripting/DispatchError.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Scripting/HResult.h"

using namespace Qt::StringLiterals;

void ThrowDispatchError(int32_t hresult, const CUnicodeString& member)
{
    struct Text
    {
        int32_t hresult;
        const char* id;
    };
    // Several codes may share a text, yet the exception keeps the code that came in.
    static constexpr Text texts[] = {
        {HResult::DISP_E_TYPEMISMATCH, "ERR_PY_DISP_TYPE_MISMATCH"},
        {HResult::DISP_E_OVERFLOW, "ERR_PY_DISP_OVERFLOW"},
        {HResult::DISP_E_MEMBERNOTFOUND, "ERR_PY_DISP_MEMBER_NOT_FOUND"},
        {HResult::DISP_E_UNKNOWNNAME, "ERR_PY_DISP_MEMBER_NOT_FOUND"},
        {HResult::DISP_E_BADPARAMCOUNT, "ERR_PY_DISP_BAD_PARAM_COUNT"},
        {HResult::DISP_E_PARAMNOTOPTIONAL, "ERR_PY_DISP_BAD_PARAM_COUNT"},
        {HResult::E_INVALIDARG_, "ERR_PY_DISP_INVALID_ARGUMENT"},
        {HResult::E_POINTER_, "ERR_PY_DISP_INVALID_ARGUMENT"},
        {HResult::DISP_E_BADINDEX, "ERR_PY_DISP_BAD_INDEX"},
    };
    for (const Text& text : texts) {
        // The member goes in as " 'Name'" with its own leading space, so the space comes and goes
        // with the name.
        if (text.hresult == hresult)
            ThrowCOMException(hresult,
                              Messages::Format(QString::fromLatin1(text.id),
                                               {member.isEmpty() ? CUnicodeString() : u" '"_s + member + u'\''}));
    }
    ThrowCOMException(hresult);
}
