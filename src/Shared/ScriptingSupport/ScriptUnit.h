#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

// A script module whose declarations other scripts use through its script object, which a space
// receives as a named item. A batch type's global module is held in one.
class IScriptUnit : public virtual IObject
{
public:
    // "VBScript" or "JavaScript".
    virtual void SetLanguage(const CUnicodeString& language) = 0;
    virtual CUnicodeString GetLanguage() const = 0;
    virtual void SetText(const CUnicodeString& text) = 0;
    virtual CUnicodeString GetText() const = 0;
    virtual CPtr<IObject> GetScriptObject() = 0;
};
