/*
 * Exports a batch to an FTP server over one connection that foreground steps and background
 * uploads share. Begin picks or reopens the batch folder, Prepare makes the image writer and the
 * item names, then BeginItem, ExportPage and EndItem run for one item after another, and Finish
 * sends the description and the attachments. A single-file item is queued by EndItem and settled
 * by CompleteTransit, while the pages of a document folder go up inside ExportPage. Foreground
 * steps that may meet a running upload reach the connection through Connection(), which waits for
 * the queue first. AbandonItem, WithdrawEmptyResult and Reset clear up after a failed attempt.
 */
#include "Export/FTPDestinationSender.h"

#include "Export/BatchDescription.h"
#include "Export/ExportNames.h"
#include "Export/NetException.h"
#include "Platform/Net/InternetException.h"
#include "Platform/Net/UrlComponents.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/TempFile.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// Runs network steps, raising their failures as network failures of the destination.
template <class Step>
auto NetStep(Step&& step)
{
    try {
        return step();
    } catch (const Internet::CInternetException& failure) {
        // Only CInternetException is converted, keeping its message; anything else the step throws
        // passes through unchanged.
        throw CFTPNetException(failure.GetMessage());
    }
}

// Names become remote names only when they name one entry and cannot end an FTP command.
void CheckRemoteName(const CUnicodeString& name)
{
    if (name.contains(u'\r') || name.contains(u'\n'))
        GenerateCheck(u"ERR_PY_EXPORT_NAME_INVALID"_s, name);
    CheckExportName(name);
}

// The limits of the settings; a value that is not a positive number keeps the default.
Internet::CFtpLimits ReadFtpLimits()
{
    Internet::CFtpLimits limits;
    const auto read = [](const CUnicodeString& name, long& value) {
        // The built-in limit doubles as the default of the setting, so a missing entry reads back
        // as the value already in place. A stored 0 or -5 fails the test below and leaves the
        // limit as it was.
        const int32_t stored = CSetup<int32_t>(u"Export/FTP"_s, name, int32_t(value)).Get();
        if (stored > 0)
            value = stored;
    };
    read(u"ConnectTimeout"_s, limits.ConnectSeconds);
    read(u"ReplyTimeout"_s, limits.ReplySeconds);
    read(u"LowSpeedLimit"_s, limits.LowSpeedBytes);
    read(u"LowSpeedTime"_s, limits.LowSpeedSeconds);
    return limits;
}

// Puts exactly one slash between the parts when the folder ends in at most one: "/in" and "Batch"
// give "/in/Batch", and the root "/" gives "/Batch" rather than "//Batch".
CUnicodeString JoinRemote(const CUnicodeString& folder, const CUnicodeString& name)
{
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name;
}
} // namespace

CFTPDestinationSender::CFTPDestinationSender(CBatch* batch, const CFTPExportOptions* options)
    : m_batch(batch), m_options(options), m_currentKind(ItemType::Batch)
{
    PY_ASSERT(batch && options);
    m_extension = GetImageFormatExtension(options->ImageSavingOptions.Format);
    // Parsing the address is inside the step too, so a malformed address that raises
    // CInternetException reaches the caller as the same kind of failure as a refused connection.
    NetStep([&] {
        Internet::CUrlComponents url;
        url.Parse(options->URL);
        // A user name or password written into the address is not used.
        const bool authorized = options->LoginType == FtpLoginType::Authorized;
        // The limits have to be set before Open so that they already apply to connecting.
        m_connection.SetLimits(ReadFtpLimits());
        m_connection.Open(url.HostName, url.Port, url.UrlPath, authorized ? options->Login : CUnicodeString(),
                          authorized ? options->Password : CUnicodeString());
        m_address = u"ftp://"_s + url.HostName + (url.Port ? u':' + QString::number(url.Port) : CUnicodeString());
    });
}

