#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

// How a workspace or export script ended, as the script tells it; the caller reads it after the run.
class CScriptResult : public virtual IObject
{
public:
    bool Succeeded = true;
    CUnicodeString ErrorMessage;
};
