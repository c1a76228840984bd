/*
 * Gives scripts access to a document's priority, barcode and registration properties. Member calls
 * reach the document through Document(), which checks the deleted flag first. The registration
 * properties are one object made in the constructor, and deletion, revival and modification are
 * passed on to it so that both stay in step.
 */
#include "Workspace/ScriptDocumentInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Document.h"
#include "Workspace/ScriptArguments.h"

using namespace Qt::StringLiterals;

CScriptDocumentInfo::CScriptDocumentInfo(CDocument* document)
    : m_document(document), m_registrationProperties(MakeObject<CScriptRegistrationProperties>(document))
{
}

CScriptDocumentInfo::~CScriptDocumentInfo()
{
    // A script may still hold this object after its owner is gone, so it is told that the document
    // is no longer available.
    m_registrationProperties->MarkDeleted();
}

void CScriptDocumentInfo::OnItemModified()
{
    m_registrationProperties->Resync();
}

void CScriptDocumentInfo::MarkDeleted()
{
    m_deleted = true;
    m_registrationProperties->MarkDeleted();
}

void CScriptDocumentInfo::MarkAlive()
{
    m_deleted = false;
    m_registrationProperties->MarkAlive();
}

CDocument& CScriptDocumentInfo::Document() const
{
    CheckNotDeleted(m_deleted);
    return *m_document;
}

const CMemberTable& CScriptDocumentInfo::Members() const
{
    using Self = CScriptDocumentInfo;
    // Built on the first call and shared by all instances, which is why the handlers take self as
    // an argument and capture nothing.
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Priority"_s, 0x60020000, [](Self& self) { return CVariant(ScriptPriority(self.Document().GetPriority())); })
            .Put(u"Priority"_s, 0x60020000, VarType::I4,
                 [](Self& self, const CVariant& v) {
                     CDocument& document = self.Document();
                     // StoredPriority converts the script's value for storage, as ScriptPriority
                     // converts the stored one for the getter.
                     document.SetPriority(StoredPriority(int32_t(v.IntValue())));
                 })
            .Get(u"Barcode"_s, 0x60020002, [](Self& self) { return CVariant(self.Document().GetBarcode()); })
            .Put(u"Barcode"_s, 0x60020002, VarType::String,
                 [](Self& self, const CVariant& v) { self.Document().SetBarcode(v.StringValue()); })
            .Get(u"RegistrationProperties"_s, 0x60020004,
                 [](Self& self) {
                     // Called just for its deleted check; the returned document is not needed.
                     self.Document();
                     return CVariant(self.m_registrationProperties);
                 })
            .Table();
    return table;
}
