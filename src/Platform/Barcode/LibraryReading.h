#pragma once

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Barcode/ZXingReader.h"

#include <cstdint>
#include <vector>

namespace VexaBarcodes
{
// The types that the decoding libraries read: zbar the linear ones it knows (ZBarReader.h), zxing-cpp
// PDF417 and the two-dimensional ones (ZXingReader.h).
uint32_t LibraryTypes(uint32_t types, bool twoDimensional);

// Reads the library types on an 8-bit gray image (rows of `width` bytes, in order) in a worker process
// (IsolatedWorker.h): a page on which a library ends abnormally yields no barcode of those types and a log
// line, never the end of the program. zbar reads along lines `lineStep` apart; zxing-cpp reads the area
// types inside their areas. A failure of the libraries that they report raises
// "ERR_BARCODE_SEARCH_FAILED".
std::vector<CFoundBarcode> ReadWithLibraries(const uint8_t* gray, int32_t width, int32_t height, uint32_t types,
                                             bool twoDimensional, bool bilevel, int32_t lineStep,
                                             const std::vector<CSearchArea>& areas);
} // namespace VexaBarcodes
