#pragma once

#include "Platform/Objects/Exceptions.h"

// The failure of a script run: as a COM exception, the site's full text of the error (the script's name and
// the place in its code); beside it, the description that the script's error was raised with, which is what
// the error handling of a calling script sees.
class CScriptFailure : public CComException
{
public:
    CScriptFailure(int32_t hresult, const CUnicodeString& text, const CUnicodeString& raised);
    std::unique_ptr<CException> Clone() const override;
    [[noreturn]] void Rethrow() const override;

    const CUnicodeString& Raised() const { return m_raised; }

private:
    CUnicodeString m_raised;
};
