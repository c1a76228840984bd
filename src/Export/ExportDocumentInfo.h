#pragma once

#include "Export/ExportScriptContext.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

class CDocument;
class CExportRegistrationProperties;

// The details of an exported document: priority, barcode and registration parameters, read from the
// document on each call.
class CExportDocumentInfo : public CDispatchImpl
{
public:
    CExportDocumentInfo(const TExportScriptContext& context, const CDocument* document);
    ~CExportDocumentInfo() override;

    // -2 (lowest) to 2 (highest), 0 for normal.
    int32_t GetPriority() const;
    CUnicodeString GetBarcode() const;
    CPtr<CExportRegistrationProperties> GetRegistrationProperties() const;

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    const CDocument& Document() const;

    TExportScriptContext m_context;
    const CDocument* m_document;
    CPtr<CExportRegistrationProperties> m_registrationProperties;
};
