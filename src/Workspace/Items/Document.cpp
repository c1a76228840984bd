/*
 * Holds a document's values, reads and writes them as XML and applies edits to them. The setters
 * for priority, barcode and name share one order: leave if nothing changes, refuse during an
 * export, record the undo event while the old value is still in place, assign, then report. The
 * name is also kept in the batch's name index, so reading, repairing or changing it here is passed
 * on to the batch. Much of this reaches the batch through the parent, so the document must already
 * stand in one.
 */
#include "Workspace/Items/Document.h"

#include "Platform/Objects/Messages.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Edits/DocumentEvents.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

CDocument::CDocument(int32_t itemId, const CUnicodeString& name, const CUnicodeString& nameSchema, int32_t priority,
                     const CUnicodeString& barcode, const CRegistrationParams* registrationParameters,
                     int32_t qvDocumentId, const CUnicodeString& comment, const CUnicodeString& templateName)
    : QVDocumentID(*this, qvDocumentId), Comment(*this, comment), TemplateName(*this, templateName), m_itemId(itemId),
      m_name(name), m_nameSchema(nameSchema), m_priority(priority), m_barcode(barcode)
{
    if (registrationParameters) {
        RegistrationParameters.Stored() = *registrationParameters;
        SubstituteRegParamMacros(RegistrationParameters.Stored());
    }
}

CDocument::~CDocument() = default;

void CDocument::SetSelected(bool selected)
{
    if (selected == m_selected)
        return;
    // The selection is part of the locally stored XML, so changing it counts as a modification,
    // though it has no undo event and is not refused during an export.
    m_selected = selected;
    Modified = true;
}

CUnicodeString CDocument::GetCaption() const
{
    if (QVDocumentID == -1)
        return m_name;
    return TemplateName->isEmpty() ? Messages::Text(u"MSG_PY_UNKNOWN_DOCUMENT_TEMPLATE"_s) : TemplateName.Get();
}

CBatch* CDocument::GetBatch() const
{
    PY_ASSERT(Parent() && Parent()->GetType() == ItemType::Batch);
    return static_cast<CBatch*>(Parent());
}

CWorkspaceItemKey CDocument::GetItemKey() const
{
    return {GetBatch()->GetId(), m_itemId, -1};
}

CWorkspaceItem* CDocument::CreateChild(int32_t kind)
{
    if (kind != ItemType::Page)
        GenerateCheck(u"ERR_PY_WORKSPACE_CORRUPTED"_s);
    return new CPage(GetWorkspace().AllocatePageItemID(), -1, 0, -1, 0, CPageSourceInfo(), -1, -1);
}

