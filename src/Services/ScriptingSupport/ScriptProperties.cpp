/*
 * Lets a script read and edit a map of named texts that belongs to another object. Reads go
 * through m_map and edits through m_change, which hands the map to an edit function, so an owner
 * with its own Change takes part in every edit. Only a pointer to the map is held, so the map has
 * to outlive its use here. The members offered to scripts test the deleted mark before they touch
 * the map.
 */
#include "Services/ScriptingSupport/ScriptProperties.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"

using namespace Qt::StringLiterals;

void CScriptProperties::CheckAlive() const
{
    if (m_deleted)
        GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s);
}

// Callers run CheckAlive first, since this already reads the map.
void CScriptProperties::CheckPresent(const CUnicodeString& name) const
{
    if (!m_map->Has(name))
        GenerateCheck(u"ERR_PY_SCRIPT_PROPERTY_ABSENT"_s, name);
}

CVariant CScriptProperties::Names() const
{
    CheckAlive();
    return NamesOf(*m_map);
}

bool CScriptProperties::IsEmpty() const
{
    CheckAlive();
    return m_map->IsEmpty();
}

bool CScriptProperties::Has(const CUnicodeString& name) const
{
    CheckAlive();
    return m_map->Has(name);
}

void CScriptProperties::Set(const CUnicodeString& name, const CUnicodeString& value)
{
    CheckAlive();
    // Trimming serves the test only: a name of blanks is refused, but " a " is stored with its
    // blanks and isn't found as "a".
    if (name.trimmed().isEmpty())
        GenerateCheck(u"ERR_PY_SCRIPT_PROPERTY_NAME_EMPTY"_s);
    // Removal and insertion share one m_change call, so the owner gets a single edit rather than
    // one that leaves the name missing.
    m_change([&](CMapType& map) {
        map.Delete(name);
        map.Add(name, value);
    });
}

CUnicodeString CScriptProperties::Value(const CUnicodeString& name) const
{
    CheckAlive();
    CheckPresent(name);
    return m_map->Get(name);
}

// Unlike Set, this only replaces: a name that isn't there raises the absent error instead of being
// added.
void CScriptProperties::PutValue(const CUnicodeString& name, const CUnicodeString& value)
{
    CheckAlive();
    CheckPresent(name);
    Set(name, value);
}

void CScriptProperties::Delete(const CUnicodeString& name)
{
    CheckAlive();
    CheckPresent(name);
    m_change([&](CMapType& map) { map.Delete(name); });
}

void CScriptProperties::DeleteAll()
{
    CheckAlive();
    m_change([](CMapType& map) { map.DeleteAll(); });
}

const CMemberTable& CScriptProperties::MemberTable()
{
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<CScriptProperties>()
            .Get(u"Names"_s, 0x60020000, [](CScriptProperties& self) { return self.Names(); })
            .Get(u"IsEmpty"_s, 0x60020001, [](CScriptProperties& self) { return CVariant(self.IsEmpty()); })
            .Method(u"has"_s, 0x60020002, {{VarType::String}},
                    [](CScriptProperties& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Method(u"Set"_s, 0x60020003, {{VarType::String}, {VarType::String}},
                    [](CScriptProperties& self, Args a) {
                        self.Set(a[0].StringValue(), a[1].StringValue());
                        return CVariant();
                    })
            .Get(u"value"_s, DISPID_VALUE, {{VarType::String}},
                 [](CScriptProperties& self, Args a) { return CVariant(self.Value(a[0].StringValue())); })
            .Put(u"value"_s, DISPID_VALUE, {{VarType::String}, {VarType::String}},
                 [](CScriptProperties& self, Args a) {
                     // The name comes first and the new value last. DISPID_VALUE marks the default
                     // member, which a script can reach without naming it.
                     self.PutValue(a[0].StringValue(), a[1].StringValue());
                     return CVariant();
                 })
            .Method(u"Delete"_s, 0x60020006, {{VarType::String}},
                    [](CScriptProperties& self, Args a) {
                        self.Delete(a[0].StringValue());
                        return CVariant();
                    })
            .Method(u"DeleteAll"_s, 0x60020007, {},
                    [](CScriptProperties& self, Args) {
                        self.DeleteAll();
                        return CVariant();
                    })
            .Table();
    return table;
}
