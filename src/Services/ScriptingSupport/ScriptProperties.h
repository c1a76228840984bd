#pragma once

#include "Platform/Objects/Map.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

#include <functional>

// A script's view of the named text properties of a workspace item. Changes go straight into the item's
// map; keys are compared with case. Once marked deleted (its item left the tree) every member fails with
// ERR_PY_OBJECT_DELETED until the item is put back.
class CScriptProperties : public CDispatchImpl
{
public:
    using CMapType = CMap<CUnicodeString, CUnicodeString>;

    explicit CScriptProperties(CMapType& map)
        : m_map(&map), m_change([&map](const std::function<void(CMapType&)>& edit) { edit(map); })
    {
    }
    // A map that is read through Get and changed through Change(edit), as an item's values are.
    template <class Value>
    requires requires(Value& value)
    {
        value.Change([](CMapType&) {});
    }
    explicit CScriptProperties(Value& value)
        : m_map(&value.Get()), m_change([&value](const std::function<void(CMapType&)>& edit) { value.Change(edit); })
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

    const CMapType* m_map;
    std::function<void(const std::function<void(CMapType&)>&)> m_change;
    bool m_deleted = false;
};