bool CDocument::Serialize(CXmlElement element, bool reading, bool forExport)
{
    const bool local = !forExport;
    // When reading, a value held now says nothing about what the element contains, so the
    // condition is ignored. When writing, defaults are left out: a document of normal priority
    // gets no Priority entry.
    const auto due = [reading](bool condition) { return reading || condition; };

    const CUnicodeString oldName = m_name;
    XmlSerializeString(element, reading, m_name, "Name");
    // The document may already be registered under the name it was created with; the index must
    // exchange that for the one just read.
    if (reading)
        GetBatch()->OnDocumentRenamed(this, oldName);
    if (local && due(!m_nameSchema.isEmpty()))
        XmlSerializeString(element, reading, m_nameSchema, "NameSchema");
    if (due(m_priority != ItemPriority::Normal))
        SerializeEnumValue(element, reading, m_priority, "Priority", PriorityNames);
    if (due(!m_barcode.isEmpty()))
        XmlSerializeString(element, reading, m_barcode, "Barcode");
    if (due(QVDocumentID != -1))
        XmlSerializeId(element, reading, QVDocumentID.Stored(), "QVDocumentID");
    // Written only when both the batch and the document are bound to the server and the operator
    // has confirmed; otherwise the mark is omitted.
    if (local && due(GetBatch()->QVTaskID != -1 && QVDocumentID != -1 && m_rescanConfirmed))
        SerializeBoolAttribute(element, reading, m_rescanConfirmed, "RescanConfirmed");
    if (local && due(m_selected))
        SerializeSelectedMark(element, reading, m_selected);
    if (local && due(!Comment->isEmpty()))
        XmlSerializeString(element, reading, Comment.Stored(), "Comment");
    if (local && due(!TemplateName->isEmpty()))
        XmlSerializeString(element, reading, TemplateName.Stored(), "TemplateName");
    SerializeRegistrationParams(RegistrationParameters.Stored(), element, reading, forExport, false);
    if (local && due(!m_exportedByTasks.IsEmpty())) {
        // The set travels as a single string and is parsed back only when reading and when the
        // call reports success.
        CUnicodeString text = IndexSetToString(m_exportedByTasks);
        if (SerializeStringAttribute(element, reading, text, "ExportedByTasks") && reading)
            IndexSetFromString(text, m_exportedByTasks);
    }

    CWorkspaceItem::Serialize(element, reading, forExport);

    if (reading) {
        CUnicodeString message;
        // The repair waits until here because the new name is made from the barcode and name
        // schema read above. The document is placed after its previous sibling, or after the batch
        // itself when it is the first child.
        if (m_name.isEmpty() || !CWorkspace::CheckItemName(m_name, false, message)) {
            CBatch* batch = GetBatch();
            CWorkspaceItem* position = Prev() ? Prev() : batch;
            const CUnicodeString badName = m_name;
            m_name = batch->MakeDocumentName(position, m_barcode, m_nameSchema, {}, nullptr);
            // The rejected name entered the index when it was read, so it has to be exchanged a
            // second time.
            batch->OnDocumentRenamed(this, badName);
            Modified = true;
        }
    }
    return true;
}

void CDocument::SetPriority(int32_t priority)
{
    if (priority == m_priority)
        return;
    GetBatch()->CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    workspace.UndoStack.AddEvent(new CDocumentChangePriorityEvent(this));
    m_priority = priority;
    workspace.OnItemModified(this);
}

void CDocument::SetBarcode(const CUnicodeString& barcode)
{
    if (barcode == m_barcode)
        return;
    GetBatch()->CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    workspace.UndoStack.AddEvent(new CDocumentChangeBarcodeEvent(this));
    m_barcode = barcode;
    workspace.OnItemModified(this);
}

void CDocument::SetName(const CUnicodeString& name, const CUnicodeString& nameSchema)
{
    // Only the name is compared, so a call that differs in the schema alone changes nothing.
    if (name == m_name)
        return;
    if (QVDocumentID != -1)
        GenerateCheck(u"ERR_PY_RENAME_QV_ITEM"_s);
    GetBatch()->CheckNotExporting();
    CWorkspace& workspace = GetWorkspace();
    workspace.UndoStack.AddEvent(new CDocumentRenameEvent(this));
    const CUnicodeString oldName = m_name;
    m_name = name;
    m_nameSchema = nameSchema;
    // Must follow the assignment: the batch takes the new name from the document and gets only the
    // old one as an argument.
    GetBatch()->OnDocumentRenamed(this, oldName);
    workspace.OnItemModified(this);
}

void CDocument::SetRescanConfirmed(bool confirmed)
{
    if (confirmed == m_rescanConfirmed)
        return;
    m_rescanConfirmed = confirmed;
    Modified = true;
    CWorkspace& workspace = GetWorkspace();
    workspace.OnItemSelectionChanged(this, false);
    // The batch is reported too, since its answer in HasUnconfirmedServerDocuments can change with
    // this mark.
    workspace.OnItemSelectionChanged(GetBatch(), false);
}

bool CDocument::UpdateIndexInBatch(const CDocument* previous)
{
    // Relies on the previous document being numbered already, so updates must run front to back:
    // after number 2 comes 3. A new document holds -1, so its first numbering counts as a change.
    const int32_t index = previous ? previous->m_indexInBatch + 1 : 0;
    if (index == m_indexInBatch)
        return false;
    // The number is not part of the XML and is worked out from the order, so the document is not
    // marked modified.
    m_indexInBatch = index;
    return true;
}
