#pragma once

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Image/Rect.h"

#include <cstdint>
#include <vector>

namespace VexaBarcodes
{
// The types that zxing-cpp reads for this layer: EAN-13, EAN-8, UPC-A, UPC-E, Code 128 and UCC/GS1-128,
// Code 93, PDF417, and with `twoDimensional` Aztec, DataMatrix and QR code.
uint32_t ZXingTypes(uint32_t types, bool twoDimensional);

// Reads the barcodes of those types (of `types`) on an 8-bit gray image (rows of `width` bytes, in order)
// and appends them, in image coordinates, with the direction in which each reads. `bilevel`: the image
// holds only black and white. zxing-cpp 1.4 finds Aztec and DataMatrix symbols only in the middle of what it
// reads, so these are read around each of `compactBlobs` (see FindCompactBlobs).
void ReadWithZXing(const uint8_t* gray, int32_t width, int32_t height, uint32_t types, bool twoDimensional,
                   bool bilevel, const std::vector<Image::CRect>& compactBlobs, std::vector<CFoundBarcode>& results);
} // namespace VexaBarcodes
