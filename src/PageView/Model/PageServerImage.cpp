/*
 * Decides whether a page's image still has to come from the server, downloads it into the page's
 * raw file and lets the page open it. Fetch works through the IDownload interface; the
 * implementation here looks up address and login anew and opens a session for each page. A caller
 * checks IsPending first, as Fetch dereferences the page's batch without testing it.
 */
#include "PageView/Model/PageServerImage.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Server/ServerSession.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"

using namespace Qt::StringLiterals;

namespace
{
class CServerDownload : public PageServerImage::IDownload
{
public:
    bool Download(const CBatch& batch, const CPage& page, const CUnicodeString& localPath) override
    {
        try {
            CUnicodeString address = GetServerRootFromUrl(GetAppSettings().RescanTaskServer);
            // The log server's setting is read only when the task server's setting yields no root
            // address.
            if (address.isEmpty())
                address = GetServerRootFromUrl(CSetup<CUnicodeString>(u"Shell"_s, u"LogServer"_s, {}).Get());
            CUnicodeString login;
            CUnicodeString password;
            LoadServersAuth(login, password);
            CServerSession session(address, login, password);
            return DownloadPageImage(address, batch.QVProjectID, session.GetSessionId(), batch.QVBatchID, page.QVPageID,
                                     page.QVPageVersion, localPath, true);
        } catch (const CException&) {
            // The page is shown as it is.
            return false;
        }
    }
};
} // namespace

namespace PageServerImage
{
// An ID of -1 means the batch or page has none on the server. A modified page is excluded because
// the server's image would no longer match it.
bool IsPending(const CPage& page)
{
    const CBatch* batch = page.GetBatch();
    return batch && batch->QVBatchID != -1 && page.QVPageID != -1 && page.ModificationNumber == 0 &&
           page.IsImageMissing;
}

std::unique_ptr<IDownload> CreateDownload()
{
    return std::make_unique<CServerDownload>();
}

bool Fetch(CPage& page, IDownload& download)
{
    if (!download.Download(*page.GetBatch(), page, GetWorkspaceItemFilePath(page.RawId, PageFileRaw)))
        return false;
    // A finished download is not enough: the result is true only if the page can also supply an
    // image.
    return page.GetImage() != nullptr;
}
} // namespace PageServerImage
