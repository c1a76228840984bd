#pragma once

#include "Platform/Barcode/ElementWidths.h"
#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Code 39: the plain symbol between its '*' start and stop characters, the same with a check character
// (mod 43; dropped from the text), and symbols printed without the '*' characters, which need wider quiet
// zones, three characters at least, uniform widths (CWidthStats::IsUniform) and bars at least eight
// modules long.
class CCode39Decoder final : public ILineDecoder
{
public:
    explicit CCode39Decoder(uint32_t types);
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    // Reads characters from the bar `first` on up to a quiet zone; returns the run after the last bar of
    // the last character (its quiet zone), or -1, and the widths read.
    static int32_t ReadCharacters(const CLineReading& line, int32_t first, double narrow, std::string& text,
                                  CWidthStats& stats);

    bool m_plain;
    bool m_check;
    bool m_withoutAsterisk;
};
} // namespace VexaBarcodes
