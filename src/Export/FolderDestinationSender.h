#pragma once

#include "Export/DestinationSender.h"
#include "Export/ExportNames.h"
#include "Export/ImageSaver.h"

#include <cstdint>
#include <memory>
#include <optional>

class CBatch;
class CFolderExportOptions;

// The destination "to a folder". Each export makes a new folder named after the batch below the folder of
// the options (Batch, Batch1, Batch2 … while a folder or a description of the name is there), writes the pages into it as the image-saving options
// say (one file per page, per document, or a folder per document), writes the batch description beside
// it and copies the batch's attachments into it. A resumed export continues in the folder of the earlier
// attempt. Every path it writes or removes lies inside the folder of the options: a name that would lead
// out of it is refused. Until the export is complete (description written, attachments copied) the batch
// folder holds the file PartialExportMarkerName naming the export task, so programs that watch the export
// folder can tell a partial folder from a complete one; a resumed export keeps the name of the folder, as
// its record says.
inline const CUnicodeString PartialExportMarkerName = QStringLiteral(".partial");

// Removes what an export task that will never finish left in the export folder: the batch folders whose
// partial mark names the task. Links are removed, never followed; failures are ignored.
void RemovePartialExportFolders(const CUnicodeString& exportFolder, int32_t taskId);

class CFolderDestinationSender : public IDestinationSender
{
public:
    // Neither is owned; both must outlive the sender.
    CFolderDestinationSender(CBatch* batch, const CFolderExportOptions* options, int32_t taskId);
    ~CFolderDestinationSender() override;

    void Begin(CUnicodeString& resultPath, CUnicodeString& itemToRemove) override;
    void Prepare() override;
    void BeginItem(CWorkspaceItem* item) override;
    // True for a page of a document saved as a folder, which gets a file of its own.
    bool ExportPage(CPage* page) override;
    bool EndItem() override;
    void Finish() override;
    CUnicodeString AbandonItem() override;
    void Reset() override;

private:
    bool IsCurrentItemFolder() const;
    // A path of the batch folder named after an item; names that are not plain file names are refused.
    CUnicodeString MakeItemPath(const CUnicodeString& folder, const CUnicodeString& name,
                                const CUnicodeString& extension) const;
    // Removes a file or a folder with its tree inside the batch folder, ignoring failures; true when
    // nothing is left of it.
    bool RemoveLeftover(const CUnicodeString& path) const;
    void CopyAttachments() const;
    CUnicodeString PartialMarkerPath() const;
    void MarkPartial() const;

    CBatch* m_batch;
    const CFolderExportOptions* m_options;
    int32_t m_taskId;
    CUnicodeString m_extension;
    CUnicodeString m_batchFolder;
    CUnicodeString m_currentPath;
    int32_t m_currentKind;
    std::unique_ptr<CImageSaver> m_saver;
    // The names of the batch's items in its folder; made by Prepare.
    std::optional<CExportItemNames> m_names;
};
