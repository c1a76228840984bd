#pragma once

#include "Platform/Barcode/FoundBarcode.h"

#include <cstdint>
#include <vector>

namespace VexaBarcodes
{
// The types that zxing-cpp reads for this layer: EAN-13, EAN-8, UPC-A, UPC-E, Code 128 and UCC/GS1-128,
// Code 93, PDF417, and with `twoDimensional` Aztec, DataMatrix and QR code.
uint32_t ZXingTypes(uint32_t types, bool twoDimensional);

// Reads the barcodes of those types (of `types`) on an 8-bit gray image (rows of `width` bytes, in order)
// and appends them, in image coordinates, with the direction in which each reads. `bilevel`: the image
// holds only black and white.
void ReadWithZXing(const uint8_t* gray, int32_t width, int32_t height, uint32_t types, bool twoDimensional,
                   bool bilevel, std::vector<CFoundBarcode>& results);
} // namespace VexaBarcodes
