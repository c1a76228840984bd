/*
 * Prepares the preview pictures of a page and then settles the outcome on the page. Run works from
 * paths and flags copied in the constructor, reusing a preview file that exists and going back to
 * the page image when the small one has to be made or the geometry is unknown. It leaves its
 * outcome in members: pictures, geometry, a missing flag or a stored exception. Apply must come
 * after Run, since it turns those members into changes of the page. New files are tracked in
 * m_newFiles until they are renamed or removed.
 */
#include "Workspace/PageImages/PagePreviewJob.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageImageLibrary.h"

using namespace PagePreviews;
using namespace Qt::StringLiterals;

namespace
{
// The page's geometry from the headers of its file, else from the decoded page.
Image::CImageInfo ReadPageInfo(const Image::IImageDocument& document, int32_t page)
{
    try {
        return document.GetPageInfo(page);
    } catch (const CException&) {
        return document.GetPage(page)->GetImageInfo();
    }
}
} // namespace

CPagePreviewJob::CPagePreviewJob(const CPage& page, bool tiny, bool small)
    : m_pageId(page.Id), m_modificationNumber(page.ModificationNumber), m_tiny(tiny), m_small(small),
      m_needGeometry(!page.IsGeometryKnown), m_tinyPath(GetWorkspaceItemFilePath(page.Id, PageFileTinyThumbnail)),
      m_smallPath(GetWorkspaceItemFilePath(page.Id, PageFileSmallThumbnail)),
      m_files(PageImageFiles(page.Id, page.RawId, page.RawIndex))
{
}

CPagePreviewJob::~CPagePreviewJob()
{
    RemoveNewFiles();
}

void CPagePreviewJob::RemoveNewFiles()
{
    for (const auto& [temporary, preview] : m_newFiles)
        RemoveFileIgnoreErrors(temporary);
    m_newFiles.clear();
}

CPtr<Image::IImage> CPagePreviewJob::ReadPreview(Image::IImageServices& services, const CUnicodeString& path)
{
    try {
        return services.OpenImageFile(path, 0)->GetPage(0);
    } catch (...) {
        // Remembered before the exception travels on, so that Apply deletes just this preview. A
        // failure while opening the page image leaves the path empty, and nothing is deleted then.
        m_damagedPath = path;
        throw;
    }
}

void CPagePreviewJob::WriteNewPreview(Image::IImageServices& services, const CUnicodeString& path,
                                      const Image::IImage& preview)
{
    const CUnicodeString temporary = TemporaryPreviewPath(path);
    WritePreviewFile(services, temporary, preview);
    // Listed once the write has succeeded; a failed write leaves no file, so the list holds
    // finished previews.
    m_newFiles.append({temporary, path});
}

void CPagePreviewJob::Run()
{
    try {
        const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
        const bool tinyExists = FileSystem::Exists(m_tinyPath);
        const bool smallExists = FileSystem::Exists(m_smallPath);
        // The tiny preview is scaled from the small one, so a missing tiny can force a small that
        // nobody asked for. With m_tiny set, m_small clear and both files absent this is true; if
        // the tiny file exists it is false.
        const bool makeSmall = !smallExists && (m_small || (m_tiny && !tinyExists));

        CPtr<Image::IImage> small;
        if (makeSmall || m_needGeometry) {
            const std::optional<CImageSource> source = FindImageSource(*services, m_files);
            if (!source) {
                m_missing = true;
                return;
            }
            const CPtr<Image::IImageDocument> document = services->OpenImageFile(source->Path, source->Flags);
            m_geometry = ReadPageInfo(*document, source->Page);
            if (makeSmall) {
                const QSize size = PreviewSize(*m_geometry, false);
                small = document->GetPreview(source->Page, size.width(), size.height());
                WriteNewPreview(*services, m_smallPath, *small);
            }
        }
        // Covers a small file that already exists but is needed as a picture or as the source of
        // the tiny one.
        if (!small && (m_small || (m_tiny && !tinyExists)))
            small = ReadPreview(*services, m_smallPath);

        CPtr<Image::IImage> tiny;
        if (tinyExists && m_tiny) {
            tiny = ReadPreview(*services, m_tinyPath);
        } else if (!tinyExists && small) {
            // A missing tiny file is made whenever the small image is at hand, even if m_tiny is
            // clear. m_geometry is empty if the page image was not opened, and the small preview's
            // own size then gives the proportions.
            tiny = TinyFromSmall(*services, *small, m_geometry ? *m_geometry : small->GetImageInfo());
            WriteNewPreview(*services, m_tinyPath, *tiny);
        }
        // With m_tiny set, tiny cannot be null here: either its file was read, or the conditions
        // above produced small and tiny was scaled from it.
        if (m_tiny)
            Tiny = services->CreateBitmap(*tiny);
        if (m_small)
            Small = services->CreateBitmap(*small);
    } catch (...) {
        // Kept for Apply to rethrow, so no exception leaves Run. Both pictures are cleared because
        // the first may have been set before the second failed.
        m_error = std::current_exception();
        Tiny = QImage();
        Small = QImage();
        RemoveNewFiles();
    }
}

bool CPagePreviewJob::Apply(CPage& page)
{
    // Checked first, so that an error or missing image found for the earlier files does not mark
    // the page.
    if (page.Id != m_pageId || page.ModificationNumber != m_modificationNumber) {
        RemoveNewFiles();
        return false;
    }
    if (m_error) {
        if (!m_damagedPath.isEmpty())
            RemoveFileIgnoreErrors(m_damagedPath);
        // Read before MarkImageMissing sets the flag; a page already marked missing gives no
        // second warning.
        const bool shown = page.IsImageMissing;
        page.MarkImageMissing();
        try {
            std::rethrow_exception(m_error);
        } catch (const CException& e) {
            if (!shown)
                Warning(e);
        } catch (...) {
            // Nothing the operator could act on: the page shows as missing.
        }
        return true;
    }
    // Run returned before writing anything in this case, so there are no new files to deal with.
    if (m_missing) {
        page.MarkImageMissing();
        return true;
    }
    if (m_geometry)
        page.TakeOverGeometry(*m_geometry);
    for (const auto& [temporary, preview] : m_newFiles) {
        try {
            FileSystem::RenameFile(preview, temporary);
        } catch (const CException&) {
            // The pictures are shown all the same; the preview is made again next time.
            RemoveFileIgnoreErrors(temporary);
        }
    }
    // Emptied so that the destructor does not go after the temporary names again.
    m_newFiles.clear();
    return true;
}
