#include "Workspace/Items/Page.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"

namespace
{
// The page geometry while nothing is known of the image.
const QRect kPlaceholderRect(0, 0, 210, 297);

// The thumbnail that the data-capture-server client stored for the page identifier: an image file, or an
// archive holding one image object. It comes from outside: whatever fails to read leaves the page
// without a thumbnail, and nothing is reported.
CPtr<Image::IImage> ReadServerThumbnail(Image::IImageServices& services, int32_t id)
{
    const CUnicodeString path = GetWorkspaceItemFilePath(id, PageFileServerThumbnail);
    if (!FileSystem::Exists(path))
        return nullptr;
    try {
        try {
            return services.OpenImageFile(path, 0)->GetPage(0);
        } catch (const CException&) {
        }
        CFile file(path, CFile::OpenRead);
        CArchive archive(file, CArchive::Load);
        return services.ReadImage(archive);
    } catch (const std::exception&) {
        return nullptr;
    }
}
} // namespace

void CPage::MarkImageMissing()
{
    IsImageMissing = true;
    if (QVPageID != -1) {
        if (const CPtr<Image::IImage> thumbnail = ReadServerThumbnail(*PageImageLibrary::ImageServices(), Id)) {
            const Image::CImageInfo info = thumbnail->GetImageInfo();
            HasServerThumbnail = true;
            ImageRect = QRect(0, 0, info.Width, info.Height);
            IsGeometryKnown = true;
            XResolution = info.XResolution;
            return;
        }
    }
    ImageRect = kPlaceholderRect;
    IsGeometryKnown = true;
    XResolution = -1;
}

const QImage& CPage::GetServerThumbnail()
{
    PY_ASSERT(HasServerThumbnail);
    if (!ServerThumbnailBitmap.isNull())
        return ServerThumbnailBitmap;
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const CPtr<Image::IImage> thumbnail = ReadServerThumbnail(*services, Id);
    try {
        if (thumbnail)
            ServerThumbnailBitmap = services->CreateBitmap(*thumbnail);
    } catch (const std::exception&) {
        ServerThumbnailBitmap = QImage();
    }
    if (ServerThumbnailBitmap.isNull()) {
        // The view stops asking for it.
        ImageRect = kPlaceholderRect;
        XResolution = -1;
        HasServerThumbnail = false;
    }
    return ServerThumbnailBitmap;
}
