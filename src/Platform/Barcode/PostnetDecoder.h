#pragma once

#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Postnet: a row of evenly spaced bars, tall or short, standing on one base line; five bars (two tall) per
// digit between two tall frame bars, and a check digit (dropped from the text) that brings the sum of
// the digits to a multiple of 10. The line must cross all bars, that is, the height of the short bars; the
// heights are then measured across the line, and the base line tells the reading direction.
// The number of evenly spaced bars from the bar `first` on: bars about as wide as it, spaces about as wide
// as the one after it.
int32_t EvenBarCount(const CLineReading& line, int32_t first);

class CPostnetDecoder final : public ILineDecoder
{
public:
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    // Reads the digits of the bars from `first` on into the hit, with the reach of the bars across the line.
    static bool ReadDigits(const CLineReading& line, int32_t first, int32_t barCount, double pitch, CLineHit& hit);
};
} // namespace VexaBarcodes
