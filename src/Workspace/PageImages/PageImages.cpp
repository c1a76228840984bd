/*
 * Finds, opens and measures the image of a page, and makes and stores its small and tiny previews.
 * FindImageSource picks the file, CPage opens it and takes over its size and resolution, and
 * MakePreview scales it and writes the PNG files. Previews can also be written ahead under
 * temporary names: WritePreviewsAhead creates them, then PlacePreviewFiles moves them to a page or
 * RemovePreviewFiles drops them. CPage's IsImageMissing is shared state: while it is set,
 * PreviewImage returns nothing without looking at the files.
 */
#include "Workspace/Items/Page.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/PageImages/PagePreviews.h"

#include <QFileInfo>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

using namespace PageImageLibrary;
using namespace Qt::StringLiterals;
using namespace PagePreviews;

namespace
{
// The largest preview sizes, width by height.
constexpr int32_t kTinyWidth = 106;
constexpr int32_t kTinyHeight = 150;
constexpr int32_t kSmallWidth = 777;
constexpr int32_t kSmallHeight = 1100;

// A temporary preview's name ends so.
const QString kTemporaryPreviewEnd = u".part"_s;

// Preview "12.png" with number 7 gives ".12.png.7.part". PreviewOfTemporaryName takes this form
// apart again, so the two must change together.
CUnicodeString TemporaryPreviewName(const CUnicodeString& previewName, uint32_t number)
{
    return u'.' + previewName + u'.' + QString::number(number) + kTemporaryPreviewEnd;
}

bool Exists(int32_t id, TPageFileKind kind)
{
    return FileSystem::Exists(GetWorkspaceItemFilePath(id, kind));
}

CPtr<Image::IImage> OpenPage(Image::IImageServices& services, int32_t id, TPageFileKind kind, int32_t page = 0)
{
    return services.OpenImageFile(GetWorkspaceItemFilePath(id, kind), 0)->GetPage(page);
}

std::optional<PagePreviews::CImageSource> FindImageSource(Image::IImageServices& services, const CPage& page)
{
    return PagePreviews::FindImageSource(services, PagePreviews::PageImageFiles(page.Id, page.RawId, page.RawIndex));
}

void WritePreview(Image::IImageServices& services, int32_t id, TPageFileKind kind, const Image::IImage& preview)
{
    PagePreviews::WritePreviewFile(services, GetWorkspaceItemFilePath(id, kind), preview);
}

} // namespace

// Has the document deliver the page at preview size and stores the result. Making a small preview
// also makes the tiny one if there is none; an existing tiny preview is kept as it is.
CPtr<Image::IImage> PagePreviews::MakePreview(Image::IImageServices& services, int32_t id,
                                              const Image::IImageDocument& document, int32_t page, bool tiny)
{
    const Image::CImageInfo info = document.GetPageInfo(page);
    const QSize size = PreviewSize(info, tiny);
    const CPtr<Image::IImage> preview = document.GetPreview(page, size.width(), size.height());
    WritePreview(services, id, tiny ? PageFileTinyThumbnail : PageFileSmallThumbnail, *preview);
    // The tiny preview comes from the small one just made, which spares a second pass over the
    // full page.
    if (!tiny && !Exists(id, PageFileTinyThumbnail))
        WritePreview(services, id, PageFileTinyThumbnail, *TinyFromSmall(services, *preview, info));
    return preview;
}

CPtr<Image::IImage> PagePreviews::MakePreview(Image::IImageServices& services, int32_t id, const Image::IImage& image,
                                              bool tiny)
{
    // The image becomes the only page of a new document, hence page 0.
    return MakePreview(services, id, *ImageDocument(services, image), 0, tiny);
}

