#pragma once

#include "ImagesImport/ScannedFile.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Services/Options/RegistrationParam.h"
#include "Workspace/BatchTypes/ImageProcessingOptions.h"
#include "Workspace/BatchTypes/SeparationOptions.h"
#include "Workspace/ImageFiles/ImageFilePageSink.h"
#include "Workspace/ImageFiles/ImageFilePipeline.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageImages/PageAnalysis.h"

#include <cstdint>

class CBatch;
class CPage;
class CPassedOverFiles;
class CWorkspace;
class CWorkspaceItem;
class IPageProcessCallback;

// Where the pages of a scan go.
namespace ImageAdderMode
{
enum : int32_t
{
    // At the end of the active batch (or of the batch of the selection).
    Append = 0,
    // After the last selected item.
    Insert = 1,
    // The selected pages get the scanned images, one each in selection order (rescan); the scan stops
    // when none is left.
    Replace = 2
};
}

// Turns the image files of one scan into pages of the workspace through the image file pipeline (which
// copies each file in, or renames a scanner's file in, reads every page, and splits A3 pages when the
// setting asks for it): the pages are
// cleaned up by the batch type's image processing, cut into batches and documents by the batch type's
// separation rules and added, each page in one undo group. A failing page is put to the operator (abort,
// retry, ignore the page). Symbolic links are refused like other files that are not regular files. The scan support makes one
// adder per scan and hands it the files as they come; the separation state (first page, pending batch or
// document, target) carries over from one AddFiles call to the next.
//
// The item operations it calls run the event scripts of new batches, documents and pages; the scan
// support runs the end-of-scan script with the pages of GetPageReferences, then releases the held items
// and destroys the adder. When the operator stops one of these scripts, the scan ends before the next page.
// Everything runs on the user-interface thread.
class CImageAdder final : private IImageFilePageSink
{
public:
    // Takes the workspace's current batch type. Replace needs a selection of pages; the others start at the
    // last selected item (in the active batch). A batch of a rescan task that may not be restructured
    // refuses with "ERR_PY_MODIFY_QV_BATCH". callback may be null: nothing is shown, every failure aborts.
    // sourceName: the scanner's name; empty for files from a folder, whose pages then record their file.
    CImageAdder(CWorkspace* workspace, const CSeparationOptions& separationOptions,
                const CImageProcessingOptions& imageProcessingOptions, IPageProcessCallback* callback, int32_t mode,
                const CUnicodeString& sourceName);
    CImageAdder(const CImageAdder&) = delete;
    CImageAdder& operator=(const CImageAdder&) = delete;
    ~CImageAdder() override;

    // Adds the files in order, then saves the workspace file. move: the files are the adder's to remove;
    // the workspace is saved after each group of files (at most kMostFilesPerSave files or
    // kMostMillisecondsPerSave), so that a crash costs at most the group being added, whose files are then
    // still in place; each file is removed once its pages are in the saved workspace (a page that could not
    // be read and was ignored counts as done), never when it changed after it was taken in (it is then
    // imported again by a later call). A file that the call stops inside (abort, cancel) stays, and a later
    // call goes on from its first page not added. The progress then counts the files saved. Nothing happens
    // once the adder is cancelled or for an empty list.
    void AddFiles(const CArray<CUnicodeString>& files, bool move);
    static constexpr int32_t kMostFilesPerSave = 500;
    static constexpr int64_t kMostMillisecondsPerSave = 1000;
    // The same for the files a scanner handed over in the application-data folder, saved in groups as the
    // files to move: each becomes its page's file by a rename, never by a copy, and the progress counts the
    // files saved. A file that did not become a page is left where it was.
    void AddScannedFiles(const CArray<CScannedFile>& files);

    // A pass over a folder: the failures of its files are answered through what earlier passes left there
    // (CPassedOverFiles::Answer), which notes the damaged images let go. Null: every failure is asked.
    void SetFolderMemory(CPassedOverFiles* passedOver) { m_passedOver = passedOver; }

    // Stops the scan before the next file or page; the pages added so far stay.
    void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }

    // Every page added or given a new image, in order.
    const CArray<CWorkspaceItemKey>& GetPageReferences() const { return m_pageReferences; }
    // The items the adder targets or creates, locked against removal until ReleaseHeldItems.
    const CWorkspaceItemPtrArray& GetHeldItems() const { return m_heldItems; }
    void ReleaseHeldItems() { m_heldItems.DeleteAll(); }
    // The source files removed because their pages are in the workspace.
    const CHashTable<CUnicodeString>& GetMovedFiles() const { return m_movedFiles; }
    // Files (in Replace mode: pages) finished so far, over all calls.
    int32_t GetDoneCount() const { return m_doneCount; }

private:
    ImageFilePage::TDelivery DeliverPage(const CImageFilePage& page) override;
    bool AfterPage() override;
    ImageFilePage::TFailure OnFailure(const CUnicodeString& path, const CUnicodeString& failure) override;
    bool ProcessesPages() const override;
    bool NeedsPagePixels() const override;
    CPtr<Image::IImage> ProcessPage(const Image::IImage& image) override;

    void AddFiles(const CArray<CScannedFile>& files, CImageFilePipeline::TTransfer transfer);
    // Separation, batch and document creation and the page item, in one undo group; false when the page
    // was not added.
    bool AddPage(int32_t rawId, int32_t pageIndex, int32_t pageImageId, const CPageImageAtHand& image);
    bool NeedNewBatch() const;
    bool NeedNewDocument(bool separator) const;
    bool IsRestrictedRescanBatch(const CWorkspaceItem* item) const;
    void SelectNewPage(CPage* page, bool followBatch, CBatch* previousBatch);
    void SetTarget(CWorkspaceItem* item);
    void ReportProgress();
    int32_t AskOnError(const CUnicodeString& text);
    void PumpMessages();
    void StopScanning();

    CWorkspace* m_workspace;
    CScriptStopNotice m_scriptStops;
    CUnicodeString m_batchTypeUID;
    CWorkspaceItem* m_target = nullptr;
    IPageProcessCallback* m_callback;
    CSeparationOptions m_separationOptions;
    CImageProcessingOptions m_imageProcessingOptions;
    CPtr<Image::IImageServices> m_imageServices;
    int32_t m_doneCount = 0;
    // The done count at the end of the running AddFiles call.
    int32_t m_total = 0;
    // The running call saves in groups: the progress is reported once a group is saved.
    bool m_grouped = false;
    bool m_firstPage = true;
    bool m_cancelled = false;
    bool m_newBatchPending = false;
    bool m_newDocumentPending = false;
    CUnicodeString m_documentBarcode;
    int32_t m_mode;
    CArray<CWorkspaceItem*> m_selectedPages;
    CUnicodeString m_sourceName;
    CUnicodeString m_sourceText;
    int32_t m_sourcePageIndex = -1;
    CRegistrationParams m_documentRegistrationParameters;
    CWorkspaceItemPtrArray m_heldItems;
    CArray<CWorkspaceItemKey> m_pageReferences;
    CHashTable<CUnicodeString> m_movedFiles;
    CPassedOverFiles* m_passedOver = nullptr;
};
