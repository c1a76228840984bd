#include "Workspace/WorkspaceScriptObject.h"

#include "Platform/Objects/Exceptions.h"
#include "Shared/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Shared/ScriptingSupport/ScriptPageRect.h"
#include "Workspace/EventScriptRunner.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
bool ItemsSuitEvent(int32_t event, int32_t count)
{
    switch (event) {
    case ScriptEvent::OnStationStarted:
    case ScriptEvent::OnStationClosing:
        return count == 0;
    case ScriptEvent::OnPageAdded:
    case ScriptEvent::OnBatchCreated:
    case ScriptEvent::OnBatchExporting:
    case ScriptEvent::OnBatchExported:
        return count == 1;
    case ScriptEvent::OnDocumentCreated:
    case ScriptEvent::OnBatchItemDeleting:
    case ScriptEvent::OnPageTransforming:
    case ScriptEvent::OnPageTransformed:
        return count >= 1;
    default:
        return true;
    }
}

bool IsExportEvent(int32_t event)
{
    return event == ScriptEvent::OnBatchExporting || event == ScriptEvent::OnBatchExported;
}

bool IsAtOrBelow(const CWorkspaceItem* item, const CWorkspaceItem* top)
{
    for (; item; item = item->Parent()) {
        if (item == top)
            return true;
    }
    return false;
}
} // namespace

CWorkspaceScriptObject::CWorkspaceScriptObject(CWorkspace& workspace, int32_t event, const CUnicodeString& info,
                                               const CWorkspaceItemArray& items, const CPtr<IObject>& exportRecord,
                                               const CUnicodeString& exportText)
    : m_workspace(workspace), m_event(event), m_info(info), m_items(items), m_exportRecord(exportRecord),
      m_exportText(exportText), m_result(MakeObject<CScriptResult>()), m_closing(workspace.IsClosing())
{
    PY_ASSERT(event >= 0 && event <= ScriptEvent::OnBatchExported);
    PY_ASSERT(ItemsSuitEvent(event, items.GetSize()));
    PY_ASSERT((exportRecord != nullptr) == IsExportEvent(event));
    PY_ASSERT(exportText.isEmpty() || IsExportEvent(event));
    for (const CWorkspaceItem* item : items)
        PY_ASSERT(item);
    m_workspace.RegisterScriptObject(this);
}

CWorkspaceScriptObject::~CWorkspaceScriptObject()
{
    m_workspace.UnregisterScriptObject(this);
}

void CWorkspaceScriptObject::OnItemRemoving(CWorkspaceItem* item)
{
    PY_ASSERT(item);
}

void CWorkspaceScriptObject::OnItemDeleted(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    // Items that are only moved stay; those about to be destroyed leave the list with everything below them.
    for (int32_t i = m_items.GetSize() - 1; i >= 0; --i) {
        if (IsAtOrBelow(m_items[i], item))
            m_items.DeleteAt(i);
    }
}

void CWorkspaceScriptObject::OnItemAdded(CWorkspaceItem* item)
{
    PY_ASSERT(item);
}

void CWorkspaceScriptObject::OnItemModified(CWorkspaceItem* item)
{
    PY_ASSERT(item);
}

void CWorkspaceScriptObject::OnClosing()
{
    m_closing = true;
}

const CMemberTable& CWorkspaceScriptObject::Members() const
{
    static const CMemberTable table =
        CMembers<CWorkspaceScriptObject>()
            .Get(u"ScriptEnvInfo"_s, 0x60020000, [](CWorkspaceScriptObject& self) { return CVariant(self.m_info); })
            .Get(u"Result"_s, 0x60020001, [](CWorkspaceScriptObject& self) { return CVariant(self.m_result); })
            .Method(u"NewPageRect"_s, 0x6002001e, {},
                    [](CWorkspaceScriptObject&, std::span<const CVariant>) {
                        return CVariant(MakeObject<CScriptPageRect>());
                    })
            .Method(u"NewImageSavingOptions"_s, 0x6002001f, {},
                    [](CWorkspaceScriptObject&, std::span<const CVariant>) {
                        return CVariant(MakeObject<CScriptImageSavingOptions>());
                    })
            .Table();
    return table;
}
