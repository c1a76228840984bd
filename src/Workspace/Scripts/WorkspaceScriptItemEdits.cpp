// The members of the workspace script object that add and delete items.
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include "Platform/Objects/CheckedCast.h"
#include "Services/ScriptingSupport/ScriptBatchType.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/ScriptWorkspaceItemContainer.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// An empty name is made by the naming schema; any other must pass the item-name check and be unused
// among the siblings (with case).
void CheckNewName(const CUnicodeString& name, bool isBatch, const CWorkspaceItem& parent)
{
    // Checked first because the name check and the sibling search below are meant only for names
    // that the script chose itself.
    if (name.isEmpty())
        return;
    CUnicodeString reason;
    if (!CWorkspace::CheckItemName(name, isBatch, reason))
        GenerateCheck(u"ERR_PY_FROM_STRING"_s, reason);
    if (parent.HasChildNamed(name))
        GenerateCheck(u"ERR_PY_ITEM_NAME_IS_BAD"_s);
}

// Tells whether a script left an object argument unset: empty, null, or an object variant holding
// no object. A number or a text is not nothing; it goes on to the object conversion.
bool IsNothing(const CVariant& argument)
{
    const CVariant& value = argument.Deref();
    // The type is compared first, so that the object is asked for only from a variant that holds
    // one.
    return value.IsEmpty() || value.IsNull() || (value.Type() == VarType::Object && !value.ObjectValue());
}
} // namespace

// Adds a batch of the given type. The type is required, while the target may be nothing and then
// no predecessor is passed on. The name is checked against the other batches, since the workspace
// itself is their parent.
CScriptWorkspaceItem* CWorkspaceScriptObject::AddBatch(const CVariant& target, const CUnicodeString& name,
                                                       const CVariant& type)
{
    if (IsNothing(type))
        ThrowDispatchError(HResult::E_POINTER_);
    const CScriptBatchType* batchType = VariantToObject<CScriptBatchType>(type);
    CheckOpen();
    CheckNoDrag();
    CBatch* predecessor = IsNothing(target) ? nullptr : CheckedCast<CBatch>(ItemArgument(target, ItemType::Batch));
    CheckNewName(name, true, m_workspace);
    const CUnicodeString uid = batchType->UID;
    // The ID is allocated after every check, so a call refused for its name or target uses none
    // up.
    const int32_t id = m_workspace.AllocateBatchItemID();
    CBatch* batch =
        m_workspace.AddBatch(predecessor, id, uid, -1, false, {}, nullptr, name, {}, nullptr, nullptr, false);
    return WrapItem(batch);
}

// Makes a document from a single page. The name must be free among the direct children of the
// page's batch, even when the page lies inside a document now.
CScriptWorkspaceItem* CWorkspaceScriptObject::AddDocument(const CVariant& page, const CUnicodeString& name)
{
    if (IsNothing(page))
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CheckOpen();
    CheckNoDrag();
    CWorkspaceItem* item = ItemArgument(page, ItemType::Page);
    CBatch* batch = item->GetBatch();
    batch->CheckNotExporting();
    CheckNewName(name, false, *batch);
    // Stays open until the return, so that all the steps of creating the document fall into one
    // undo group.
    CUndoGroupGuard group(m_workspace.UndoStack);
    return WrapItem(m_workspace.CreateDocumentFromPages({item}, name));
}

// Adds the pages of an image file in or beside the target and returns their wrappers in the order
// of the added list.
CPtr<CScriptWorkspaceItemContainer> CWorkspaceScriptObject::AddPages(const CUnicodeString& fileName,
                                                                     const CVariant& target, const CVariant& inside)
{
    if (IsNothing(target))
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CheckOpen();
    CheckNoDrag();
    CWorkspaceItem* place = ItemArgument(target);
    CBatch* batch = place->GetBatch();
    batch->CheckNotExporting();
    if (HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked() && !batch->DoesTypeExist())
        GenerateCheck(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s);
    const int32_t kind = place->GetType();
    // Without the argument, a batch takes the pages inside and any other target takes them beside
    // it.
    const bool into = inside.Deref().IsEmpty() ? kind == ItemType::Batch : VariantToBool(inside);
    // A page cannot hold pages, and pages cannot stand beside a batch; a document allows both.
    // With a batch and inside set to false, into is false and the second test refuses the call.
    if (into ? kind == ItemType::Page : kind == ItemType::Batch)
        GenerateCheck(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s);

    // The pages as they were added: the page-added scripts they raise may move them elsewhere.
    CWorkspaceItemArray added;
    if (m_workspace.AddImageFile(fileName, place, into, &added) < 0)
        GenerateCheck(u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s);
    const CPtr<CScriptWorkspaceItemContainer> pages = MakeObject<CScriptWorkspaceItemContainer>();
    for (CWorkspaceItem* page : added)
        pages->Append(WrapItem(page));
    return pages;
}

void CWorkspaceScriptObject::DeleteItem(const CVariant& item)
{
    if (IsNothing(item))
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CheckOpen();
    CheckNoDrag();
    CWorkspaceItem* victim = ItemArgument(item);
    if (victim->IsLocked())
        GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
    CBatch* batch = victim->GetBatch();
    batch->CheckNotExporting();
    {
        // Held while the deleting script runs, so that the script cannot delete it itself. A script that
        // refuses the deletion fails this call with its message, so that the caller knows the item stays.
        const CWorkspaceItemPtrArray held(victim);
        if (!m_workspace.RunEventScript(ScriptEvent::OnBatchItemDeleting, {}, {victim}, true))
            return;
    }
    // Opened only after the event script has returned, so the script's own edits stay out of this
    // group.
    CUndoGroupGuard group(m_workspace.UndoStack);
    if (victim->GetType() == ItemType::Batch) {
        m_workspace.DeleteBatch(CheckedCast<CBatch>(victim), false);
        return;
    }
    // The flag must be released on both ways out, hence the catch that unlocks and rethrows.
    batch->BusyFlag.Lock();
    try {
        batch->RemoveItems({victim}, false);
    } catch (...) {
        batch->BusyFlag.Unlock();
        throw;
    }
    batch->BusyFlag.Unlock();
    // Runs after the unlock but still in the undo group, so a document emptied by this deletion
    // goes in the same undo step.
    batch->RemoveEmptyDocuments(false, false);
}