CFTPDestinationSender::~CFTPDestinationSender()
{
    // Queued jobs use m_connection through this object, so they must have ended before any member
    // goes away.
    DropTransit();
    DeleteTempFileQuietly(m_localFile);
}

Internet::CFtpConnection& CFTPDestinationSender::Connection()
{
    // The connection carries one operation at a time. Calling this from an upload job would make
    // the job wait for its own queue, which is why the job in EndItem uses m_connection directly.
    m_uploads.WaitUntilIdle();
    return m_connection;
}

void CFTPDestinationSender::DropTransit()
{
    m_uploads.WaitUntilIdle();
    // Each finished job is taken off the queue, and its failure is swallowed, since the files are
    // being given up anyway. The local copies can be deleted only after this, as an upload may
    // still be reading them.
    while (m_uploads.GetJobCount() > 0) {
        try {
            m_uploads.WaitForFirst();
        } catch (...) {
        }
    }
    for (CUnicodeString& file : m_transitFiles)
        DeleteTempFileQuietly(file);
    m_transitFiles.clear();
    m_transitNames.clear();
}

// An empty resultPath starts a new export and receives the address of the folder chosen. A filled
// one continues an earlier export in its folder; itemToRemove is then cleared only if that
// leftover is gone from the server, so that otherwise the caller still has the name.
void CFTPDestinationSender::Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove)
{
    m_startFolder = Connection().GetCurrentDirectory();
    if (resultPath.isEmpty()) {
        const CUnicodeString batchName = m_batch->GetName();
        CheckRemoteName(batchName);
        // A batch description of the name is another export's too, even when its folder is gone.
        const CUnicodeString name = ChooseBatchExportName(batchName, [this](const CUnicodeString& candidate) {
            // Both the name and its description are looked up, relative to the start folder. With
            // "Batch.xml" present but no "Batch", the name "Batch" is still refused and "Batch1"
            // is tried next.
            return NetStep([&] {
                return Connection().FindFirstFile(candidate) || Connection().FindFirstFile(candidate + u".xml"_s);
            });
        });
        m_batchFolder = JoinRemote(m_startFolder, name);
        try {
            Connection().CreateDirectory(m_batchFolder);
            // Set only when the server accepted the creation: WithdrawEmptyResult may remove no
            // folder that this export did not make.
            m_madeBatchFolder = true;
        } catch (const Internet::CInternetException&) {
            // Changing into it tells what is wrong.
        }
        NetStep([&] { Connection().SetCurrentDirectory(m_batchFolder); });
        resultPath = m_address + m_batchFolder;
        return;
    }

    const CUnicodeString name = FileSystem::GetFileName(resultPath);
    CheckRemoteName(name);
    m_batchFolder = JoinRemote(m_startFolder, name);
    NetStep([&] { Connection().SetCurrentDirectory(m_batchFolder); });
    if (!itemToRemove.isEmpty() && RemoveRemoteFile(itemToRemove))
        itemToRemove.clear();
}

void CFTPDestinationSender::Prepare()
{
    // The saver and the names must exist before BeginItem; Finish and Reset drop them, so another
    // round of items needs Prepare again.
    m_saver = std::make_unique<CImageSaver>(&m_options->ImageSavingOptions);
    m_names.emplace(*m_batch, m_options->ImageSavingOptions);
}

bool CFTPDestinationSender::IsCurrentItemFolder() const
{
    return m_currentKind == ItemType::Document &&
           m_options->ImageSavingOptions.DocumentSavingType == DocumentSaving::AsFolder;
}

