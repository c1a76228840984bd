/*
 * Lets scripts read and edit a list of texts that another object owns, through a pointer to that
 * list. A scripted call goes through the member table to a method that first checks the deleted
 * mark and then works on the list itself, so there is no copy to keep in step. Methods that alter
 * the list call the change function afterwards, when one was given.
 */
#include "Workspace/ScriptValues.h"

#include "Platform/Objects/Exceptions.h"
#include "Shared/ScriptingSupport/EnumVariant.h"

using namespace Qt::StringLiterals;

// Keeps the address of the list, so the list must outlive the calls made here. COwnScriptValues
// passes a member that is not yet constructed at this point, so the list must not be read in this
// constructor.
CScriptValues::CScriptValues(QStringList& values, ChangeFunction changed)
    : m_values(&values), m_changed(std::move(changed))
{
}

void CScriptValues::CheckAlive() const
{
    if (m_deleted)
        GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s);
}

void CScriptValues::Changed()
{
    // COwnScriptValues gives no function, and calling an empty std::function would throw.
    if (m_changed)
        m_changed();
}

int32_t CScriptValues::Count() const
{
    CheckAlive();
    return int32_t(m_values->size());
}

CUnicodeString CScriptValues::Item(int32_t index) const
{
    CheckAlive();
    // With three texts the valid indexes are 0 to 2; -1 and 3 raise the check.
    if (index < 0 || index >= m_values->size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    return m_values->at(index);
}

bool CScriptValues::Has(const CUnicodeString& name) const
{
    CheckAlive();
    return m_values->contains(name);
}

void CScriptValues::Add(const CUnicodeString& name)
{
    CheckAlive();
    if (name.isEmpty() || m_values->contains(name))
        GenerateCheck(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"_s);
    m_values->append(name);
    Changed();
}

void CScriptValues::Delete(const CUnicodeString& name)
{
    CheckAlive();
    const qsizetype index = m_values->indexOf(name);
    if (index < 0)
        GenerateCheck(u"ERR_PY_VALUE_ABSENT"_s, name);
    m_values->removeAt(index);
    Changed();
}

void CScriptValues::DeleteAll()
{
    CheckAlive();
    // Clearing an empty list is no change, so the owner is not told.
    if (m_values->isEmpty())
        return;
    m_values->clear();
    Changed();
}

const CMemberTable& CScriptValues::Members() const
{
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<CScriptValues>()
            .Get(u"_NewEnum"_s, DISPID_NEWENUM,
                 [](CScriptValues& self) {
                     // This handler reads the list without going through a public method, so it
                     // has to check the mark itself.
                     self.CheckAlive();
                     return CVariant(MakeStringEnum(*self.m_values));
                 })
            .Get(u"Item"_s, DISPID_VALUE, {{VarType::I4}},
                 [](CScriptValues& self, Args a) { return CVariant(self.Item(int32_t(a[0].IntValue()))); })
            .Get(u"Count"_s, 0x60020002, [](CScriptValues& self) { return CVariant(self.Count()); })
            .Method(u"has"_s, 0x60020003, {{VarType::String}},
                    [](CScriptValues& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Method(u"Add"_s, 0x60020004, {{VarType::String, true, CVariant(CUnicodeString())}},
                    [](CScriptValues& self, Args a) {
                        self.Add(a[0].StringValue());
                        return CVariant();
                    })
            .Method(u"Delete"_s, 0x60020005, {{VarType::String}},
                    [](CScriptValues& self, Args a) {
                        self.Delete(a[0].StringValue());
                        return CVariant();
                    })
            .Method(u"DeleteAll"_s, 0x60020006, {},
                    [](CScriptValues& self, Args) {
                        self.DeleteAll();
                        return CVariant();
                    })
            .Table();
    return table;
}