namespace PagePreviews
{
CPageImageFiles PageImageFiles(int32_t id, int32_t rawId, int32_t rawIndex)
{
    CPageImageFiles files;
    files.Processed = GetWorkspaceItemFilePath(id, PageFileProcessed);
    // Raw stays empty without a raw identifier, and FindImageSource takes an empty path as no raw
    // file.
    if (rawId != -1)
        files.Raw = GetWorkspaceItemFilePath(rawId, PageFileRaw);
    files.RawIndex = rawIndex;
    files.Image = GetWorkspaceItemFilePath(id, PageFileImage);
    return files;
}

// Returns the first usable source in the order processed, raw, page image. Only the raw file uses
// the page index; the other two are read at page 0.
std::optional<CImageSource> FindImageSource(Image::IImageServices& services, const CPageImageFiles& files)
{
    if (FileSystem::Exists(files.Processed))
        return CImageSource{files.Processed};
    if (!files.Raw.isEmpty() && FileSystem::Exists(files.Raw)) {
        // A raw file that is not an image means no source at all, even when a page image file
        // exists.
        if (services.GetFileKind(files.Raw) == Image::FK_NotImage)
            return std::nullopt;
        return CImageSource{files.Raw, files.RawIndex};
    }
    if (FileSystem::Exists(files.Image))
        return CImageSource{files.Image, 0, Image::OF_SingleImage};
    return std::nullopt;
}

// Fits the page into the preview box with its proportions kept. A page of 2480 by 3508 has small
// factors 0.31331 and 0.31357; the lesser one gives 777 by 1099. A page smaller than the box gets
// a factor above 1. Width and height must be positive, as both are divisors.
QSize PreviewSize(const Image::CImageInfo& page, bool tiny)
{
    const int32_t boxWidth = tiny ? kTinyWidth : kSmallWidth;
    const int32_t boxHeight = tiny ? kTinyHeight : kSmallHeight;
    const double factor = std::min(double(boxWidth) / page.Width, double(boxHeight) / page.Height);
    // A very long page could round to nothing: 10000 by 10 in the tiny box gives a height of
    // 0.106, which is raised to 1.
    return {int(std::max<int64_t>(1, std::llround(page.Width * factor))),
            int(std::max<int64_t>(1, std::llround(page.Height * factor)))};
}

CPtr<Image::IImageDocument> ImageDocument(Image::IImageServices& services, const Image::IImage& image)
{
    return services.CreateDocument(image, *PageImageLibrary::CreateDocumentMode(), {}, 0);
}

CPtr<Image::IImage> TinyFromSmall(Image::IImageServices& services, const Image::IImage& small,
                                  const Image::CImageInfo& page)
{
    // The size is worked out from the original page, not from the small preview, so the rounding
    // of the small size does not carry over into the tiny one.
    const QSize size = PreviewSize(page, true);
    return ImageDocument(services, small)->GetPreview(0, size.width(), size.height());
}

// The temporary file lies in the same folder as the preview it is named after. The atomic counter
// gives concurrent callers in this process different names; it starts at 0 again in each run.
CUnicodeString TemporaryPreviewPath(const CUnicodeString& path)
{
    static std::atomic<uint32_t> counter{0};
    const QFileInfo info(path);
    return info.path() + u'/' + TemporaryPreviewName(info.fileName(), counter++);
}

// Gives the preview name inside a temporary name, or an empty string when the name does not have
// that form. In ".12.png.7.part" the number ends at index 9 and the last dot before it is at 7,
// which leaves "12.png".
CUnicodeString PreviewOfTemporaryName(const CUnicodeString& name)
{
    if (!name.startsWith(u'.') || !name.endsWith(kTemporaryPreviewEnd))
        return {};
    const qsizetype numberEnd = name.size() - kTemporaryPreviewEnd.size();
    // For the bare name ".part" nothing precedes the ending, and a start index of -1 would make
    // lastIndexOf search from the end of the string.
    const qsizetype dot = numberEnd > 0 ? name.lastIndexOf(u'.', numberEnd - 1) : -1;
    // The dot before the number must leave at least one character for the preview name after the
    // leading dot.
    if (dot < 2)
        return {};
    bool isNumber = false;
    const uint32_t number = name.mid(dot + 1, numberEnd - dot - 1).toUInt(&isNumber);
    const CUnicodeString preview = name.mid(1, dot - 1);
    // Building the name again rejects numbers that parse but were not written this way, such as
    // "07", which would come back as "7".
    return isNumber && TemporaryPreviewName(preview, number) == name ? preview : CUnicodeString();
}

// Writes both previews under temporary names and returns their paths; the caller then has to pass
// them to PlacePreviewFiles or RemovePreviewFiles. The page argument describes the full page, not
// the small image, because the tiny size is derived from it.
CPreviewFiles WritePreviewsAhead(Image::IImageServices& services, const Image::IImage& small,
                                 const Image::CImageInfo& page)
{
    CPreviewFiles files;
    try {
        // Identifier 0 serves only to form a path here; the page's own identifier comes with
        // PlacePreviewFiles. The path is stored before the write so that the handler below knows
        // what to remove.
        files.Small = TemporaryPreviewPath(GetWorkspaceItemFilePath(0, PageFileSmallThumbnail));
        WritePreviewFile(services, files.Small, small);
        files.Tiny = TemporaryPreviewPath(GetWorkspaceItemFilePath(0, PageFileTinyThumbnail));
        WritePreviewFile(services, files.Tiny, *TinyFromSmall(services, small, page));
    } catch (...) {
        // If the tiny preview fails, the small one already written goes too, so the caller never
        // gets half a pair.
        RemovePreviewFiles(files);
        throw;
    }
    return files;
}

// Moves each temporary file to the preview path of the page. A failed move raises nothing: the
// temporary file is dropped, and PreviewImage can make a preview that is absent when it is asked
// for.
void PlacePreviewFiles(CPreviewFiles& files, int32_t id)
{
    const auto place = [id](CUnicodeString& temporary, TPageFileKind kind) {
        if (temporary.isEmpty())
            return;
        try {
            // The target path comes first, the temporary file second.
            FileSystem::RenameFile(GetWorkspaceItemFilePath(id, kind), temporary);
        } catch (const CException&) {
            RemoveFileIgnoreErrors(temporary);
        }
        // The path is emptied whether or not the move worked, so a later RemovePreviewFiles finds
        // nothing to do.
        temporary.clear();
    };
    place(files.Small, PageFileSmallThumbnail);
    place(files.Tiny, PageFileTinyThumbnail);
}

// Can be called on a pair that is half filled, already placed or already removed, since empty
// paths are skipped.
void RemovePreviewFiles(CPreviewFiles& files)
{
    for (CUnicodeString* temporary : {&files.Small, &files.Tiny}) {
        if (!temporary->isEmpty())
            RemoveFileIgnoreErrors(*temporary);
        temporary->clear();
    }
}

void WritePreviewFile(Image::IImageServices& services, const CUnicodeString& path, const Image::IImage& preview)
{
    // The mode depends on the preview's own colour type, not on that of the page it was made from.
    const CPtr<Image::IImageSaveParams> params =
        SaveParams(services, Image::FF_Png, preview.GetColorType() == Image::CT_Color ? 12 : 8);
    try {
        WriteImageFile(services, path, preview, *params);
    } catch (...) {
        // A partly written file has to go, because PreviewImage judges a preview only by whether
        // its file exists.
        RemoveFileIgnoreErrors(path);
        throw;
    }
}
} // namespace PagePreviews

