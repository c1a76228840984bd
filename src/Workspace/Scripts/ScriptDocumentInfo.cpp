/*
 * Gives scripts the priority, barcode and registration properties of one document. It keeps no
 * copies of priority and barcode: each read and write goes to the document after the deleted test,
 * so changes made elsewhere show at once.
 */
#include "Workspace/Scripts/ScriptDocumentInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Scripts/ScriptArguments.h"

using namespace Qt::StringLiterals;

CScriptDocumentInfo::CScriptDocumentInfo(CDocument* document) : CScriptItemInfo(document), m_document(document)
{
}

CDocument& CScriptDocumentInfo::Document() const
{
    // Tested on each access and not once, because the mark can be set and cleared again while a
    // script holds this object.
    CheckAlive();
    return *m_document;
}

const CMemberTable& CScriptDocumentInfo::MemberTable()
{
    using Self = CScriptDocumentInfo;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Priority"_s, 0x60020000,
                 [](Self& self) { return CVariant(ScriptPriority(self.Document().GetPriority())); })
            .Put(u"Priority"_s, 0x60020000, VarType::I4,
                 [](Self& self, const CVariant& v) {
                     // Fetched first, so a deleted document is reported ahead of a bad priority; 1
                     // is then stored as 3.
                     CDocument& document = self.Document();
                     document.SetPriority(StoredPriority(int32_t(v.IntValue())));
                 })
            .Get(u"Barcode"_s, 0x60020002, [](Self& self) { return CVariant(self.Document().GetBarcode()); })
            .Put(u"Barcode"_s, 0x60020002, VarType::String,
                 [](Self& self, const CVariant& v) { self.Document().SetBarcode(v.StringValue()); })
            .Get(u"RegistrationProperties"_s, 0x60020004, [](Self& self) { return self.RegistrationProperties(); })
            .Table();
    return table;
}
