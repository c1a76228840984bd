#pragma once

#include "Workspace/Scripts/ScriptItemInfo.h"

class CDocument;

// What scripts see of a document besides what every item has: its priority (-2 to 2), its barcode and its
// registration properties. Priority and barcode change through the document's own setters, with undo.
class CScriptDocumentInfo : public CScriptItemInfo
{
public:
    explicit CScriptDocumentInfo(CDocument* document);

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CDocument& Document() const;

    CDocument* m_document;
};
