#pragma once

#include "Platform/Objects/Exceptions.h"

namespace Internet
{
// A failed internet operation: the transfer library's error code and a readable text, which is the
// server's own reply when the server refused the operation.
class CInternetException : public CException
{
public:
    CInternetException(int32_t errorCode, const CUnicodeString& text);
    CUnicodeString GetMessage() const override;
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    int32_t ErrorCode() const { return m_errorCode; }

private:
    int32_t m_errorCode;
    CUnicodeString m_text;
};
} // namespace Internet
