#pragma once

#include "Services/Options/RegistrationParam.h"
#include "Workspace/Edits/UndoEvent.h"
#include "Workspace/Items/WorkspaceItemKey.h"

class CDocument;
class CWorkspace;

// The undo events of a document's own fields: each keeps the value before the change and puts it back
// through the document's setter, which records the event that redo replays.
class CDocumentEvent : public CUndoEvent
{
protected:
    explicit CDocumentEvent(CDocument* document);
    // The document, found again by its key.
    CDocument* FindDocument() const;

    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
};

class CDocumentChangeRegParamsEvent : public CDocumentEvent
{
public:
    explicit CDocumentChangeRegParamsEvent(CDocument* document);
    void Undo() override;

private:
    CRegistrationParams m_registrationParameters;
};

class CDocumentChangePriorityEvent : public CDocumentEvent
{
public:
    explicit CDocumentChangePriorityEvent(CDocument* document);
    void Undo() override;

private:
    int32_t m_priority;
};

class CDocumentChangeBarcodeEvent : public CDocumentEvent
{
public:
    explicit CDocumentChangeBarcodeEvent(CDocument* document);
    void Undo() override;

private:
    CUnicodeString m_barcode;
};

class CDocumentRenameEvent : public CDocumentEvent
{
public:
    explicit CDocumentRenameEvent(CDocument* document);
    void Undo() override;

private:
    CUnicodeString m_name;
    CUnicodeString m_nameSchema;
};
