#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct Pix;

// JPEG 2000 files (the JP2 container) through Leptonica's coder, with the resolution boxes that the coder
// neither reads nor writes.
namespace Image
{
// A JP2 file of the image (gray or colour) at the quality in percent, with its resolution. A failure
// raises "ERR_IMAGE_OPERATION_FAILED".
QByteArray EncodeJpeg2k(Pix* pix, int32_t quality);

// The page header. A code stream that ends before its last tile or leaves tiles out is refused as damaged
// before anything is decoded.
CPageHeader ReadJpeg2kHeader(const uint8_t* data, size_t size);
CPixPtr DecodeJpeg2k(const uint8_t* data, size_t size);

// The capture resolution (else the display resolution) in dots per inch; both 0 when the file has none.
void ReadJpeg2kResolution(const uint8_t* data, size_t size, int32_t& x, int32_t& y);
// The file with a capture-resolution box added to its header box; unchanged when it has no header box.
QByteArray AddJpeg2kResolution(const QByteArray& file, int32_t x, int32_t y);
} // namespace Image
