/*
 * Clone and Rethrow work on the full CScriptFailure type, so the raised description survives when
 * the failure is held as a CException.
 */
#include "Platform/Scripting/ScriptFailure.h"

CScriptFailure::CScriptFailure(int32_t hresult, const CUnicodeString& text, const CUnicodeString& raised)
    : CComException(hresult, text), m_raised(raised)
{
}

std::unique_ptr<CException> CScriptFailure::Clone() const
{
    return std::make_unique<CScriptFailure>(*this);
}

void CScriptFailure::Rethrow() const
{
    throw *this;
}
