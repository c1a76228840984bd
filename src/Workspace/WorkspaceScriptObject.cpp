/*
 * Gives one script run its view of the workspace. The constructor checks the event's data, builds
 * the cache of wrappers and registers the object, after which the workspace reports changes of the
 * tree through the OnItem methods. A removal takes wrappers out of the cache and parks them in
 * m_removedWrappers, until they are taken back for their items or the items are deleted. The cache
 * is searched by item key, the parked wrappers by item pointer. OnItemRemoving needs the items
 * still linked to their parents, and OnItemAdded needs them linked already.
 */
#include "Workspace/WorkspaceScriptObject.h"

#include "Platform/Objects/Exceptions.h"
#include "Shared/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Shared/ScriptingSupport/ScriptPageRect.h"
#include "Platform/Objects/Warning.h"
#include "Workspace/Batch.h"
#include "Workspace/EventScriptRunner.h"
#include "Workspace/ScriptBatchTypes.h"
#include "Workspace/ScriptWorkspaceItem.h"
#include "Workspace/ScriptWorkspaceItems.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
bool ItemsSuitEvent(int32_t event, int32_t count)
{
    switch (event) {
    case ScriptEvent::OnStationStarted:
    case ScriptEvent::OnStationClosing:
        return count == 0;
    case ScriptEvent::OnPageAdded:
    case ScriptEvent::OnBatchCreated:
    case ScriptEvent::OnBatchExporting:
    case ScriptEvent::OnBatchExported:
        return count == 1;
    case ScriptEvent::OnDocumentCreated:
    case ScriptEvent::OnBatchItemDeleting:
    case ScriptEvent::OnPageTransforming:
    case ScriptEvent::OnPageTransformed:
        return count >= 1;
    // Events without a rule of their own take any number of items, none included.
    default:
        return true;
    }
}

bool IsExportEvent(int32_t event)
{
    return event == ScriptEvent::OnBatchExporting || event == ScriptEvent::OnBatchExported;
}

// An item counts as below itself; a null item gives false.
bool IsAtOrBelow(const CWorkspaceItem* item, const CWorkspaceItem* top)
{
    for (; item; item = item->Parent()) {
        if (item == top)
            return true;
    }
    return false;
}

// The item and the items below it, parents before their children.
CWorkspaceItemArray Subtree(CWorkspaceItem* item)
{
    CWorkspaceItemArray items{item};
    // The array grows while it is walked, and the size is read anew on each pass, so appended
    // children get their turn as well. For A with the children B and C, and D below B, the result
    // is A B C D.
    for (int32_t i = 0; i < items.GetSize(); ++i) {
        for (CWorkspaceItem* child = items[i]->First(); child; child = child->Next())
            items.Add(child);
    }
    return items;
}

// A notification that fails leaves the cache as it is; the operator is told, the workspace goes on.
// Once the workspace closes, the cache is marked deleted and follows the tree no longer.
template <class F>
void Notified(const CScriptWorkspaceItems& cache, F&& update)
{
    if (cache.IsDeleted())
        return;
    // Only a CException is turned into a warning; any other exception passes on to the workspace.
    try {
        update();
    } catch (const CException& e) {
        Warning(e);
    }
}
} // namespace

CWorkspaceScriptObject::CWorkspaceScriptObject(CWorkspace& workspace, int32_t event, const CUnicodeString& info,
                                               const CWorkspaceItemArray& items, const CPtr<IObject>& exportRecord,
                                               const CUnicodeString& exportText)
    : m_workspace(workspace), m_event(event), m_info(info), m_items(items), m_exportRecord(exportRecord),
      m_exportText(exportText), m_result(MakeObject<CScriptResult>()), m_closing(workspace.IsClosing())
{
    // The range must hold for the checks below to mean something, as ItemsSuitEvent accepts any
    // count for an event it does not know.
    PY_ASSERT(event >= 0 && event <= ScriptEvent::OnBatchExported);
    PY_ASSERT(ItemsSuitEvent(event, items.GetSize()));
    PY_ASSERT((exportRecord != nullptr) == IsExportEvent(event));
    PY_ASSERT(exportText.isEmpty() || IsExportEvent(event));
    for (const CWorkspaceItem* item : items)
        PY_ASSERT(item);
    m_batchTypes = MakeObject<CScriptBatchTypes>(workspace.BatchTypes);
    m_batches = MakeObject<CScriptWorkspaceItems>(&workspace, this, nullptr);
    m_scriptItems = MakeObject<CScriptWorkspaceItemContainer>();
    // Each item of the event must be found in the cache just built, so the script meets the same
    // wrapper here and under Batches.
    for (const CWorkspaceItem* item : items) {
        CScriptWorkspaceItem* wrapper = WrapItem(item->GetItemKey());
        PY_ASSERT(wrapper);
        m_scriptItems->Append(wrapper);
    }
    // Registration comes last: the destructor, which unregisters, does not run for an object whose
    // constructor threw, and the workspace would keep a dangling pointer.
    m_workspace.RegisterScriptObject(this);
}

