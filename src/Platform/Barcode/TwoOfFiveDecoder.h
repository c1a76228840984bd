#pragma once

#include "Platform/Barcode/ElementWidths.h"
#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// The two-of-five family: Interleaved 2 of 5 (digit pairs in bars and spaces; plain or with a check digit,
// weights 3 and 1, dropped from the text), Industrial and IATA 2 of 5 (digits in the bars, narrow spaces;
// they differ in their start and stop) and Matrix 2 of 5 (digits in bar-space-bar-space-bar). Without a
// check digit a symbol counts only with uniform widths (CWidthStats::IsUniform) and quiet zones measured
// by them.
class CTwoOfFiveDecoder final : public ILineDecoder
{
public:
    explicit CTwoOfFiveDecoder(uint32_t types);
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    // Each returns the run of the quiet zone after the symbol, or -1, the digits and the widths read.
    static int32_t ReadInterleaved(const CLineReading& line, int32_t first, std::string& digits, CWidthStats& stats);
    static int32_t ReadBarsOnly(const CLineReading& line, int32_t first, bool iata, std::string& digits,
                                CWidthStats& stats);
    static int32_t ReadMatrix(const CLineReading& line, int32_t first, std::string& digits, CWidthStats& stats);

    uint32_t m_types;
};
} // namespace VexaBarcodes
