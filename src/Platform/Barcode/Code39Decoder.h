#pragma once

#include "Platform/Barcode/ElementWidths.h"
#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Code 39: the plain symbol between its '*' start and stop characters, the same with a check character
// (mod 43; dropped from the text), and symbols printed without the '*' characters, which need wider quiet
// zones, three characters at least, uniform widths (CWidthStats::IsUniform), characters equally wide, bars
// at least eight modules long, and no bars like theirs close beyond the quiet zones (a piece of a symbol).
class CCode39Decoder final : public ILineDecoder
{
public:
    explicit CCode39Decoder(uint32_t types);
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    // Reads characters from the bar `first` on up to a quiet zone; returns the run after the last bar of
    // the last character (its quiet zone), or -1, the widths read, and how much wider in pixels the widest
    // character is than the narrowest.
    static int32_t ReadCharacters(const CLineReading& line, int32_t first, double narrow, std::string& text,
                                  CWidthStats& stats, int32_t& widthSpread);

    bool m_plain;
    bool m_check;
    bool m_withoutAsterisk;
};
} // namespace VexaBarcodes
