#include "Workspace/Page.h"

#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/PageImageLibrary.h"

#include <algorithm>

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

// The factor that fits the image into the box; it enlarges an image smaller than the box.
double FitFactor(const Image::IImage& image, int32_t width, int32_t height)
{
    const Image::CImageInfo info = image.GetImageInfo();
    return std::min(double(width) / info.Width, double(height) / info.Height);
}
} // namespace

CPtr<Image::IImage> CPage::GetImage()
{
    CPtr<Image::IImage> image;
    try {
        const CPtr<Image::IImageServices> services = ImageServices();
        const CUnicodeString raw = RawId != -1 ? GetWorkspaceItemFilePath(RawId, PageFileRaw) : CUnicodeString();
        if (Exists(Id, PageFileProcessed)) {
            image = OpenPage(*services, Id, PageFileProcessed);
        } else if (!raw.isEmpty() && FileSystem::Exists(raw)) {
            // A raw file the library cannot use leaves the page without an image.
            if (services->GetFileKind(raw) != Image::FK_NotImage)
                image = services->OpenImageFile(raw, 0)->GetPage(RawIndex);
        } else if (Exists(Id, PageFileImage)) {
            image = services->OpenImageFile(GetWorkspaceItemFilePath(Id, PageFileImage), Image::OF_SingleImage)
                        ->GetPage(0);
        }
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
    IsImageMissing = false;
    FreeThumbnailBitmap();
    const Image::CImageInfo info = image->GetImageInfo();
    ImageRect = QRect(0, 0, info.Width, info.Height);
    IsGeometryKnown = true;
    XResolution = info.XResolution;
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

    CPtr<Image::IImage> image;
    if (!IsGeometryKnown) {
        image = GetImage();
        if (IsImageMissing)
            return nullptr;
    }

    TPageFileKind making = requested;
    try {
        if (found == requested)
            return OpenPage(*services, Id, requested);

        // A tiny preview is made from the small one when that exists.
        if (!image || found == PageFileSmallThumbnail) {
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

        const CPtr<Image::IImageSaveParams> params =
            SaveParams(*services, Image::FF_Png, image->GetColorType() == Image::CT_Color ? 12 : 8);
        const CPtr<Image::IImageTransformationServices> transformations = TransformationServices();
        const double factor = tiny ? FitFactor(*image, kTinyWidth, kTinyHeight)
                                   : FitFactor(*image, kSmallWidth, kSmallHeight);
        if (image->GetColorType() == Image::CT_BlackWhite)
            image = transformations->ConvertToGray(*image);
        const CPtr<Image::IImage> preview = transformations->Scale(*image, factor);
        WriteImageFile(*services, GetWorkspaceItemFilePath(Id, requested), *preview, *params);

        // The tiny preview comes with the small one, from the small one.
        if (!tiny && !Exists(Id, PageFileTinyThumbnail)) {
            making = PageFileTinyThumbnail;
            const double tinyFactor =
                std::min(double(kTinyWidth) / kSmallWidth, double(kTinyHeight) / kSmallHeight);
            WriteImageFile(*services, GetWorkspaceItemFilePath(Id, PageFileTinyThumbnail),
                           *transformations->Scale(*preview, tinyFactor), *params);
            making = requested;
        }
        return OpenPage(*services, Id, requested);
    } catch (const CException& e) {
        Warning(e);
        // The next request tries again.
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(Id, making));
        MarkImageMissing();
        return nullptr;
    }
}