CWorkspaceScriptObject::~CWorkspaceScriptObject()
{
    // Unregistered first, so that no notification arrives while the wrappers are being marked.
    m_workspace.UnregisterScriptObject(this);
    // Scripts may keep wrappers beyond the run (in a unit's variables): they must never reach the tree.
    m_batches->MarkDeleted();
    // The parked wrappers are no longer in the cache, so marking the cache does not reach them.
    for (const CPtr<CScriptWorkspaceItem>& wrapper : std::as_const(m_removedWrappers))
        wrapper->MarkDeleted();
}

bool CWorkspaceScriptObject::IsEventBatch(const CBatch* batch) const
{
    return !m_items.IsEmpty() && m_items[0] == batch;
}

CUnicodeString* CWorkspaceScriptObject::GetResultPath() const
{
    // IObject is a virtual base, from which only a dynamic cast can go down. A null record or one
    // of another class gives null.
    auto* record = dynamic_cast<CExportResultPath*>(m_exportRecord.Get());
    return record ? &record->Path : nullptr;
}

int32_t CWorkspaceScriptObject::GetExportTaskID()
{
    PY_ASSERT(IsExportEvent(m_event));
    // The text is parsed at the first call only; -1 stands for a number not read yet.
    if (m_exportTaskId == -1) {
        const qsizetype blank = m_info.indexOf(u' ');
        bool ok = false;
        // In "Task 12" the blank is at 4, so the number is read from 5 on. Without a blank indexOf
        // gives -1 and the reading starts at 0.
        m_exportTaskId = m_info.mid(blank + 1).toInt(&ok);
        PY_ASSERT(ok);
    }
    return m_exportTaskId;
}

CPtr<CScriptBatchType> CWorkspaceScriptObject::GetBatchType(const CUnicodeString& uid) const
{
    return m_batchTypes->ItemByUID(uid);
}

CScriptWorkspaceItem* CWorkspaceScriptObject::WrapItem(const CWorkspaceItemKey& key) const
{
    return m_batches->FindByKey(key);
}

CPtr<CScriptWorkspaceItem> CWorkspaceScriptObject::TakeRemovedItemWrapper(CWorkspaceItem* item)
{
    // The entry goes with the wrapper, so a second call for the same item gives null.
    return m_removedWrappers.take(item);
}

void CWorkspaceScriptObject::OnItemRemoving(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    Notified(*m_batches, [&] {
        const CWorkspaceItemArray items = Subtree(item);
        // The subtree lists parents first, so going backwards handles children before their
        // parents. Each parent's wrapper is thus still in the cache when a child has to be taken
        // out of its list; for A B C D the order is D C B A.
        for (int32_t i = items.GetSize() - 1; i >= 0; --i) {
            const CWorkspaceItemKey key = items[i]->GetItemKey();
            CScriptWorkspaceItem* wrapper = WrapItem(key);
            if (!wrapper)
                continue;
            // WrapItem returns a bare pointer; this reference keeps the wrapper alive when the
            // cache lets go of it below.
            const CPtr<CScriptWorkspaceItem> held(wrapper);
            CScriptWorkspaceItem* parent = nullptr;
            // Batches hang directly below the workspace, which has no wrapper here; they leave the
            // top list of the cache instead.
            if (CWorkspaceItem* parentItem = items[i]->Parent(); parentItem->GetType() != ItemType::Workspace)
                parent = WrapItem(parentItem->GetItemKey());
            wrapper->MarkDeleted();
            // Parked by item pointer, so that TakeRemovedItemWrapper can give the same wrapper
            // back if the item returns to the tree.
            m_removedWrappers.insert(items[i], held);
            (parent ? parent->GetChildren() : m_batches.Get())->RemoveByKey(key);
        }
        if (item->GetType() == ItemType::Batch)
            m_batches->Renumber(nullptr, true);
        else
            m_batches->Renumber(item->GetBatch(), false);
    });
}

