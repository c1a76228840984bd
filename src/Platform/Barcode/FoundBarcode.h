#pragma once

#include "Platform/Image/Rect.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

namespace VexaBarcodes
{
// A barcode found on a page: where it lies (in pixels of the whole image), its decoded text, its type
// (one TBarcodeType bit) and the direction in which it reads (one TBarcodeOrientation).
struct CFoundBarcode
{
    Image::CRect Rect;
    CUnicodeString Text;
    uint32_t Type = 0;
    uint32_t Orientation = 0;

    friend bool operator==(const CFoundBarcode&, const CFoundBarcode&) = default;
};
} // namespace VexaBarcodes
