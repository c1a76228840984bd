#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstddef>
#include <cstdint>

// JPEG files through libjpeg (by way of Leptonica), upright as their EXIF orientation says. Data that
// libjpeg finds truncated or corrupt is damaged: it is never shown with the missing part filled in.
namespace Image
{
// The page header: the upright size and resolution. Sizes that the file's data cannot fill (at least one
// bit per 8 by 8 block of the first scan) are refused as damaged before anything is decoded.
CPageHeader ReadJpegHeader(const uint8_t* data, size_t size);
// The orientation code of the file's EXIF data; 1 without one.
int ReadJpegOrientation(const uint8_t* data, size_t size);
// The upright picture, reduced by 1, 2, 4 or 8 while decoding (sizes rounded up).
CPixPtr DecodeJpeg(const uint8_t* data, size_t size, int32_t reduction);

// Whether the data ends with the end-of-image marker (zero bytes after it, as some writers pad files,
// are allowed): a cheap test that a JPEG file was written completely, without decoding it.
bool JpegDataIsComplete(const uint8_t* data, size_t size);
// The same for a file, reading only its end; false when it cannot be read.
bool JpegFileIsComplete(const CUnicodeString& path);
// The same test as JpegFileIsComplete of a file's bytes in memory.
bool JpegFileBytesAreComplete(const uint8_t* data, size_t size);
} // namespace Image
