#pragma once

#include "Shared/ScriptingSupport/DispatchImpl.h"
#include "Workspace/ScriptRegistrationProperties.h"

class CDocument;

// What scripts see of a document besides what every item has: its priority (-2 to 2), its barcode and its
// registration properties. Priority and barcode change through the document's own setters, with undo.
class CScriptDocumentInfo : public CDispatchImpl
{
public:
    explicit CScriptDocumentInfo(CDocument* document);
    ~CScriptDocumentInfo() override;

    void OnItemModified();
    void MarkDeleted();
    void MarkAlive();

protected:
    const CMemberTable& Members() const override;

private:
    CDocument& Document() const;

    CDocument* m_document;
    CPtr<CScriptRegistrationProperties> m_registrationProperties;
    bool m_deleted = false;
};
