#pragma once

#include "Export/DestinationSender.h"
#include "Export/HalvernClientLoader.h"
#include "Export/ImageSaver.h"

#include <QStringList>

#include <memory>

class CBatch;
class CHVExportOptions;

// The destination "to a Halvern server", driven through the Halvern client plug-in. Each document becomes
// one job of the options' workflow with one multipage TIFF file; a run of pages outside documents becomes
// one job with a TIFF file per page. The files are kept in the application data folder, named after the
// batch and the item, for the client to send. Failures of the client raise CHVNetException.
class CHVDestinationSender : public IDestinationSender
{
public:
    // Neither is owned; both must outlive the sender. The client is looked for in clientFolder (the
    // program's folder when empty); without it the sender cannot be made.
    CHVDestinationSender(CBatch* batch, const CHVExportOptions* options, const CUnicodeString& clientFolder = {});
    ~CHVDestinationSender() override;

    void Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove) override;
    void Prepare() override;
    void BeginItem(CWorkspaceItem* item) override;
    bool ExportPage(CPage* page) override;
    // False for a page outside documents that the next page outside documents joins in its job.
    bool EndItem() override;
    void Finish() override;
    CUnicodeString AbandonItem() override;
    void Reset() override;

private:
    void SubmitJob(bool isDocument);

    CBatch* m_batch;
    const CHVExportOptions* m_options;
    THalvernPtr<IHalvernClient> m_client;
    CWorkspaceItem* m_currentItem = nullptr;
    CUnicodeString m_temporaryFile;
    QStringList m_jobFiles;
    std::unique_ptr<CImageSaver> m_saver;
};
