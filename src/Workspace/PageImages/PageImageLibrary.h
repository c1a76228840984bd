#pragma once

#include "Platform/Image/ImageFileFormat.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTransformationServices.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// The objects of the image library that the pages use, made by class name through the object factory. A
// class that is not registered raises "ERR_CLASS_NOT_REGISTERED"; one without the interface is an
// internal error.
namespace PageImageLibrary
{
CPtr<Image::IImageServices> ImageServices();
CPtr<Image::IImageTransformationServices> TransformationServices();
CPtr<Image::IImageModification> ImageModification(const Image::CRect& rect);
CPtr<Image::IRegion> Region(const Image::CRect& rect);
CPtr<Image::ICreateDocumentMode> CreateDocumentMode();

// Save parameters of the format (FF_Png, FF_Tiff) with the mode code.
CPtr<Image::IImageSaveParams> SaveParams(Image::IImageServices& services, Image::TFileFormat format, int32_t mode);
// The TIFF compression code of a processed page image of the colour kind: ZIP for colour and grey, G4 for
// black and white.
int32_t TiffCompression(Image::TColorType colorType);
// Writes the image as the one page of the file, replacing it; makes the file's folder when it is missing.
void WriteImageFile(Image::IImageServices& services, const CUnicodeString& path, const Image::IImage& image,
                    const Image::IImageSaveParams& params);
} // namespace PageImageLibrary
