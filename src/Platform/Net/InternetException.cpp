#include "Platform/Net/InternetException.h"

namespace Internet
{
CInternetException::CInternetException(int32_t errorCode, const CUnicodeString& text)
    : m_errorCode(errorCode), m_text(text)
{
}

CUnicodeString CInternetException::GetMessage() const
{
    return m_text;
}

std::unique_ptr<CException> CInternetException::Clone() const
{
    return std::make_unique<CInternetException>(*this);
}

void CInternetException::Rethrow() const
{
    throw *this;
}
} // namespace Internet
