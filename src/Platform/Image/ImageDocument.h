#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Image
{
// The pages of an opened image file, or of a document made from an image.
class IImageDocument : public virtual IObject
{
public:
    virtual int32_t GetPageCount() const = 0;
    // Size and resolution of a page, read from the file without decoding its pixels.
    virtual CImageInfo GetPageInfo(int32_t page) const = 0;
    // Decodes a page; a page that does not exist or cannot be decoded raises a file error.
    virtual CPtr<IImage> GetPage(int32_t page) const = 0;
    // The page scaled to the size for a preview, gray or colour (black and white becomes gray), with the
    // page's resolution. Smoothed where it shrinks, so that fine lines show as gray rather than as stripes;
    // JPEG pages and plain 8-bit TIFF pages are shrunk while they are decoded, so that the page at its full
    // size never exists. Errors as GetPage.
    virtual CPtr<IImage> GetPreview(int32_t page, int32_t width, int32_t height) const = 0;
    // The memory in bytes that decoding the page takes at the most, read from its header: GetPage's, or with a
    // width and a height GetPreview's for a preview of that size. Errors as GetPageInfo.
    virtual int64_t GetDecodingMemory(int32_t page, int32_t width = 0, int32_t height = 0) const = 0;
    // Decodes the page only to find that all of its data can be read, at the least cost its format allows
    // (JPEG pages reduced while they are decoded), and keeps nothing. Errors as GetPage.
    virtual void CheckPage(int32_t page) const = 0;
};

// The bytes of an image file read once into memory of their own (ReadImageFile): a document made from them
// reads its pages there, and whoever holds them may write or hash them knowing they are what was read.
struct CImageFileBytes
{
    std::shared_ptr<const uint8_t> Data;
    size_t Size = 0;
};
// The file's bytes; raises as OpenImageDocument for a file that cannot be read, is no regular file or is
// too large.
CImageFileBytes ReadImageFile(const CUnicodeString& path);

// The document of an image file; with `singleImage` only its first page.
CPtr<IImageDocument> OpenImageDocument(const CUnicodeString& path, bool singleImage);
// The same of a file's bytes read already; `name` stands for the file in errors.
CPtr<IImageDocument> OpenImageDocument(const CUnicodeString& name, const CImageFileBytes& bytes, bool singleImage);
// The document of a single-image file whose page is known already (a page this program has just written):
// the file is read only when the page's pixels are asked for.
CPtr<IImageDocument> OpenKnownImageDocument(const CUnicodeString& path, const CImageInfo& page);
// A document whose one page is the image.
CPtr<IImageDocument> CreateImageDocument(const CPtr<IImage>& image);
} // namespace Image
