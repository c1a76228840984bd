#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Messages.h"
#include "Shared/Log.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Batch.h"
#include "Workspace/Document.h"
#include "Workspace/ItemNames.h"
#include "Workspace/Page.h"
#include "Workspace/ScriptWorkspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <memory>

using namespace Qt::StringLiterals;

CBatch* CWorkspace::AddBatch(CBatch* predecessor, int32_t itemId, const CUnicodeString& typeUID, int32_t qvTaskId,
                             bool needRescanEntirely, const CUnicodeString& comment,
                             const CRegistrationParams* params, CUnicodeString name, CUnicodeString nameSchema,
                             const int32_t* priority, const CArray<CBatchDocumentRecord>* documents,
                             bool recheckType)
{
    PY_ASSERT(!predecessor || predecessor->Parent() == this);
    const CBatchType* type = BatchTypes.FindByUID(typeUID);
    CRegistrationParams parameters;
    if (params) {
        parameters = *params;
    } else if (type) {
        parameters = type->RegistrationParameters;
        SubstituteRegParamMacros(parameters);
        if (HasEditableRegParam(parameters)) {
            if (IApplicationShell* shell = GetApplicationShell())
                shell->ShowRegParamsPanel(false);
        }
    }
    if (name.isEmpty())
        name = MakeDefaultBatchName(type ? typeUID : CUnicodeString(), parameters, nameSchema);
    const int32_t batchPriority = priority ? *priority : type ? type->Separation.BatchPriority : ItemPriority::Normal;

    auto owned = std::make_unique<CBatch>(itemId, typeUID, name, nameSchema, batchPriority, qvTaskId,
                                          needRescanEntirely, comment);
    CBatch* batch = owned.get();
    batch->RegistrationParameters = parameters;
    InsertChildAfter(owned.release(), predecessor);
    RegisterBatch(batch);
    if (recheckType)
        batch->UpdateTypeExists();
    if (documents) {
        for (const CBatchDocumentRecord& record : *documents) {
            auto document = std::make_unique<CDocument>(record.ItemId, record.Name, record.NameSchema, record.Priority,
                                                        record.Barcode, &record.RegistrationParameters,
                                                        record.QVDocumentID, record.Comment, record.TemplateName);
            document->CustomProperties = record.CustomProperties;
            document->AttachmentIDs = record.AttachmentIDs;
            document->LoadedAttachments = record.LoadedAttachments;
            for (CLoadedAttachment& attachment : document->LoadedAttachments)
                attachment.Owner = document.get();
            CDocument* added = document.get();
            batch->AppendChild(document.release());
            batch->RegisterItem(added);
        }
        batch->UpdateDocumentIndices();
    }
    OnItemAdded(batch);
    WriteLogRecord(Messages::Format(u"MSG_PY_LOG_CREATE_BATCH"_s, {name}), {}, true, false);
    Modified = true;
    if (m_callback)
        m_callback->OnBatchCountChanged();
    return batch;
}

int32_t CWorkspace::GetBatchCount() const
{
    int32_t count = 0;
    for (const CWorkspaceItem* child = First(); child; child = child->Next())
        ++count;
    return count;
}

void CWorkspace::SetActiveBatch(CBatch* batch)
{
    if (batch == m_activeBatch)
        return;
    CBatch* old = m_activeBatch;
    m_activeBatch = batch;
    if (old)
        OnItemSelectionChanged(old, true);
    if (m_callback)
        m_callback->OnActiveBatchChanged();
}

void CWorkspace::OnItemsAdded(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    for (CScriptWorkspace* object : m_scriptObjects) {
        for (CWorkspaceItem* item : items)
            object->OnItemAdded(item);
    }
    if (m_callback)
        m_callback->OnItemsAdded(items);
}

void CWorkspace::OnItemAdded(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    OnItemsAdded({item});
}

void CWorkspace::OnItemsModified(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty());
    CWorkspaceItemArray parents;
    CHashTable<CWorkspaceItem*> noted;
    CWorkspaceItemArray pages;
    if (items[0]->GetType() == ItemType::Batch) {
        for (CWorkspaceItem* item : items) {
            CBatch* batch = CheckedCast<CBatch>(item);
            if (batch->GetExportStage() == ExportStage::Complete)
                batch->SetExportStage(ExportStage::Before);
            // Every change of a batch must reach the file, not only those that reset its export.
            batch->Modified = true;
        }
    } else {
        for (CWorkspaceItem* item : items) {
            item->ClearExportedByTasks();
            CWorkspaceItem* parent = item->Parent();
            if (parent && parent->GetType() == ItemType::Document) {
                parent->ClearExportedByTasks();
                CheckedCast<CDocument>(parent)->SetRescanConfirmed(false);
                if (!noted.Has(parent)) {
                    noted.Add(parent);
                    parents.Add(parent);
                }
            } else if (item->GetType() == ItemType::Document) {
                for (CWorkspaceItem* page = item->First(); page; page = page->Next()) {
                    page->ClearExportedByTasks();
                    pages.Add(page);
                }
                CheckedCast<CDocument>(item)->SetRescanConfirmed(false);
            }
            item->Modified = true;
        }
    }
    for (CScriptWorkspace* object : m_scriptObjects) {
        for (CWorkspaceItem* item : items)
            object->OnItemModified(item);
    }
    if (!m_callback)
        return;
    m_callback->OnItemsChanged(items);
    if (!parents.IsEmpty())
        m_callback->OnItemsChanged(parents);
    if (!pages.IsEmpty())
        m_callback->OnItemsChanged(pages);
}

void CWorkspace::OnItemModified(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    OnItemsModified({item});
}
