#pragma once

#include "Platform/Objects/HashTable.h"
#include "Services/Options/RegistrationParam.h"
#include "Workspace/Items/WorkspaceItem.h"

// A run of pages of a batch that belong together, with its name, priority, barcode, registration values
// and its binding to a document of the data-capture server. Its parent is always a batch.
class CDocument : public CWorkspaceItem
{
public:
    // The registration parameters are copied (none when null) and their macros filled.
    CDocument(int32_t itemId, const CUnicodeString& name, const CUnicodeString& nameSchema, int32_t priority,
              const CUnicodeString& barcode, const CRegistrationParams* registrationParameters, int32_t qvDocumentId,
              const CUnicodeString& comment, const CUnicodeString& templateName);
    ~CDocument() override;

    int32_t GetType() const override { return ItemType::Document; }
    CUnicodeString GetName() const override { return m_name; }
    // A server-bound document shows its server template's name.
    CUnicodeString GetCaption() const override;
    CBatch* GetBatch() const override;
    bool Serialize(CXmlElement element, bool reading, bool forExport) override;
    CWorkspaceItem* CreateChild(int32_t kind) override;
    bool IsSelected() const override { return m_selected; }
    void SetSelected(bool selected) override;
    bool IsExportedByTask(int32_t taskId) const override { return m_exportedByTasks.Has(taskId); }
    void SetExportedByTask(int32_t taskId, bool exported) override { SetTaskMark(m_exportedByTasks, taskId, exported); }
    void ClearExportedByTasks() override { ClearTaskMarks(m_exportedByTasks); }
    int32_t GetClipboardMark() const override { return m_clipboardMark; }
    void SetClipboardMark(int32_t mark) override { m_clipboardMark = mark; }
    int32_t GetId() const override { return m_itemId; }
    CWorkspaceItemKey GetItemKey() const override;

    CUnicodeString GetNameSchema() const { return m_nameSchema; }
    int32_t GetPriority() const { return m_priority; }
    const CUnicodeString& GetBarcode() const { return m_barcode; }
    int32_t GetIndexInBatch() const { return m_indexInBatch; }
    bool IsRescanConfirmed() const { return m_rescanConfirmed; }
    const CHashTable<int32_t>& GetExportedByTasks() const { return m_exportedByTasks; }

    // The setters record their undo event and report the change. They are refused while the batch is
    // being exported ("ERR_PY_MODIFY_EXPORTING_BATCH"); renaming is also refused for a server-bound
    // document ("ERR_PY_RENAME_QV_ITEM"). SetName does not check the name: its callers do.
    void SetPriority(int32_t priority);
    void SetBarcode(const CUnicodeString& barcode);
    void SetName(const CUnicodeString& name, const CUnicodeString& nameSchema);
    // No undo and no stage check.
    void SetRescanConfirmed(bool confirmed);
    // Numbers the document after the document before it in the batch (null for the first); true when the
    // number changed.
    bool UpdateIndexInBatch(const CDocument* previous);

    CItemValue<CRegistrationParams, CDocument> RegistrationParameters{*this};
    // -1 for a document of the workstation's own.
    CItemValue<int32_t, CDocument> QVDocumentID;
    CItemValue<CUnicodeString, CDocument> Comment;
    // The server's document template of a server-bound document.
    CItemValue<CUnicodeString, CDocument> TemplateName;

private:
    int32_t m_itemId;
    CUnicodeString m_name;
    CUnicodeString m_nameSchema;
    int32_t m_priority;
    CUnicodeString m_barcode;
    int32_t m_indexInBatch = -1;
    bool m_selected = false;
    int32_t m_clipboardMark = ClipboardMark::None;
    CHashTable<int32_t> m_exportedByTasks;
    bool m_rescanConfirmed = false;
};