void CFTPDestinationSender::BeginItem(CWorkspaceItem* item)
{
    PY_ASSERT(m_saver && item);
    m_currentKind = item->GetType();
    PY_ASSERT(m_currentKind == ItemType::Document || m_currentKind == ItemType::Page);
    if (IsCurrentItemFolder()) {
        m_remoteName = m_names->GetName(item);
        CheckRemoteName(m_remoteName);
        const CUnicodeString folder = JoinRemote(m_batchFolder, m_remoteName);
        try {
            Connection().CreateDirectory(folder);
            // A folder inside the batch folder already counts as content, so the batch folder is
            // no longer withdrawn as empty.
            m_storedAny = true;
        } catch (const Internet::CInternetException&) {
            // An existing folder is used again.
        }
        NetStep([&] { Connection().SetCurrentDirectory(folder); });
        return;
    }
    const CUnicodeString name = m_names->GetName(item);
    CheckRemoteName(name);
    // The remote name is set before the local file is begun, so AbandonItem knows the item
    // whatever fails from here on.
    m_remoteName = name + u'.' + m_extension;
    m_localFile = NewTempFileInAppData();
    m_saver->BeginFile(m_localFile);
}

bool CFTPDestinationSender::ExportPage(CPage* page)
{
    PY_ASSERT(m_saver && page);
    if (!IsCurrentItemFolder()) {
        SaveWorkspacePage(*m_saver, page);
        return false;
    }
    // The page name becomes a remote file name below, so it is checked before any temporary file
    // is made.
    CheckRemoteName(page->GetName());
    m_localFile = NewTempFileInAppData();
    try {
        m_saver->BeginFile(m_localFile);
        SaveWorkspacePage(*m_saver, page);
        m_saver->EndFile();
    } catch (const CException&) {
        // The saver lets go of the unfinished file here; the file itself stays named in
        // m_localFile, from where AbandonItem, Reset or the destructor deletes it.
        m_saver->Reset();
        throw;
    }
    // The bare name lands in the document's folder because BeginItem made that the current
    // directory; page "0001" saved as "tif" arrives there as "0001.tif".
    NetStep([&] { Connection().PutFile(m_localFile, page->GetName() + u'.' + m_extension); });
    m_storedAny = true;
    DeleteTempFileQuietly(m_localFile);
    return true;
}

bool CFTPDestinationSender::EndItem()
{
    PY_ASSERT(m_saver);
    // Asked before m_currentKind is reset, because the answer depends on it.
    const bool folder = IsCurrentItemFolder();
    m_currentKind = ItemType::Batch;
    if (folder) {
        m_remoteName.clear();
        NetStep([&] { Connection().SetCurrentDirectory(m_batchFolder); });
        return true;
    }
    m_saver->EndFile();
    // Ownership of the temporary file passes to the queue, which frees m_localFile and
    // m_remoteName for the next item. The two deques and the upload jobs must stay in the same
    // order, as CompleteTransit matches them by their fronts.
    m_transitFiles.push_back(std::exchange(m_localFile, {}));
    m_transitNames.push_back(std::exchange(m_remoteName, {}));
    // The job carries its own copies of both paths, so it never reads the deques, which the
    // foreground changes meanwhile. The remote path is absolute and does not depend on the current
    // directory.
    m_uploads.Start([this, local = m_transitFiles.back(), remote = JoinRemote(m_batchFolder, m_transitNames.back())] {
        NetStep([&] { m_connection.PutFile(local, remote); });
    });
    // False tells the caller that the item is not on the server yet; it counts as exported only
    // after CompleteTransit returns.
    return false;
}

bool CFTPDestinationSender::IsItemInTransit() const
{
    return !m_transitNames.empty();
}

void CFTPDestinationSender::CompleteTransit()
{
    PY_ASSERT(!m_transitNames.empty());
    try {
        m_uploads.WaitForFirst();
    } catch (...) {
        // The failed file is what AbandonItem removes now; the files behind it were dropped.
        const CUnicodeString failed = m_transitNames.front();
        DropTransit();
        m_remoteName = failed;
        throw;
    }
    m_storedAny = true;
    DeleteTempFileQuietly(m_transitFiles.front());
    m_transitFiles.pop_front();
    m_transitNames.pop_front();
}

