/*
 * Restores single fields of a document: registration values, priority, barcode, or name with
 * schema. The shared base class stores the workspace and the document's key, and each derived
 * class adds the old value, copied at construction, so an event must be created before its change.
 * Undo looks the document up, writes the value and selects the document.
 */
#include "Workspace/Edits/DocumentEvents.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Workspace.h"

namespace
{
// The base class is constructed first, so this check also protects the derived initializers that
// read from the document.
CWorkspace& WorkspaceOf(CDocument* document)
{
    PY_ASSERT(document);
    return document->GetWorkspace();
}
} // namespace

CDocumentEvent::CDocumentEvent(CDocument* document) : m_workspace(WorkspaceOf(document)), m_key(document->GetItemKey())
{
}

CDocument* CDocumentEvent::FindDocument() const
{
    CWorkspaceItem* item = m_workspace.FindItem(m_key);
    PY_ASSERT(item && item->GetType() == ItemType::Document);
    return CheckedCast<CDocument>(item);
}

CDocumentChangeRegParamsEvent::CDocumentChangeRegParamsEvent(CDocument* document)
    : CDocumentEvent(document), m_registrationParameters(document->RegistrationParameters)
{
}

void CDocumentChangeRegParamsEvent::Undo()
{
    CDocument* document = FindDocument();
    // Registration values are assigned directly rather than through a setter, so the opposite
    // event is added here. It has to come before the assignment, while the document still holds
    // the values that redo needs.
    m_workspace.UndoStack.AddEvent(new CDocumentChangeRegParamsEvent(document));
    document->RegistrationParameters = m_registrationParameters;
    m_workspace.OnItemModified(document);
    m_workspace.SelectItem(document, false, false);
}

CDocumentChangePriorityEvent::CDocumentChangePriorityEvent(CDocument* document)
    : CDocumentEvent(document), m_priority(document->GetPriority())
{
}

void CDocumentChangePriorityEvent::Undo()
{
    CDocument* document = FindDocument();
    document->SetPriority(m_priority);
    m_workspace.SelectItem(document, false, false);
}

CDocumentChangeBarcodeEvent::CDocumentChangeBarcodeEvent(CDocument* document)
    : CDocumentEvent(document), m_barcode(document->GetBarcode())
{
}

void CDocumentChangeBarcodeEvent::Undo()
{
    CDocument* document = FindDocument();
    document->SetBarcode(m_barcode);
    m_workspace.SelectItem(document, false, false);
}

CDocumentRenameEvent::CDocumentRenameEvent(CDocument* document)
    : CDocumentEvent(document), m_name(document->GetName()), m_nameSchema(document->GetNameSchema())
{
}

void CDocumentRenameEvent::Undo()
{
    CDocument* document = FindDocument();
    document->SetName(m_name, m_nameSchema);
    m_workspace.SelectItem(document, false, false);
}
