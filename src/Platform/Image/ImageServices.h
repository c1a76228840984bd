#pragma once

#include "Platform/Image/CreateDocumentMode.h"
#include "Platform/Image/ExtensionsManager.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ImageDocument.h"
#include "Platform/Image/ImageModification.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <QImage>

#include <cstdint>

class CArchive;

namespace Image
{
// What GetFileKind says of a file. 1 and 2 are never given.
enum TFileKind : int32_t
{
    FK_SingleImage = 0,
    FK_MultiPage = 3,
    FK_NotImage = 4,
};

enum TOpenFlags : uint32_t
{
    // Open the file as one image: its first page only.
    OF_SingleImage = 0x20000000,
};

// Opening, making and converting images ("Image.ImageServices"). Formats are told by content, never by
// the file name. Every failure raises an exception of the object library with the library's text.
class IImageServices : public virtual IObject
{
public:
    // FK_MultiPage for a TIFF or DCX file of several pages (or of none), FK_SingleImage for any other file
    // that opens as an image, FK_NotImage for everything else, a missing file included. A file that is not
    // FK_NotImage opens with OpenImageFile; its pages may still turn out to be damaged when decoded.
    virtual int32_t GetFileKind(const CUnicodeString& path) = 0;
    // Flags: 0 or OF_SingleImage.
    virtual CPtr<IImageDocument> OpenImageFile(const CUnicodeString& path, uint32_t flags) = 0;
    // A one-page document of the image made under the mode (see ICreateDocumentMode). The name and flags
    // are for documents of the library's own; callers pass an empty name and 0.
    virtual CPtr<IImageDocument> CreateDocument(const IImage& image, const ICreateDocumentMode& mode,
                                                const CUnicodeString& name, int32_t flags) = 0;
    // The part of the image in the modification's rectangle (clipped to the image); an empty part is refused.
    virtual CPtr<IImage> ApplyModification(const IImage& image, const IImageModification& modification) = 0;
    // An image stored in an archive by WriteImage. A damaged archive raises the archive's error, damaged
    // pixels "ERR_IMAGE_ARCHIVE_DAMAGED".
    virtual CPtr<IImage> ReadImage(CArchive& archive) = 0;
    virtual void WriteImage(CArchive& archive, const IImage& image) = 0;
    // The image for the views to draw, at its own size, with its resolution.
    virtual QImage CreateBitmap(const IImage& image) = 0;
    virtual CPtr<IExtensionsManager> GetExtensionsManager() = 0;
};

CPtr<IImageServices> CreateImageServices();
} // namespace Image
