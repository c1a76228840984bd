/*
 * Keeps an ordered list of item wrappers that a script can count, index and walk. Append fills it;
 * Count, Item and the enumeration in the member table test the list's own deleted mark before they
 * look at the wrappers.
 */
#include "Workspace/Scripts/ScriptWorkspaceItemContainer.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"

using namespace Qt::StringLiterals;

void CScriptWorkspaceItemContainer::Append(const CPtr<CScriptWorkspaceItem>& wrapper)
{
    PY_ASSERT(wrapper);
    m_items.append(wrapper);
}

// The wrappers are shared, so a mark set here also shows wherever else the script holds one of
// them.
void CScriptWorkspaceItemContainer::MarkDeleted()
{
    m_deleted = true;
    for (const CPtr<CScriptWorkspaceItem>& wrapper : m_items)
        wrapper->MarkDeleted();
}

void CScriptWorkspaceItemContainer::MarkAlive()
{
    m_deleted = false;
    for (const CPtr<CScriptWorkspaceItem>& wrapper : m_items)
        wrapper->MarkAlive();
}

// The mark is tested first, so a deleted list reports that and not a bad index. Indexes start at
// 0: with 3 wrappers, 2 is the last and 3 is refused.
void CScriptWorkspaceItemContainer::CheckIndex(int32_t index) const
{
    CheckNotDeleted(m_deleted);
    if (index < 0 || index >= m_items.size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
}

int32_t CScriptWorkspaceItemContainer::Count() const
{
    CheckNotDeleted(m_deleted);
    return int32_t(m_items.size());
}

CPtr<CScriptWorkspaceItem> CScriptWorkspaceItemContainer::Item(int32_t index) const
{
    CheckIndex(index);
    return m_items[index];
}

const CMemberTable& CScriptWorkspaceItemContainer::MemberTable()
{
    using Self = CScriptWorkspaceItemContainer;
    static const CMemberTable table = CMembers<Self>()
                                          .Collection(
                                              [](Self& self) {
                                                  // The enumeration takes the list directly, without
                                                  // Count or Item, so it needs its own test.
                                                  CheckNotDeleted(self.m_deleted);
                                                  return CVariant(MakeObjectEnum(self.m_items));
                                              },
                                              [](Self& self, int32_t index) { return CVariant(self.Item(index)); },
                                              [](Self& self) { return CVariant(self.Count()); })
                                          .Table();
    return table;
}
