#pragma once

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/UnicodeString.h"

#include <QSize>

#include <cstdint>
#include <optional>

// The preview files of a page identifier: the tiny preview (at most 106 by 150 pixels) and the small one
// (at most 777 by 1100), both PNG, gray for a black and white image.
namespace PagePreviews
{
// Makes the tiny or small preview of the page of the document and writes it as the identifier's file; the
// small one brings the tiny one when that is missing, scaled down from the small one. Returns the requested
// preview. A failure removes the file it was writing and raises.
CPtr<Image::IImage> MakePreview(Image::IImageServices& services, int32_t id, const Image::IImageDocument& document,
                                int32_t page, bool tiny);
// The same from an image at hand.
CPtr<Image::IImage> MakePreview(Image::IImageServices& services, int32_t id, const Image::IImage& image, bool tiny);

// The files a page image may lie in: the processed image, the page of the raw file, the plain page image.
struct CPageImageFiles
{
    CUnicodeString Processed;
    // Empty for a page without a raw file.
    CUnicodeString Raw;
    int32_t RawIndex = 0;
    CUnicodeString Image;
};
CPageImageFiles PageImageFiles(int32_t id, int32_t rawId, int32_t rawIndex);

// Where the page image lies: the file, the page in it and how to open it.
struct CImageSource
{
    CUnicodeString Path;
    int32_t Page = 0;
    uint32_t Flags = 0;
};
// The best file of the page image that exists; none when no file exists or the raw file cannot be an image.
std::optional<CImageSource> FindImageSource(Image::IImageServices& services, const CPageImageFiles& files);

// The size of the tiny or small preview of a page of the size: the page scaled to fit the box, keeping its
// aspect.
QSize PreviewSize(const Image::CImageInfo& page, bool tiny);
// A document whose one page is the image.
CPtr<Image::IImageDocument> ImageDocument(Image::IImageServices& services, const Image::IImage& image);
// The tiny preview of a page of the size, scaled down from its small preview.
CPtr<Image::IImage> TinyFromSmall(Image::IImageServices& services, const Image::IImage& small,
                                  const Image::CImageInfo& page);
// Writes the preview as a PNG file; a failure leaves no part of the file behind and raises.
void WritePreviewFile(Image::IImageServices& services, const CUnicodeString& path, const Image::IImage& preview);
// A name beside the preview file, under which a new preview is written before it is put in place; no other
// writer of this program uses it, the start's check of the data folder passes over it, and a start removes
// one that an earlier run left.
CUnicodeString TemporaryPreviewPath(const CUnicodeString& path);
// The name of the preview file whose temporary TemporaryPreviewPath names so (".12.pys.3.part" is one of
// "12.pys"); empty for a name of any other shape.
CUnicodeString PreviewOfTemporaryName(const CUnicodeString& name);

// The small and tiny previews of a page made before the page has its identifier, under temporary names in
// the folders of the previews.
struct CPreviewFiles
{
    CUnicodeString Small;
    CUnicodeString Tiny;
};
// Writes the small preview and the tiny one scaled down from it, of a page of the size. A failure leaves no
// file behind and raises.
CPreviewFiles WritePreviewsAhead(Image::IImageServices& services, const Image::IImage& small,
                                 const Image::CImageInfo& page);
// Puts the files in place as the previews of the identifier. One that cannot be put there goes: the preview is
// made again when it is wanted.
void PlacePreviewFiles(CPreviewFiles& files, int32_t id);
void RemovePreviewFiles(CPreviewFiles& files);
} // namespace PagePreviews
