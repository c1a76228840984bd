#pragma once

#include "Export/ExportScriptContext.h"
#include "Services/ScriptingSupport/DispatchImpl.h"

class CBatch;
class CBatchExporter;
class CExportAttachments;
class CExportBatchItems;
class CExportRegistrationProperties;
class CScriptBatchType;
class CScriptExportOptions;
class CScriptProperties;
class CScriptResult;

// The batch that an export script exports: the root of the objects it walks, with the progress report,
// the cancel check and the result it leaves for the exporter. The whole tree of items is made at once;
// names, priorities, properties and attachments are read from the batch on each call. The exporter calls
// Detach when the script has ended.
class CExportBatch : public CDispatchImpl
{
public:
    // environmentInfo: the export task identifier in decimal. The options, the set of exported item numbers
    // and the result path belong to the exporter; changes of the marks and the path go straight into them.
    CExportBatch(CBatch* batch, const CScriptExportOptions* options, CBatchExporter* exporter,
                 const CUnicodeString& environmentInfo, CHashTable<int32_t>* exportedItems, CUnicodeString* resultPath);
    ~CExportBatch() override;

    const CPtr<CScriptResult>& GetResult() const { return m_result; }
    const CPtr<CExportBatchItems>& GetChildren() const { return m_children; }
    const CUnicodeString& GetSourceId() const { return m_sourceId; }
    // The batch's priority from -2 (lowest) to 2 (highest).
    int32_t GetPriority() const;
    int32_t CalcExportedPageCount() const;
    void NotifyProcessingProgress(int32_t itemsProcessed, int32_t itemsRemained) const;
    // Lets the user interface run; raises the user's cancel when the export was cancelled.
    void CheckCanceled() const;

    void Detach();

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    TExportScriptContext m_context;
    CPtr<CScriptBatchType> m_type;
    CPtr<CExportBatchItems> m_children;
    CPtr<CExportRegistrationProperties> m_registrationProperties;
    CPtr<CScriptProperties> m_scriptProperties;
    CPtr<CExportAttachments> m_attachments;
    CUnicodeString m_sourceId;
    CUnicodeString m_environmentInfo;
    CPtr<CScriptResult> m_result;
};
