#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

// One script of a space.
class IScript : public virtual IObject
{
public:
    // "VBScript" or "JavaScript".
    virtual void SetLanguage(const CUnicodeString& language) = 0;
    virtual CUnicodeString GetLanguage() const = 0;
    virtual void SetText(const CUnicodeString& text) = 0;
    virtual CUnicodeString GetText() const = 0;
    // Runs the script with the object as its argument and returns when it ends. The name appears in the
    // host's error reports. Engine, parse and run errors and time-outs raise exceptions carrying the
    // error text.
    virtual void Run(const CPtr<IObject>& argument, const CUnicodeString& name) = 0;
};
