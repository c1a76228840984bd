#pragma once

#include "Export/DestinationSender.h"
#include "Export/ExportNames.h"
#include "Export/ImageSaver.h"
#include "Platform/Net/FtpConnection.h"
#include "Platform/Objects/JobThread.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class CBatch;
class CFTPExportOptions;

// The destination "to an FTP server". It makes on the server the tree the folder destination makes: a new
// folder named after the batch in the folder of the address (Batch, Batch1, Batch2 … while a file, folder or
// description of the name is there), the image
// files in it, the batch description beside it and the attachments inside it. Every file is written to a
// temporary file first and then uploaded; the file of a document (or of a page outside documents) is
// uploaded in the background while the next one is written. Network failures raise CFTPNetException with
// the server's or the transfer's own text; passwords never appear in it. How long it waits for a server
// that stops working comes from the settings (section "Export/FTP").
class CFTPDestinationSender : public IDestinationSender
{
public:
    // Neither is owned; both must outlive the sender. Connects at once.
    CFTPDestinationSender(CBatch* batch, const CFTPExportOptions* options);
    ~CFTPDestinationSender() override;

    void Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove) override;
    void Prepare() override;
    void BeginItem(CWorkspaceItem* item) override;
    // True for a page of a document saved as a folder, which is uploaded as a file of its own.
    bool ExportPage(CPage* page) override;
    bool EndItem() override;
    bool IsItemInTransit() const override;
    void CompleteTransit() override;
    void Finish() override;
    CUnicodeString AbandonItem() override;
    bool WithdrawEmptyResult() override;
    void Reset() override;

private:
    // The connection, once the uploads in the background have let go of it.
    Internet::CFtpConnection& Connection();
    // Forgets the files in transit once their uploads have ended.
    void DropTransit();
    bool IsCurrentItemFolder() const;
    // Removes the file of that name from the batch folder; true when it is gone (also when it never was).
    bool RemoveRemoteFile(const CUnicodeString& name);
    void UploadAttachments();

    CBatch* m_batch;
    const CFTPExportOptions* m_options;
    Internet::CFtpConnection m_connection;
    CUnicodeString m_address;
    CUnicodeString m_extension;
    CUnicodeString m_startFolder;
    CUnicodeString m_batchFolder;
    CUnicodeString m_localFile;
    CUnicodeString m_remoteName;
    int32_t m_currentKind;
    // This export made the batch folder, and has stored something in it.
    bool m_madeBatchFolder = false;
    bool m_storedAny = false;
    std::unique_ptr<CImageSaver> m_saver;
    // The names of the batch's items in its folder; made by Prepare.
    std::optional<CExportItemNames> m_names;
    // The files in transit, oldest first: their local copies and their remote names. Their
    // uploads run one after the other; one that fails drops those behind it.
    std::deque<CUnicodeString> m_transitFiles;
    std::deque<CUnicodeString> m_transitNames;
    CJobThread m_uploads;
};
