#pragma once

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Image/Rect.h"

#include <cstdint>
#include <vector>

namespace VexaBarcodes
{
// The types that zxing-cpp reads for this layer: PDF417, and with `twoDimensional` Aztec, DataMatrix and
// QR code.
uint32_t ZXingTypes(uint32_t types, bool twoDimensional);

// Types that zxing-cpp reads only inside areas where they may lie, not on the whole page: Aztec and
// DataMatrix, which zxing-cpp 1.4 finds only in the middle of what it reads, and PDF417, whose search over
// a whole page costs more than all other types together.
inline constexpr uint32_t AreaTypes = BT_Aztec | BT_DataMatrix | BT_PDF417;
struct CSearchArea
{
    Image::CRect Rect;
    uint32_t Types;
};

// Reads the barcodes of the types of `types` that zxing-cpp reads on an 8-bit gray image (rows of `width`
// bytes, in order): the area types inside their areas, the others on the whole image. Appends them, in
// image coordinates, with the direction in which each reads. `bilevel`: the image holds only black and
// white. Failures raise standard exceptions.
void ReadWithZXing(const uint8_t* gray, int32_t width, int32_t height, uint32_t types, bool twoDimensional,
                   bool bilevel, const std::vector<CSearchArea>& areas, std::vector<CFoundBarcode>& results);
} // namespace VexaBarcodes
