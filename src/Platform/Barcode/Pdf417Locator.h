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
} // namespace VexaBarcodes
