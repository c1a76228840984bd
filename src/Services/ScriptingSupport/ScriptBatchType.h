#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"

// A batch type as scripts see it: its name and UID (empty for the unsorted type), copied when made.
class CScriptBatchType : public CDispatchImpl
{
public:
    CScriptBatchType(const CUnicodeString& name, const CUnicodeString& uid) : Name(name), UID(uid) {}

    const CUnicodeString Name;
    const CUnicodeString UID;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }
};