void CFTPDestinationSender::Finish()
{
    PY_ASSERT(!IsItemInTransit());
    // Taken from the folder actually used, not from the batch: an export into "Batch1" gets
    // "Batch1.xml", even though the batch is called "Batch".
    const CUnicodeString name = FileSystem::GetFileName(m_batchFolder);
    m_localFile = NewTempFileInAppData();
    SaveTemporaryXmlDocument(MakeBatchDescription(name, *m_batch, m_options->BatchTypeName,
                                                  m_options->RegistrationValues, m_options->ImageSavingOptions),
                             m_localFile);
    NetStep([&] { Connection().PutFile(m_localFile, JoinRemote(m_startFolder, name + u".xml"_s)); });
    UploadAttachments();
    DeleteTempFileQuietly(m_localFile);
    m_saver.reset();
    m_names.reset();
}

void CFTPDestinationSender::UploadAttachments()
{
    // The walk starts with the batch itself, so its own attachments are sent as well as those of
    // its items.
    for (CWorkspaceItem* item = m_batch; item; item = m_batch->GetNextItem(item)) {
        const CMap<CUnicodeString, int32_t>& attachments = item->AttachmentIDs;
        for (int32_t p = attachments.GetFirstPosition(); p >= 0; p = attachments.GetNextPosition(p)) {
            const CUnicodeString source = GetAttachmentFilePath(attachments.GetValueAt(p));
            NetStep([&] { Connection().PutFile(source, JoinRemote(m_batchFolder, FileSystem::GetFileName(source))); });
            m_storedAny = true;
        }
    }
}

// Returns the name of a remote file that may still be there, in the form Begin accepts as
// itemToRemove, or an empty text when nothing is left to remove.
CUnicodeString CFTPDestinationSender::AbandonItem()
{
    if (m_saver)
        m_saver->Reset();
    DeleteTempFileQuietly(m_localFile);
    // The pages of a document folder that arrived stay; the document's next attempt replaces them.
    if (IsCurrentItemFolder() || (!m_remoteName.isEmpty() && RemoveRemoteFile(m_remoteName)))
        m_remoteName.clear();
    m_currentKind = ItemType::Batch;
    return m_remoteName;
}

bool CFTPDestinationSender::WithdrawEmptyResult()
{
    DropTransit();
    // After DropTransit no job holds the connection, so it can be asked directly. The folder stays
    // if an earlier attempt made it, if something was stored in it, or if the server is silent.
    if (!m_madeBatchFolder || m_storedAny || m_connection.HasServerStoppedAnswering())
        return false;
    try {
        Connection().RemoveDirectory(m_batchFolder);
    } catch (const Internet::CInternetException&) {
        return false;
    }
    m_madeBatchFolder = false;
    return true;
}

bool CFTPDestinationSender::RemoveRemoteFile(const CUnicodeString& name)
{
    // A server that stopped answering is not asked now: the name is kept for a later attempt.
    if (name.contains(u'/') || name == u".."_s || name == u"."_s || Connection().HasServerStoppedAnswering())
        return false;
    // The name was limited to a single entry above, so the path cannot lead out of the batch
    // folder.
    const CUnicodeString path = JoinRemote(m_batchFolder, name);
    try {
        Connection().DeleteFile(path);
        return true;
    } catch (const Internet::CInternetException&) {
    }
    // A file that is not there is removed; a server that cannot be asked keeps the name for a later attempt.
    try {
        return !Connection().FindFirstFile(path);
    } catch (const Internet::CInternetException&) {
        return false;
    }
}

void CFTPDestinationSender::Reset()
{
    // Comes first, since running uploads still use the files and the connection. The connection,
    // the address and the extension are kept.
    DropTransit();
    m_startFolder.clear();
    m_batchFolder.clear();
    m_remoteName.clear();
    m_currentKind = ItemType::Batch;
    m_madeBatchFolder = false;
    m_storedAny = false;
    m_saver.reset();
    m_names.reset();
    DeleteTempFileQuietly(m_localFile);
}
