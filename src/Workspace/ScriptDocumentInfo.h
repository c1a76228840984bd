#pragma once

#include "Workspace/ScriptItemInfo.h"

class CDocument;

// What scripts see of a document besides what every item has: its priority (-2 to 2), its barcode and its
// registration properties. Priority and barcode change through the document's own setters, with undo.
class CScriptDocumentInfo : public CScriptItemInfo
{
public:
    explicit CScriptDocumentInfo(CDocument* document);

protected:
    const CMemberTable& Members() const override;

private:
    CDocument& Document() const;

    CDocument* m_document;
};
