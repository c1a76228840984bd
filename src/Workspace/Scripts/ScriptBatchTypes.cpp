/*
 * Fills a list and two lookup tables in one pass over the batch types, then serves scripts from
 * these alone. One table leads from a name to a UID, the other from a UID to a position in the
 * list, so getting from a name to its entry takes two steps.
 */
#include "Workspace/Scripts/ScriptBatchTypes.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"

using namespace Qt::StringLiterals;

CScriptBatchTypes::CScriptBatchTypes(const CBatchTypes& types)
{
    for (const CBatchType* type : types.Types) {
        // insert replaces the value of a key it already has: types A/u1 and A/u2 both get a list
        // entry, but the name A leads to u2.
        m_uidOfName.insert(type->Name, type->UID);
        // Taken before the append, so the size is the position the entry is about to get, 0 for
        // the first one.
        m_positionOfUID.insert(type->UID, int32_t(m_entries.size()));
        m_entries.append(MakeObject<CScriptBatchType>(type->Name, type->UID));
    }
}

CPtr<CScriptBatchType> CScriptBatchTypes::GetItem(int32_t index) const
{
    if (index < 0 || index >= m_entries.size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    return m_entries[index];
}

CUnicodeString CScriptBatchTypes::GetUID(const CUnicodeString& name) const
{
    const auto found = m_uidOfName.constFind(name);
    // This must come before the dereference, since the end iterator has no value.
    if (found == m_uidOfName.constEnd())
        GenerateCheck(u"ERR_PY_BATCH_TYPE_ABSENT"_s, name);
    return *found;
}

CPtr<CScriptBatchType> CScriptBatchTypes::ItemByUID(const CUnicodeString& uid) const
{
    const auto found = m_positionOfUID.constFind(uid);
    if (found == m_positionOfUID.constEnd())
        GenerateCheck(u"ERR_PY_BATCH_TYPE_ABSENT"_s, uid);
    return m_entries[*found];
}

const CMemberTable& CScriptBatchTypes::MemberTable()
{
    using Self = CScriptBatchTypes;
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<Self>()
            .Collection([](Self& self) { return CVariant(MakeObjectEnum(self.m_entries)); },
                        [](Self& self, int32_t index) { return CVariant(self.GetItem(index)); },
                        [](Self& self) { return CVariant(self.GetCount()); })
            .Method(u"has"_s, 0x60020003, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Get(u"UID"_s, 0x60020004, {{VarType::String}},
                 [](Self& self, Args a) { return CVariant(self.GetUID(a[0].StringValue())); })
            .Table();
    return table;
}
