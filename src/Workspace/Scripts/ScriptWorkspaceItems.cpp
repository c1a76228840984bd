/*
 * Shows a script the children of one tree item. Read is the way in for counting, indexing,
 * searching and walking: it tests the deleted mark and, after Invalidate or MarkAlive, lists the
 * children anew from the tree. The wrappers come from the run on demand, so only plain item
 * pointers are kept here.
 */
#include "Workspace/Scripts/ScriptWorkspaceItems.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"

using namespace Qt::StringLiterals;

CScriptWorkspaceItems::CScriptWorkspaceItems(CWorkspaceItem* treeItem, CWorkspaceScriptObject* run)
    : m_treeItem(treeItem), m_run(run)
{
    PY_ASSERT(treeItem && run);
}

void CScriptWorkspaceItems::MarkAlive()
{
    m_deleted = false;
    // Children may have come or gone while the mark was set, so the old order is dropped.
    m_read = false;
}

void CScriptWorkspaceItems::Read() const
{
    CheckNotDeleted(m_deleted);
    if (m_read)
        return;
    m_children.clear();
    // Only emptied, not refilled: Count and Item do without the map, and an empty map tells
    // IndexOf to build it.
    m_positions.clear();
    for (CWorkspaceItem* child = m_treeItem->First(); child; child = child->Next())
        m_children.push_back(child);
    m_read = true;
}

int32_t CScriptWorkspaceItems::Count() const
{
    Read();
    return int32_t(m_children.size());
}

CPtr<CScriptWorkspaceItem> CScriptWorkspaceItems::Item(int32_t index) const
{
    Read();
    if (index < 0 || index >= int32_t(m_children.size()))
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    // The run hands out the wrapper, so asking twice for an item does not make a second one.
    return m_run->WrapItem(m_children[size_t(index)]);
}

int32_t CScriptWorkspaceItems::IndexOf(const CWorkspaceItem* child) const
{
    Read();
    // The positions are mapped on the first question after a change.
    if (m_positions.isEmpty()) {
        m_positions.reserve(qsizetype(m_children.size()));
        for (size_t i = 0; i < m_children.size(); ++i)
            m_positions.insert(m_children[i], int32_t(i));
    }
    // An item that is not among the children gives -1 and no error.
    return m_positions.value(child, -1);
}

const CMemberTable& CScriptWorkspaceItems::MemberTable()
{
    using Self = CScriptWorkspaceItems;
    static const CMemberTable table = CMembers<Self>()
                                          .Collection(
                                              [](Self& self) {
                                                  self.Read();
                                                  QList<CPtr<CScriptWorkspaceItem>> wrappers;
                                                  wrappers.reserve(qsizetype(self.m_children.size()));
                                                  // Wraps all children before the walk starts, so a
                                                  // script that moves or deletes items in its loop
                                                  // still goes through the children as they were at
                                                  // the beginning.
                                                  for (CWorkspaceItem* child : self.m_children)
                                                      wrappers.append(self.m_run->WrapItem(child));
                                                  return CVariant(MakeObjectEnum(wrappers));
                                              },
                                              [](Self& self, int32_t index) { return CVariant(self.Item(index)); },
                                              [](Self& self) { return CVariant(self.Count()); })
                                          .Table();
    return table;
}
