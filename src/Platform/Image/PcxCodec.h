#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// PCX pictures (run-length coded) and DCX files, which hold up to 1023 of them behind a table of offsets.
// Read: 1 bit (black and white), 1 bit in 4 planes and 4 bits (16 colours), 8 bits with or without a
// palette, 8 bits in 3 or 4 planes (colour). Written: black and white, gray with a gray palette, and
// colour in 3 planes.
namespace Image
{
constexpr uint32_t kDcxMagic = 987654321;
constexpr int32_t kDcxMaxPages = 1023;
constexpr size_t kDcxHeaderSize = 4 + 4 * (kDcxMaxPages + 1);

struct CByteRange
{
    size_t Offset;
    size_t Size;
};

CPageHeader ReadPcxHeader(const uint8_t* data, size_t size);
CPixPtr DecodePcx(const uint8_t* data, size_t size);
QByteArray EncodePcx(Pix* pix);

// Where the pages of a DCX file lie; each ends where the next one in the file begins.
QList<CByteRange> ReadDcxPages(const uint8_t* data, size_t size);
} // namespace Image
