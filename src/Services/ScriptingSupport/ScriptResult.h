#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

// How a workspace or export script ended, as the script tells it; the caller reads it after the run.
class CScriptResult : public CDispatchImpl
{
public:
    CScriptResult(bool succeeded = true, const CUnicodeString& errorMessage = {})
        : Succeeded(succeeded), ErrorMessage(errorMessage)
    {
    }

    bool Succeeded;
    CUnicodeString ErrorMessage;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
};