void CWorkspaceScriptObject::OnItemDeleted(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    // Items that are only moved stay; those about to be destroyed leave the list with everything below them.
    for (int32_t i = m_items.GetSize() - 1; i >= 0; --i) {
        // Going backwards keeps the indexes still to be visited valid after a deletion.
        if (IsAtOrBelow(m_items[i], item))
            m_items.DeleteAt(i);
    }
    // The entries must go before the items are destroyed: the keys are addresses, and a new item
    // at the same address would otherwise be given the wrapper of the old one.
    for (CWorkspaceItem* gone : Subtree(item)) {
        if (const CPtr<CScriptWorkspaceItem> wrapper = m_removedWrappers.take(gone))
            wrapper->MarkDeleted();
    }
}

void CWorkspaceScriptObject::OnItemAdded(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    Notified(*m_batches, [&] {
        // Parents come first, so a wrapper made for a parent is there when its children look for
        // it.
        for (CWorkspaceItem* added : Subtree(item)) {
            // A new wrapper of a batch or document wraps its subtree at once.
            if (WrapItem(added->GetItemKey()))
                continue;
            // The item must already be linked into the tree, as its parent is used without a
            // check.
            CWorkspaceItem* parent = added->Parent();
            if (parent->GetType() == ItemType::Workspace) {
                m_batches->InsertItem(added);
            } else if (CScriptWorkspaceItem* parentWrapper = WrapItem(parent->GetItemKey())) {
                parentWrapper->GetChildren()->InsertItem(added);
            }
            // A parent not wrapped yet wraps the item when its own notification comes.
        }
        if (item->GetType() == ItemType::Batch)
            m_batches->Renumber(nullptr, true);
        else
            m_batches->Renumber(item->GetBatch(), false);
    });
}

void CWorkspaceScriptObject::OnItemModified(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    Notified(*m_batches, [&] {
        // An item without a wrapper needs nothing here, as no script has seen it through this
        // cache.
        if (CScriptWorkspaceItem* wrapper = WrapItem(item->GetItemKey()))
            wrapper->OnItemModified();
    });
}

void CWorkspaceScriptObject::OnClosing()
{
    // From here on the other notifications return early in Notified, but OnItemDeleted does not go
    // through it and still clears m_items of items about to be destroyed.
    m_closing = true;
    m_batches->MarkDeleted();
}

const CMemberTable& CWorkspaceScriptObject::MemberTable()
{
    // Built once, at the first call, and shared by all objects of the class; the handlers get the
    // object as an argument, so the table itself needs none.
    static const CMemberTable table =
        CMembers<CWorkspaceScriptObject>()
            .Get(u"ScriptEnvInfo"_s, 0x60020000, [](CWorkspaceScriptObject& self) { return CVariant(self.m_info); })
            .Get(u"Result"_s, 0x60020001, [](CWorkspaceScriptObject& self) { return CVariant(self.m_result); })
            .Get(u"Batches"_s, 0x60020006, [](CWorkspaceScriptObject& self) { return CVariant(self.m_batches); })
            .Get(u"Selection"_s, 0x60020009,
                 [](CWorkspaceScriptObject& self) {
                     // Each reading of Selection fills a new container from the selection of that
                     // moment, whereas Batches and ScriptItems hand out the same object every
                     // time.
                     const CPtr<CScriptWorkspaceItemContainer> selection = MakeObject<CScriptWorkspaceItemContainer>();
                     self.m_batches->CollectSelected(self.m_workspace.GetSelectionType(),
                                                     self.m_workspace.GetSelectionCount(), *selection);
                     return CVariant(selection);
                 })
            .Get(u"ScriptItems"_s, 0x60020010, [](CWorkspaceScriptObject& self) { return CVariant(self.m_scriptItems); })
            .Method(u"NewPageRect"_s, 0x6002001e, {},
                    [](CWorkspaceScriptObject&, std::span<const CVariant>) {
                        // Each call makes a new object that belongs to the script alone; nothing
                        // of it is kept here.
                        return CVariant(MakeObject<CScriptPageRect>());
                    })
            .Method(u"NewImageSavingOptions"_s, 0x6002001f, {},
                    [](CWorkspaceScriptObject&, std::span<const CVariant>) {
                        return CVariant(MakeObject<CScriptImageSavingOptions>());
                    })
            .Table();
    return table;
}
