#include "Workspace/Page.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/PageImageLibrary.h"
#include "Workspace/PagePreviews.h"

#include <algorithm>
#include <optional>

using namespace PageImageLibrary;

namespace
{
// The largest preview sizes, width by height.
constexpr int32_t kTinyWidth = 106;
constexpr int32_t kTinyHeight = 150;
constexpr int32_t kSmallWidth = 777;
constexpr int32_t kSmallHeight = 1100;

bool Exists(int32_t id, TPageFileKind kind)
{
    return FileSystem::Exists(GetWorkspaceItemFilePath(id, kind));
}

CPtr<Image::IImage> OpenPage(Image::IImageServices& services, int32_t id, TPageFileKind kind, int32_t page = 0)
{
    return services.OpenImageFile(GetWorkspaceItemFilePath(id, kind), 0)->GetPage(page);
}

// Where the page image lies: the file, the page in it and how to open it.
struct CImageSource
{
    CUnicodeString Path;
    int32_t Page = 0;
    uint32_t Flags = 0;
};

// The best file of the page image: the processed image, else the page of the raw file, else the plain
// page image. None when no file exists or the raw file cannot be an image.
std::optional<CImageSource> FindImageSource(Image::IImageServices& services, const CPage& page)
{
    if (Exists(page.Id, PageFileProcessed))
        return CImageSource{GetWorkspaceItemFilePath(page.Id, PageFileProcessed)};
    if (page.RawId != -1 && Exists(page.RawId, PageFileRaw)) {
        const CUnicodeString raw = GetWorkspaceItemFilePath(page.RawId, PageFileRaw);
        if (services.GetFileKind(raw) == Image::FK_NotImage)
            return std::nullopt;
        return CImageSource{raw, page.RawIndex};
    }
    if (Exists(page.Id, PageFileImage))
        return CImageSource{GetWorkspaceItemFilePath(page.Id, PageFileImage), 0, Image::OF_SingleImage};
    return std::nullopt;
}

void TakeOverGeometry(CPage& page, const Image::CImageInfo& info)
{
    page.IsImageMissing = false;
    page.FreeThumbnailBitmap();
    page.ImageRect = QRect(0, 0, info.Width, info.Height);
    page.IsGeometryKnown = true;
    page.XResolution = info.XResolution;
}

// The geometry from the headers of the image file, without decoding it; false when they cannot be read.
bool ReadGeometry(Image::IImageServices& services, CPage& page)
{
    try {
        const std::optional<CImageSource> source = FindImageSource(services, page);
        if (!source)
            return false;
        TakeOverGeometry(page, services.OpenImageFile(source->Path, source->Flags)->GetPageInfo(source->Page));
        return true;
    } catch (const CException&) {
        return false;
    }
}

double FitFactor(const Image::IImage& image, int32_t width, int32_t height)
{
    const Image::CImageInfo info = image.GetImageInfo();
    return std::min(double(width) / info.Width, double(height) / info.Height);
}

// Writes the image as the preview file of the kind; a failure leaves no part of the file behind.
void WritePreview(Image::IImageServices& services, int32_t id, TPageFileKind kind, const Image::IImage& preview,
                  const Image::IImageSaveParams& params)
{
    const CUnicodeString path = GetWorkspaceItemFilePath(id, kind);
    try {
        WriteImageFile(services, path, preview, params);
    } catch (...) {
        RemoveFileIgnoreErrors(path);
        throw;
    }
}
} // namespace

CPtr<Image::IImage> PagePreviews::MakePreview(Image::IImageServices& services, int32_t id, const Image::IImage& image,
                                              bool tiny)
{
    const CPtr<Image::IImageSaveParams> params =
        SaveParams(services, Image::FF_Png, image.GetColorType() == Image::CT_Color ? 12 : 8);
    const CPtr<Image::IImageTransformationServices> transformations = TransformationServices();
    const double factor = tiny ? FitFactor(image, kTinyWidth, kTinyHeight) : FitFactor(image, kSmallWidth, kSmallHeight);
    // Previews are never scaled from black and white: gray keeps thin lines visible.
    CPtr<Image::IImage> gray;
    if (image.GetColorType() == Image::CT_BlackWhite)
        gray = transformations->ConvertToGray(image);
    const CPtr<Image::IImage> preview = transformations->Scale(gray ? *gray : image, factor);
    WritePreview(services, id, tiny ? PageFileTinyThumbnail : PageFileSmallThumbnail, *preview, *params);
    if (!tiny && !Exists(id, PageFileTinyThumbnail)) {
        const double tinyFactor = std::min(double(kTinyWidth) / kSmallWidth, double(kTinyHeight) / kSmallHeight);
        WritePreview(services, id, PageFileTinyThumbnail, *transformations->Scale(*preview, tinyFactor), *params);
    }
    return preview;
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

    if (!image) {
        MarkImageMissing();
        return nullptr;
    }
    TakeOverGeometry(*this, image->GetImageInfo());
    return image;
}

CPtr<Image::IImage> CPage::GetPreviewImage(bool tiny)
{
    if (IsImageMissing)
        return nullptr;
    const TPageFileKind requested = tiny ? PageFileTinyThumbnail : PageFileSmallThumbnail;
    const CPtr<Image::IImageServices> services = ImageServices();

    // The best file to make the preview from, the preview itself first.
    TPageFileKind found;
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

    // The page image is decoded only when the preview is made from it; a preview made from a preview
    // needs only the geometry, which the file's headers give.
    const bool fromPreview = found == PageFileTinyThumbnail || found == PageFileSmallThumbnail;
    CPtr<Image::IImage> image;
    if (!IsGeometryKnown && !(fromPreview && ReadGeometry(*services, *this))) {
        image = GetImage();
        if (IsImageMissing)
            return nullptr;
    }

    try {
        if (found == requested)
            return OpenPage(*services, Id, requested);
        if (!image || fromPreview) {
            switch (found) {
            case PageFileRaw:
                image = OpenPage(*services, RawId, PageFileRaw, RawIndex);
                break;
            case PageFileImage:
                image = services->OpenImageFile(GetWorkspaceItemFilePath(Id, PageFileImage), Image::OF_SingleImage)
                            ->GetPage(0);
                break;
            default:
                image = OpenPage(*services, Id, found);
                break;
            }
        }
        return PagePreviews::MakePreview(*services, Id, *image, tiny);
    } catch (const CException& e) {
        Warning(e);
        // A damaged preview goes, so that the next request makes it again.
        if (found == requested)
            RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(Id, requested));
        MarkImageMissing();
        return nullptr;
    }
}