// Records that the page has a readable image. Clearing IsImageMissing lets PreviewImage work
// again, and the thumbnail bitmap is freed because it may show an earlier image.
void CPage::TakeOverGeometry(const Image::CImageInfo& info)
{
    IsImageMissing = false;
    FreeThumbnailBitmap();
    ImageRect = QRect(0, 0, info.Width, info.Height);
    IsGeometryKnown = true;
    XResolution = info.XResolution;
}

// Reads size and resolution without decoding the page. On failure it neither warns nor marks the
// image missing, so PreviewImage can still fall back to GetImage.
std::optional<Image::CImageInfo> CPage::ReadImageInfo()
{
    try {
        const CPtr<Image::IImageServices> services = ImageServices();
        const std::optional<CImageSource> source = FindImageSource(*services, *this);
        if (!source)
            return std::nullopt;
        const Image::CImageInfo info = services->OpenImageFile(source->Path, source->Flags)->GetPageInfo(source->Page);
        TakeOverGeometry(info);
        return info;
    } catch (const CException&) {
        return std::nullopt;
    }
}

CPtr<Image::IImage> CPage::GetImage()
{
    CPtr<Image::IImage> image;
    try {
        const CPtr<Image::IImageServices> services = ImageServices();
        if (const std::optional<CImageSource> source = FindImageSource(*services, *this))
            image = services->OpenImageFile(source->Path, source->Flags)->GetPage(source->Page);
    } catch (const CException& e) {
        // Shown once: while the image stays missing, further failures are silent.
        if (!IsImageMissing)
            Warning(e);
        image = nullptr;
    }

    // No source and a failed read end alike here. The mark is set only after the handler above has
    // tested it; otherwise the first warning would be lost.
    if (!image) {
        MarkImageMissing();
        return nullptr;
    }
    TakeOverGeometry(image->GetImageInfo());
    return image;
}

