#pragma once

#include "Platform/Objects/Map.h"
#include "Shared/ScriptingSupport/DispatchImpl.h"

#include <functional>

// A script's view of the named text properties of a workspace item. Changes go straight into the item's
// map, and the item is told of each; keys are compared with case. Once marked deleted (its item left the
// tree) every member fails with ERR_PY_OBJECT_DELETED until the item is put back.
class CScriptProperties : public CDispatchImpl
{
public:
    explicit CScriptProperties(CMap<CUnicodeString, CUnicodeString>& map, std::function<void()> onChanged = {})
        : m_map(&map), m_onChanged(std::move(onChanged))
    {
    }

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
    void TellChanged() const;

    CMap<CUnicodeString, CUnicodeString>* m_map;
    std::function<void()> m_onChanged;
    bool m_deleted = false;
};
