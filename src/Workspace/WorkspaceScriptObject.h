#pragma once

#include "Shared/ScriptingSupport/DispatchImpl.h"
#include "Shared/ScriptingSupport/ScriptResult.h"
#include "Workspace/ScriptWorkspace.h"
#include "Workspace/WorkspaceItem.h"

// The workspace object that one script run receives: the event that raised the run (0 outside events),
// its information text, the items concerned and, for the export events, the export record and text. The
// script reports how it ended in Result. While the object lives it is registered with the workspace, so
// that items deleted from the tree leave its item list too. Scripts see it as their `this`.
class CWorkspaceScriptObject : public CDispatchImpl, public CScriptWorkspace
{
public:
    // The items must suit the event: none for the station events, exactly one for a page added, a batch
    // created and the export events, at least one for documents created, items deleting and the page
    // transformations, any number otherwise. The export record comes exactly with the export events, and
    // only they may carry an export text. A broken rule is an internal error.
    CWorkspaceScriptObject(CWorkspace& workspace, int32_t event, const CUnicodeString& info,
                           const CWorkspaceItemArray& items, const CPtr<IObject>& exportRecord,
                           const CUnicodeString& exportText);
    ~CWorkspaceScriptObject() override;
    CWorkspaceScriptObject(const CWorkspaceScriptObject&) = delete;
    CWorkspaceScriptObject& operator=(const CWorkspaceScriptObject&) = delete;

    CWorkspace& GetWorkspace() const { return m_workspace; }
    int32_t GetEvent() const { return m_event; }
    const CUnicodeString& GetScriptEnvInfo() const { return m_info; }
    const CWorkspaceItemArray& GetScriptItems() const { return m_items; }
    const CPtr<IObject>& GetExportRecord() const { return m_exportRecord; }
    const CUnicodeString& GetExportText() const { return m_exportText; }
    const CPtr<CScriptResult>& GetResult() const { return m_result; }
    bool IsClosing() const { return m_closing; }

    void OnItemRemoving(CWorkspaceItem* item) override;
    void OnItemDeleted(CWorkspaceItem* item) override;
    void OnItemAdded(CWorkspaceItem* item) override;
    void OnItemModified(CWorkspaceItem* item) override;
    void OnClosing() override;

protected:
    const CMemberTable& Members() const override;

private:
    CWorkspace& m_workspace;
    int32_t m_event;
    CUnicodeString m_info;
    CWorkspaceItemArray m_items;
    CPtr<IObject> m_exportRecord;
    CUnicodeString m_exportText;
    CPtr<CScriptResult> m_result;
    bool m_closing;
};
