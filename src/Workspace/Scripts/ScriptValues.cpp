/*
 * Lets scripts read and edit a list of texts through two functions supplied by whoever owns it.
 * Reads go through List and changes through Edit; both test the deleted mark first and then call
 * the owner's function. The editing members check their argument against the current list before
 * they ask for an edit, so a refused call never reaches the owner's edit function.
 */
#include "Workspace/Scripts/ScriptValues.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/Scripts/ScriptArguments.h"

using namespace Qt::StringLiterals;

CScriptValues::CScriptValues(ListFunction list, EditFunction edit) : m_list(std::move(list)), m_edit(std::move(edit))
{
}

void CScriptValues::CheckAlive() const
{
    CheckNotDeleted(m_deleted);
}

const CArray<CUnicodeString>& CScriptValues::List() const
{
    CheckAlive();
    // The reference belongs to the owner and must not be kept across an edit.
    return m_list();
}

void CScriptValues::Edit(const std::function<void(CArray<CUnicodeString>&)>& change)
{
    CheckAlive();
    m_edit(change);
}

int32_t CScriptValues::Count() const
{
    return List().GetSize();
}

CUnicodeString CScriptValues::Item(int32_t index) const
{
    const CArray<CUnicodeString>& values = List();
    // For two texts, 0 and 1 are valid; an empty list refuses every index.
    if (index < 0 || index >= values.GetSize())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    return values[index];
}

bool CScriptValues::Has(const CUnicodeString& name) const
{
    return List().Has(name);
}

void CScriptValues::Add(const CUnicodeString& name)
{
    // Empty texts and duplicates are refused. The comparison is exact, so "Red" and "red" can
    // stand side by side.
    if (name.isEmpty() || List().Has(name))
        GenerateCheck(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"_s);
    Edit([&](CArray<CUnicodeString>& values) { values.Add(name); });
}

void CScriptValues::Delete(const CUnicodeString& name)
{
    const int32_t index = List().Find(name);
    if (index < 0)
        GenerateCheck(u"ERR_PY_VALUE_ABSENT"_s, name);
    // The index was found just before and is used on the same list, now handed over for changing.
    Edit([&](CArray<CUnicodeString>& values) { values.DeleteAt(index); });
}

void CScriptValues::DeleteAll()
{
    // An already empty list returns early, so the owner isn't marked modified for nothing; a
    // deleted view still fails, because List makes the check.
    if (List().IsEmpty())
        return;
    Edit([](CArray<CUnicodeString>& values) { values.SetSize(0); });
}

const CMemberTable& CScriptValues::MemberTable()
{
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<CScriptValues>()
            .Collection(
                [](CScriptValues& self) {
                    const CArray<CUnicodeString>& values = self.List();
                    // The texts are copied for the enumeration, so a script that adds or deletes
                    // values inside its loop doesn't disturb the texts it is walking through.
                    return CVariant(MakeStringEnum(QStringList(values.begin(), values.end())));
                },
                [](CScriptValues& self, int32_t index) { return CVariant(self.Item(index)); },
                [](CScriptValues& self) { return CVariant(self.Count()); })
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
