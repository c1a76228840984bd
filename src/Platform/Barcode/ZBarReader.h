#pragma once

#include "Platform/Barcode/FoundBarcode.h"

#include <cstdint>
#include <vector>

namespace VexaBarcodes
{
// The types that zbar reads for this layer: EAN-13, EAN-8, UPC-A, UPC-E, Code 128, UCC/GS1-128 and
// Code 93.
uint32_t ZBarTypes(uint32_t types);

// Reads the barcodes of those types on an 8-bit gray image (rows of `width` bytes, in order) along rows
// and columns, one every `lineStep` pixels. A symbol counts when at least two lines read it. zbar gives
// one value of one type once, with the points of every line that read it: the rectangle spans all
// places where the value stands, and the direction is that of the first reading. Appends them in image
// coordinates. Failures raise standard exceptions.
void ReadWithZBar(const uint8_t* gray, int32_t width, int32_t height, uint32_t types, int32_t lineStep,
                  std::vector<CFoundBarcode>& results);
} // namespace VexaBarcodes
