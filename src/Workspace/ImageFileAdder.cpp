/*
 * Copies image files one at a time into the workspace's own folder and places their pages one
 * after another in the tree. AddFile checks a file, copies it once and then adds page by page;
 * m_pending records how far it got, so a call with the same path after a failure continues from
 * there. A multi-page file holds one raw-image reference per page, which the placed page keeps, or
 * which is released when the page is split or given up.
 */
#include "Workspace/ImageFileAdder.h"

#include "Platform/Objects/FileSystem.h"
#include "Shared/Setup.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/Batch.h"
#include "Workspace/Page.h"
#include "Workspace/PageImageLibrary.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

bool IsA3Page(const Image::CImageInfo& info, bool& landscape)
{
    // Sizes are whole tenths of an inch: 4960 x 3508 pixels at 300 dpi give 165 and 116. The
    // 64-bit product keeps a large pixel count from overflowing.
    const auto tenths = [](int32_t pixels, int32_t resolution) {
        return int64_t(pixels) * 10 / (resolution > 0 ? resolution : 300);
    };
    const int64_t width = tenths(info.Width, info.XResolution);
    const int64_t height = tenths(info.Height, info.YResolution);
    landscape = width >= height;
    // Accepts about a tenth either way, bounds excluded: 165 allows 150 to 180 and 117 allows 107
    // to 127, as the tenth is rounded down to 16 and 11.
    const auto near = [](int64_t size, int64_t reference) {
        return size > reference - reference / 10 && size < reference + reference / 10;
    };
    return landscape ? near(width, 165) && near(height, 117) : near(width, 117) && near(height, 165);
}

CImageFileAdder::CImageFileAdder(CWorkspace& workspace, CWorkspaceItem* target, bool inside, bool select)
    : m_workspace(workspace), m_locked(target), m_group(workspace.UndoStack),
      m_services(PageImageLibrary::ImageServices()), m_target(target), m_inside(inside), m_select(select),
      m_splitA3(CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Get())
{
}

CImageFileAdder::~CImageFileAdder()
{
    // Runs while the undo group and the locks are still held, as members are destroyed only after
    // this body.
    AbandonFile();
}

int32_t CImageFileAdder::AddFile(const CUnicodeString& path)
{
    // Another path means the failed file is not being retried, so what was set aside for it is
    // given back first.
    if (m_pending && m_pending->Path != path)
        AbandonFile();
    if (!m_pending) {
        CPendingFile file;
        file.Path = path;
        // A folder, a pipe or a device is no image file; reading a pipe would wait for ever.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            GenerateCheck(u"ERR_PY_NOT_IMAGE_FILE"_s, path);
        const int32_t kind = m_services->GetFileKind(path);
        if (kind == Image::FK_MultiPage) {
            const CPtr<Image::IImageDocument> document = m_services->OpenImageFile(path, 0);
            file.MultiPage = true;
            file.PageCount = document->GetPageCount();
            if (file.PageCount == 0)
                return 0;
            // A file whose first page cannot be read fails before anything is made of it.
            document->GetPage(0);
        } else if (kind >= Image::FK_SingleImage && kind <= 2) {
            file.PageCount = 1;
        } else {
            // An unreadable file fails here with the image library's text.
            m_services->OpenImageFile(path, 0);
            return -1;
        }
        // Stored only after the checks, so a file rejected above leaves nothing to resume or give
        // back.
        m_pending = std::move(file);
    }
    CPendingFile& file = *m_pending;
    if (!file.Copied)
        CopyFile(file);
    while (file.NextIndex < file.PageCount)
        AddNextPage(file);
    const int32_t count = file.PageCount;
    m_pending.reset();
    return count;
}

void CImageFileAdder::CopyFile(CPendingFile& file)
{
    if (file.MultiPage) {
        // Takes one reference for each page; the loop below releases them one by one when the copy
        // fails.
        file.RawId = m_workspace.AllocateRawImageID(file.PageCount);
        try {
            const CUnicodeString raw = GetWorkspaceItemFilePath(file.RawId, PageFileRaw);
            FileSystem::CreateFolder(FileSystem::GetDrivePath(raw));
            CopyFileKeepWritable(raw, file.Path);
        } catch (...) {
            for (int32_t i = 0; i < file.PageCount; ++i)
                m_workspace.ReleaseRawImage(file.RawId);
            // Keeps AbandonFile from releasing the same references again; a retry allocates a new
            // raw image.
            file.RawId = -1;
            throw;
        }
    } else {
        if (file.PageId == -1)
            file.PageId = m_workspace.AllocatePageID();
        CopyFileKeepWritable(GetWorkspaceItemFilePath(file.PageId, PageFileImage), file.Path);
    }
    file.Copied = true;
}

