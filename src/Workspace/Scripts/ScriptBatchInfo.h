#pragma once

#include "Workspace/Scripts/ScriptItemInfo.h"

class CBatch;
class CWorkspaceScriptObject;

// What scripts see of a batch besides what every item has: its priority (-2 to 2), page count,
// registration properties and the result and error of its export. During the export events the run's
// own result path and error stand for those of the event's batch, and the exporting event may set the
// result path.
class CScriptBatchInfo : public CScriptItemInfo
{
public:
    CScriptBatchInfo(CBatch* batch, CWorkspaceScriptObject* run);

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CBatch& Batch() const;
    CUnicodeString GetResultPath() const;
    void SetResultPath(const CUnicodeString& path);
    CUnicodeString GetExportError() const;

    CBatch* m_batch;
    CWorkspaceScriptObject* m_run;
};
