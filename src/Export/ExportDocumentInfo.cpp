/*
 * Serves the priority, barcode and registration parameters of one document to an export script.
 * The first two are read from the document through an accessor that checks the context on each
 * call; the parameters come from one object made at construction.
 */
#include "Export/ExportDocumentInfo.h"

#include "Export/ExportRegistrationProperties.h"
#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/Document.h"

using namespace Qt::StringLiterals;

CExportDocumentInfo::CExportDocumentInfo(const TExportScriptContext& context, const CDocument* document)
    : m_context(context), m_document(document)
{
    PY_ASSERT(document);
    // Gets the address of the document's own parameters, so the document must outlive their use by
    // the script.
    m_registrationProperties =
        MakeObject<CExportRegistrationProperties>(context, &document->RegistrationParameters.Get());
}

CExportDocumentInfo::~CExportDocumentInfo() = default;

const CDocument& CExportDocumentInfo::Document() const
{
    // The document is held by a plain pointer, so it may be touched only while the context is
    // attached.
    m_context->CheckAttached();
    return *m_document;
}

int32_t CExportDocumentInfo::GetPriority() const
{
    // The same shift as for the batch: a stored 2 is normal and gives 0.
    return Document().GetPriority() - 2;
}

CUnicodeString CExportDocumentInfo::GetBarcode() const
{
    return Document().GetBarcode();
}

CPtr<CExportRegistrationProperties> CExportDocumentInfo::GetRegistrationProperties() const
{
    m_context->CheckAttached();
    // The same object is returned on each call.
    return m_registrationProperties;
}

const CMemberTable& CExportDocumentInfo::MemberTable()
{
    using Self = CExportDocumentInfo;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Priority"_s, 0x60020000, [](Self& self) { return CVariant(self.GetPriority()); })
            .Get(u"Barcode"_s, 0x60020001, [](Self& self) { return CVariant(self.GetBarcode()); })
            .Get(u"RegistrationProperties"_s, 0x60020002,
                 [](Self& self) { return CVariant(self.GetRegistrationProperties()); })
            .Table();
    return table;
}
