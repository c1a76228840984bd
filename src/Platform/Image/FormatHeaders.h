#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/ImageFileFormat.h"

#include <cstddef>
#include <cstdint>

// Format detection by content and the page headers of the one-page formats, read without decoding
// pixels. A header that cannot be read raises CImageDataError.
namespace Image
{
struct CPageHeader
{
    CImageInfo Info;
    // Bits per pixel of the image the decoder makes, for the size limits.
    int Bits = 32;
};

// The format of the file's content; FF_Unknown when it is none that is read.
TFileFormat DetectFileFormat(const uint8_t* data, size_t size);

CPageHeader ReadBmpHeader(const uint8_t* data, size_t size);
CPageHeader ReadPngHeader(const uint8_t* data, size_t size);
CPageHeader ReadGifHeader(const uint8_t* data, size_t size);
CPageHeader ReadJpegHeader(const uint8_t* data, size_t size);
CPageHeader ReadPnmHeader(const uint8_t* data, size_t size);
CPageHeader ReadJpeg2kHeader(const uint8_t* data, size_t size);

// Dots per inch of a density in dots per metre, 0 for none or nonsense.
int32_t DotsPerInchOfMetre(double dotsPerMetre);
} // namespace Image
