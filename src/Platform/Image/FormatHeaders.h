#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/ImageFileFormat.h"

#include <cstddef>
#include <cstdint>

// Format detection by content and what the readers of the formats share. Each format's reader (a codec
// file) reads its page header without decoding pixels; a header that cannot be read raises CImageDataError.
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

// Dots per inch of a density in dots per metre, 0 for none or nonsense.
int32_t DotsPerInchOfMetre(double dotsPerMetre);
} // namespace Image
