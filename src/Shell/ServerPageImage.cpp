/*
 * Fetches the full image of a page that so far has only a server thumbnail. NeedsServerPageImage
 * must hold before LoadServerPageImage is called, which logs in, writes the raw file and then
 * loads the image from the page.
 */
#include "Shell/ServerPageImage.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

// Both the batch and the page need a server ID, and a page with a nonzero ModificationNumber does
// not qualify.
bool NeedsServerPageImage(const CPage& page)
{
    const CBatch* batch = page.GetBatch();
    return batch && batch->QVBatchID != -1 && page.QVPageID != -1 && page.ModificationNumber == 0 &&
           page.HasServerThumbnail;
}

CUnicodeString GetPageImageServer()
{
    // Without application settings, or with no usable rescan server in them, the server from the
    // log setting is used.
    const CUnicodeString rescanServer =
        HasAppSettings() ? GetServerRootFromUrl(GetAppSettings().RescanTaskServer) : CUnicodeString();
    if (!rescanServer.isEmpty())
        return rescanServer;
    return GetServerRootFromUrl(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get());
}

bool LoadServerPageImage(CPage& page)
{
    // RawId must be set because the downloaded file's path is built from it.
    PY_ASSERT(NeedsServerPageImage(page) && page.RawId != -1);
    const CBatch& batch = *page.GetBatch();
    const CUnicodeString address = GetPageImageServer();
    CUnicodeString login;
    CUnicodeString password;
    LoadServersAuth(login, password);
    CServerSession session(address, login, password);
    if (!DownloadPageImage(address, batch.QVProjectID, session.GetSessionId(), batch.QVBatchID, page.QVPageID,
                           page.QVPageVersion, GetWorkspaceItemFilePath(page.RawId, PageFileRaw), true))
        return false;
    // A page whose image still does not load keeps its thumbnail.
    page.HasServerThumbnail = false;
    if (!page.GetImage())
        return false;
    // Sent only once the image has loaded; both failure paths return false without a notification.
    page.GetWorkspace().NotifyItemChanged(&page);
    return true;
}
