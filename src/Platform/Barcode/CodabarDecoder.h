#pragma once

#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Codabar between its start and stop characters (A to D, not part of the text), plain or with a check
// character (sum of all values a multiple of 16; dropped from the text). Without the check character a
// symbol counts only with uniform widths (CWidthStats::IsUniform) and quiet zones measured by them.
class CCodabarDecoder final : public ILineDecoder
{
public:
    explicit CCodabarDecoder(uint32_t types);
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    bool m_plain;
    bool m_check;
};
} // namespace VexaBarcodes
