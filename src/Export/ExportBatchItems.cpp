/*
 * Holds the items of one level of the tree and serves them to a script by index, by enumeration
 * and as neighbours of each other. The constructor walks the children of a workspace node once,
 * and each item it makes builds its own level in turn. The list is a snapshot, so children added
 * to the node later do not appear.
 */
#include "Export/ExportBatchItems.h"

#include "Export/ExportBatchItem.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/Items/WorkspaceItem.h"

using namespace Qt::StringLiterals;

CExportBatchItems::CExportBatchItems(const TExportScriptContext& context, const CWorkspaceItem* node, int32_t& counter,
                                     CExportBatchItem* owner)
    : m_context(context), m_owner(owner)
{
    PY_ASSERT(node);
    // The index starts again at 0 in each collection, while the counter goes on from the caller's
    // value.
    int32_t index = 0;
    // An item returns with its whole subtree numbered before the next sibling is made, which gives
    // the depth-first order.
    for (CWorkspaceItem* child = node->First(); child; child = child->Next())
        m_items.append(MakeObject<CExportBatchItem>(context, child, this, index++, counter));
}

CExportBatchItems::~CExportBatchItems() = default;

int32_t CExportBatchItems::GetCount() const
{
    m_context->CheckAttached();
    return int32_t(m_items.size());
}

void CExportBatchItems::CheckIndex(int32_t index) const
{
    // Checked first, so a detached context is reported as such even when the index is wrong too.
    m_context->CheckAttached();
    if (index < 0 || index >= m_items.size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
}

CPtr<CExportBatchItem> CExportBatchItems::GetItem(int32_t index) const
{
    CheckIndex(index);
    return m_items[index];
}

CPtr<CExportBatchItem> CExportBatchItems::GetPrevItem(int32_t index) const
{
    CheckIndex(index);
    return index == 0 ? nullptr : m_items[index - 1];
}

CPtr<CExportBatchItem> CExportBatchItems::GetNextItem(int32_t index) const
{
    CheckIndex(index);
    // With three items, index 2 is the last: 2 + 1 equals the size, so the result is null.
    return index + 1 == m_items.size() ? nullptr : m_items[index + 1];
}

CExportBatchItem* CExportBatchItems::GetOwner() const
{
    m_context->CheckAttached();
    // A plain pointer, since the owning item already holds this collection by CPtr and a counted
    // pointer back would keep both alive forever.
    return m_owner;
}

const CMemberTable& CExportBatchItems::MemberTable()
{
    using Self = CExportBatchItems;
    static const CMemberTable table = CMembers<Self>()
                                          .Collection(
                                              [](Self& self) {
                                                  self.m_context->CheckAttached();
                                                  return CVariant(MakeObjectEnum(self.m_items));
                                              },
                                              [](Self& self, int32_t index) { return CVariant(self.GetItem(index)); },
                                              [](Self& self) { return CVariant(self.GetCount()); })
                                          .Table();
    return table;
}
