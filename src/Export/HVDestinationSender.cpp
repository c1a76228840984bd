/*
 * Sends the documents and loose pages of a batch to a Halvern server as jobs. ExportPage writes
 * pages through the image saver into a temporary file; EndItem makes it a permanent TIFF file,
 * adds it to m_jobFiles and, unless another loose page follows, calls SubmitJob for the files
 * gathered. Prepare makes the saver and so must precede BeginItem, which in turn precedes
 * ExportPage and EndItem. AbandonItem drops the unfinished item, Reset also the files gathered but
 * not yet submitted.
 */
#include "Export/HVDestinationSender.h"

#include "Export/BatchDescription.h"
#include "Export/NetException.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/TempFile.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"

using namespace Qt::StringLiterals;

namespace
{
CHVNetException MakeNetException(const CUnicodeString& text)
{
    return CHVNetException(text);
}
} // namespace

CHVDestinationSender::CHVDestinationSender(CBatch* batch, const CHVExportOptions* options,
                                           const CUnicodeString& clientFolder)
    : m_batch(batch), m_options(options)
{
    PY_ASSERT(batch && options);
    m_client = CreateHalvernClient(clientFolder);
    PY_ASSERT(m_client);
    // A refused location throws out of the constructor. The destructor does not run then, but
    // m_client is already a complete member and still releases the client.
    CheckHalvern(m_client->SetServerLocation(options->ServerLocation.toUtf8().constData()), m_client.get(),
                 MakeNetException);
}

CHVDestinationSender::~CHVDestinationSender()
{
    Reset();
}

void CHVDestinationSender::Begin(CUnicodeString& resultPath, CUnicodeString&)
{
    resultPath = u"HV: "_s + FileSystem::MergePath(m_options->ServerLocation, m_options->Workflow);
}

void CHVDestinationSender::Prepare()
{
    m_saver = std::make_unique<CImageSaver>(nullptr);
}

void CHVDestinationSender::BeginItem(CWorkspaceItem* item)
{
    PY_ASSERT(m_saver && item);
    m_currentItem = item;
    m_temporaryFile = NewTempFileInAppData();
    m_saver->BeginFile(m_temporaryFile);
}

bool CHVDestinationSender::ExportPage(CPage* page)
{
    PY_ASSERT(m_saver && page);
    SaveWorkspacePage(*m_saver, page);
    return false;
}

bool CHVDestinationSender::EndItem()
{
    PY_ASSERT(m_saver && m_currentItem);
    m_saver->EndFile();
    // Both names become part of a file name, so they are checked before the path is built: batch
    // "Batch1" and item "Page 3" give "Batch1 - Page 3" with the TIFF extension.
    CheckExportName(m_batch->GetName());
    CheckExportName(m_currentItem->GetName());
    const CUnicodeString file =
        FileSystem::MergePath(GetApplicationDataPath(), m_batch->GetName() + u" - "_s + m_currentItem->GetName(),
                              GetImageFormatExtension(ImageFormat::Tif));
    TempFiles().MakePermanent(file, m_temporaryFile);
    // The file is no longer temporary; clearing the name keeps AbandonItem and Reset from deleting
    // it as such.
    m_temporaryFile.clear();
    m_jobFiles << file;

    // With loose pages A and B followed by document D, A returns false, B submits A and B in one
    // job, and D then gets a job of its own.
    const bool isDocument = m_currentItem->GetType() == ItemType::Document;
    const CWorkspaceItem* next = m_currentItem->Next();
    m_currentItem = nullptr;
    // A page waits for the pages outside documents that follow it, to go in one job with them.
    if (!isDocument && next && next->GetType() != ItemType::Document)
        return false;
    // SubmitJob empties m_jobFiles only as its last step, so after a failure this item's file is
    // still the last entry, the one takeLast removes.
    try {
        SubmitJob(isDocument);
    } catch (const CException&) {
        // The item's file goes again with its next attempt; the pages before it in the run stay gathered.
        RemoveFileIgnoreErrors(m_jobFiles.takeLast());
        throw;
    }
    return true;
}

void CHVDestinationSender::SubmitJob(bool isDocument)
{
    const QByteArray workflow = m_options->Workflow.toUtf8();
    IHalvernJob* created = nullptr;
    CheckHalvern(m_client->CreateJob(workflow.constData(), &created), m_client.get(), MakeNetException);
    const THalvernPtr<IHalvernJob> job(created);
    PY_ASSERT(job);
    if (isDocument) {
        IHalvernJobSettings* settings = nullptr;
        CheckHalvern(job->GetDocumentSettings(&settings), job.get(), MakeNetException);
        const THalvernPtr<IHalvernJobSettings> held(settings);
        PY_ASSERT(held);
        CheckHalvern(held->SetValue(5), held.get(), MakeNetException);
    }
    for (const CUnicodeString& file : std::as_const(m_jobFiles))
        CheckHalvern(job->AddFile(file.toUtf8().constData(), ""), job.get(), MakeNetException);
    const char* answer = nullptr;
    CheckHalvern(m_client->SubmitJob(job.get(), workflow.constData(), &answer), m_client.get(), MakeNetException);
    // Only the list is emptied: the files stay on disk for the client, and a later Reset does not
    // delete them.
    m_jobFiles.clear();
}

void CHVDestinationSender::Finish()
{
    m_saver.reset();
}

CUnicodeString CHVDestinationSender::AbandonItem()
{
    if (m_saver)
        m_saver->Reset();
    DeleteTempFileQuietly(m_temporaryFile);
    return {};
}

void CHVDestinationSender::Reset()
{
    m_currentItem = nullptr;
    DeleteTempFileQuietly(m_temporaryFile);
    for (const CUnicodeString& file : std::as_const(m_jobFiles))
        RemoveFileIgnoreErrors(file);
    m_jobFiles.clear();
    m_saver.reset();
}
