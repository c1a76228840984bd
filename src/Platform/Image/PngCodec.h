#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct Pix;

namespace Image
{
// Encodes an image in one of the three forms as PNG (1-bit or 8-bit gray, or 8-bit RGB) with its
// resolution. Tuned for speed, as previews are written while the operator waits: the fastest zlib level and
// one fixed row filter instead of trying every filter on every row, at files about a fifth larger than the
// smallest. A failure raises "ERR_IMAGE_OPERATION_FAILED" with libpng's text.
QByteArray EncodePng(Pix* pix);

CPageHeader ReadPngHeader(const uint8_t* data, size_t size);
// The picture; gray with transparency stays gray, put on white.
CPixPtr DecodePng(const uint8_t* data, size_t size);
} // namespace Image