void CImageFileAdder::AddNextPage(CPendingFile& file)
{
    // Already set for a single image, whose copy lies under this identifier, and for a page whose
    // earlier try failed.
    if (file.PageId == -1)
        file.PageId = m_workspace.AllocatePageID();
    const int32_t rawId = file.MultiPage ? file.RawId : -1;
    const CPageSourceInfo source(file.Path, file.MultiPage ? file.NextIndex : 0);

    bool landscape = false;
    if (m_splitA3) {
        if (file.MultiPage && !file.RawDocument)
            file.RawDocument = m_services->OpenImageFile(GetWorkspaceItemFilePath(file.RawId, PageFileRaw), 0);
        const CPtr<Image::IImageDocument> single =
            file.MultiPage ? nullptr
                           : m_services->OpenImageFile(GetWorkspaceItemFilePath(file.PageId, PageFileImage),
                                                       Image::OF_SingleImage);
        const Image::IImageDocument& document = file.MultiPage ? *file.RawDocument : *single;
        const int32_t index = file.MultiPage ? file.NextIndex : 0;
        if (IsA3Page(document.GetPageInfo(index), landscape)) {
            const CPtr<Image::IImage> image = document.GetPage(index);
            const Image::CRect whole = image->GetImageInfo().ImageRect();
            Image::CRect first = whole;
            Image::CRect second = whole;
            // The halves meet at the middle: an image from 0 to 4960 across is cut into 0 to 2480
            // and 2480 to 4960.
            if (landscape)
                first.Right = second.Left = (whole.Left + whole.Right) / 2;
            else
                first.Bottom = second.Top = (whole.Top + whole.Bottom) / 2;
            // A retry after the second half failed must not add the first half twice.
            if (!file.FirstHalfAdded) {
                WriteHalf(*image, first, file.PageId);
                PlacePage(-1, 0, file.PageId, source);
                file.FirstHalfAdded = true;
            }
            if (file.SecondPageId == -1)
                file.SecondPageId = m_workspace.AllocatePageID();
            WriteHalf(*image, second, file.SecondPageId);
            PlacePage(-1, 0, file.SecondPageId, source);
            // The halves stand for the page: its own file or its share of the raw image goes.
            if (file.MultiPage)
                m_workspace.ReleaseRawImage(rawId);
            else
                RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(file.PageId, PageFileImage));
            FinishPage(file);
            return;
        }
    }
    PlacePage(rawId, file.MultiPage ? file.NextIndex : 0, file.PageId, source);
    FinishPage(file);
}

void CImageFileAdder::FinishPage(CPendingFile& file)
{
    // The identifiers now belong to placed pages; clearing them keeps AbandonFile from freeing
    // them.
    ++file.NextIndex;
    file.PageId = -1;
    file.SecondPageId = -1;
    file.FirstHalfAdded = false;
}

void CImageFileAdder::WriteHalf(const Image::IImage& image, const Image::CRect& rect, int32_t pageId)
{
    // The compression follows the colour type of the cut half, not that of the whole image.
    const CPtr<Image::IImage> half = m_services->ApplyModification(image, *PageImageLibrary::ImageModification(rect));
    PageImageLibrary::WriteImageFile(
        *m_services, GetWorkspaceItemFilePath(pageId, PageFileProcessed), *half,
        *PageImageLibrary::SaveParams(*m_services, Image::FF_Tiff,
                                      PageImageLibrary::TiffCompression(half->GetColorType())));
}

void CImageFileAdder::PlacePage(int32_t rawId, int32_t index, int32_t pageId, const CPageSourceInfo& source)
{
    CPage* page = m_target->GetBatch()->AddPage(m_target, m_inside, rawId, index, pageId, source, -1, -1, false);
    ++m_pagesAdded;
    // From here on pages go after the last one made, no longer inside the original target; when no
    // page comes back, the place stays unchanged.
    if (page) {
        m_target = page;
        m_inside = false;
        m_locked.AddLocked(page);
        if (m_select) {
            // m_anySelected is still false for the first page, which replaces the selection; later
            // pages extend it.
            m_workspace.SelectItem(page, m_anySelected, false);
            m_anySelected = true;
        }
    }
    if (IWorkspaceCallback* callback = m_workspace.GetCallback())
        callback->UpdateViews();
}

void CImageFileAdder::AbandonFile()
{
    if (!m_pending)
        return;
    CPendingFile& file = *m_pending;
    // The identifiers of the page not added (for a split page whose first half was added, only those of
    // the second half), and the raw image's references of every page not added.
    if (file.SecondPageId != -1)
        m_workspace.FreePageID(file.SecondPageId);
    if (file.PageId != -1) {
        // Once the first half is added, PageId belongs to a page in the tree and must stay; only
        // the uncut copy of a single image is removed.
        if (!file.FirstHalfAdded)
            m_workspace.FreePageID(file.PageId);
        else if (!file.MultiPage)
            RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(file.PageId, PageFileImage));
    }
    if (file.RawId != -1) {
        // With 5 pages and NextIndex 2, three references are released; the two earlier pages have
        // settled theirs.
        for (int32_t i = file.NextIndex; i < file.PageCount; ++i)
            m_workspace.ReleaseRawImage(file.RawId);
    }
    m_pending.reset();
}
