#pragma once

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/UnicodeString.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceItemPtrArray.h"

#include <cstdint>
#include <optional>

class CPageSourceInfo;
class CWorkspace;

// Adds image files as pages at a place of the tree, for one call of the workspace's adding of image
// files. Everything it adds is one undo group; the place and every page added stay locked against removal
// until the adder is destroyed. Each page goes right after the page added before it.
//
// A file is copied unchanged into the application-data folder: a single image as the page image of its
// page, a multi-page file as one raw image that its pages share. With "Shell/Batch" "SplitA3Page" on, a
// page of A3 size becomes two pages, one of each half.
//
// A file that fails part of the way keeps the pages it added. Adding the same file again right after the
// failure (a retry) goes on with its first page not yet added; AbandonFile gives up the failed file and
// gives back the identifiers and references set aside for the pages it did not add.
class CImageFileAdder
{
public:
    // select: the pages added are selected, the first one replacing the selection.
    CImageFileAdder(CWorkspace& workspace, CWorkspaceItem* target, bool inside, bool select);
    CImageFileAdder(const CImageFileAdder&) = delete;
    CImageFileAdder& operator=(const CImageFileAdder&) = delete;
    ~CImageFileAdder();

    // The number of pages in the file: 1 for a single image, the page count of a multi-page file, -1 for
    // a file that opens but is no image to add. Every failure raises.
    int32_t AddFile(const CUnicodeString& path);
    // Gives up the file whose adding failed; nothing when none did.
    void AbandonFile();
    int32_t GetPagesAdded() const { return m_pagesAdded; }

private:
    // The file being added, kept past a failure so that a retry resumes it.
    struct CPendingFile
    {
        CUnicodeString Path;
        bool MultiPage = false;
        int32_t PageCount = 0;
        // The file's copy was made: the page image of PageId, or the raw image RawId.
        bool Copied = false;
        int32_t RawId = -1;
        // The first page of the file not yet added, and its page identifier(s).
        int32_t NextIndex = 0;
        int32_t PageId = -1;
        int32_t SecondPageId = -1;
        bool FirstHalfAdded = false;
        // The raw image opened once for the A3 test of its pages.
        CPtr<Image::IImageDocument> RawDocument;
    };

    void StartFile(CPendingFile& file);
    void CopyFile(CPendingFile& file);
    void AddNextPage(CPendingFile& file);
    void WriteHalf(const Image::IImage& image, const Image::CRect& rect, int32_t pageId);
    void PlacePage(int32_t rawId, int32_t index, int32_t pageId, const CPageSourceInfo& source);
    void FinishPage(CPendingFile& file);

    CWorkspace& m_workspace;
    CWorkspaceItemPtrArray m_locked;
    CUndoGroupGuard m_group;
    CPtr<Image::IImageServices> m_services;
    CWorkspaceItem* m_target;
    bool m_inside;
    bool m_select;
    bool m_splitA3;
    int32_t m_pagesAdded = 0;
    bool m_anySelected = false;
    std::optional<CPendingFile> m_pending;
};

// Whether a page of the size in pixels and resolution in dots per inch (0 counts as 300) is of A3 size,
// and whether it lies in landscape.
bool IsA3Page(const Image::CImageInfo& info, bool& landscape);