// Returns the page in its encoded form when ReadEncodedPage can supply it. An empty result is not
// treated as a missing image: there is no warning or mark, and the geometry stays as it was.
std::optional<Image::CEncodedPage> CPage::GetEncodedImage()
{
    std::optional<Image::CEncodedPage> encoded;
    try {
        const CPtr<Image::IImageServices> services = ImageServices();
        if (const std::optional<CImageSource> source = FindImageSource(*services, *this))
            encoded = Image::ReadEncodedPage(source->Path, source->Page);
    } catch (const CException&) {
        return std::nullopt;
    }
    if (encoded)
        TakeOverGeometry({encoded->Width, encoded->Height, encoded->XResolution, encoded->YResolution});
    return encoded;
}

CPtr<Image::IImage> CPage::GetPreviewImage(bool tiny)
{
    return PreviewImage(tiny, true);
}

void CPage::MakeSmallPreview()
{
    // The result is dropped; the call matters for the files it leaves. A small preview that exists
    // already is not opened.
    PreviewImage(false, false);
}

// open: whether a preview that is there already is opened and returned; one that is made is returned always.
CPtr<Image::IImage> CPage::PreviewImage(bool tiny, bool open)
{
    if (IsImageMissing)
        return nullptr;
    const TPageFileKind requested = tiny ? PageFileTinyThumbnail : PageFileSmallThumbnail;
    const CPtr<Image::IImageServices> services = ImageServices();

    // The best file to make the preview from, the preview itself first.
    TPageFileKind found;
    // A tiny preview may be made from the small one, but a small preview is never made from the
    // tiny one.
    if (tiny && Exists(Id, PageFileTinyThumbnail))
        found = PageFileTinyThumbnail;
    else if (Exists(Id, PageFileSmallThumbnail))
        found = PageFileSmallThumbnail;
    else if (Exists(Id, PageFileProcessed))
        found = PageFileProcessed;
    else if (RawId != -1 && Exists(RawId, PageFileRaw) &&
             services->GetFileKind(GetWorkspaceItemFilePath(RawId, PageFileRaw)) != Image::FK_NotImage)
        found = PageFileRaw;
    else if (Exists(Id, PageFileImage))
        found = PageFileImage;
    else {
        MarkImageMissing();
        return nullptr;
    }

    // The geometry comes from the file's headers; the page image is decoded only to make the preview, and
    // then shrunk while it is decoded where its format allows.
    CPtr<Image::IImage> image;
    // Even with a preview on disk, unknown geometry must be read from the page's source first. If
    // neither the headers nor decoding work, the page counts as missing and the preview is not
    // returned.
    if (!IsGeometryKnown && !ReadImageInfo()) {
        image = GetImage();
        if (IsImageMissing)
            return nullptr;
    }

    try {
        // With open false, null means that the preview is already there, not that something
        // failed.
        if (found == requested)
            return open ? OpenPage(*services, Id, requested) : nullptr;
        // An image decoded above for its geometry is used again, which avoids opening the source
        // twice.
        if (image)
            return PagePreviews::MakePreview(*services, Id, *image, tiny);
        CPtr<Image::IImageDocument> document;
        int32_t page = 0;
        switch (found) {
        case PageFileRaw:
            document = services->OpenImageFile(GetWorkspaceItemFilePath(RawId, PageFileRaw), 0);
            // Only a raw file can hold the page at another index; the other sources keep page 0.
            page = RawIndex;
            break;
        case PageFileImage:
            document = services->OpenImageFile(GetWorkspaceItemFilePath(Id, PageFileImage), Image::OF_SingleImage);
            break;
        // Covers the processed image and, for a tiny request, the existing small preview.
        default:
            document = services->OpenImageFile(GetWorkspaceItemFilePath(Id, found), 0);
            break;
        }
        return PagePreviews::MakePreview(*services, Id, *document, page, tiny);
    } catch (const CException& e) {
        Warning(e);
        // A damaged preview goes, so that the next request makes it again.
        if (found == requested)
            RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(Id, requested));
        // With the mark set, further calls return null at once; in this file TakeOverGeometry is
        // what clears it.
        MarkImageMissing();
        return nullptr;
    }
}
