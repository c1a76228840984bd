#pragma once

#include "Platform/Objects/Map.h"
#include "Shared/ScriptingSupport/DispatchImpl.h"

// A script's view of the named text properties of a workspace item. Changes go straight into the item's
// map; keys are compared with case. Once marked deleted (its item left the tree) every member fails with
// ERR_PY_OBJECT_DELETED until the item is put back.
class CScriptProperties : public CDispatchImpl
{
public:
    explicit CScriptProperties(CMap<CUnicodeString, CUnicodeString>& map) : m_map(&map) {}

    void MarkDeleted() { m_deleted = true; }
    void MarkAlive() { m_deleted = false; }
    bool IsDeleted() const { return m_deleted; }

    CVariant Names() const;
    bool Has(const CUnicodeString& name) const;
    void Set(const CUnicodeString& name, const CUnicodeString& value);
    CUnicodeString Value(const CUnicodeString& name) const;
    void PutValue(const CUnicodeString& name, const CUnicodeString& value);
    void Delete(const CUnicodeString& name);
    void DeleteAll();
    bool IsEmpty() const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    void CheckAlive() const;
    void CheckPresent(const CUnicodeString& name) const;

    CMap<CUnicodeString, CUnicodeString>* m_map;
    bool m_deleted = false;
};
