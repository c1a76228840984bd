#pragma once

#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Finds the start pattern of PDF417 symbols (bar, space, … of 8, 1, 1, 1, 1, 1, 1, 3 modules after a quiet
// zone) so that zxing-cpp reads them on that part of the page only: searching the whole page for them
// costs more than all other types together. The hits have the type BT_PDF417 and no text; the symbol
// lies after the pattern in reading direction.
class CPdf417Locator final : public ILineDecoder
{
public:
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;
};

// Where the symbol of a start pattern found at `pattern`, reading in `orientation`, may lie: after the
// pattern in reading direction, at most 35 times as wide as the pattern, and `margin` pixels round it.
Image::CRect Pdf417Area(const Image::CRect& pattern, uint32_t orientation, int32_t margin);
} // namespace VexaBarcodes
