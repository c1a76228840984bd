#pragma once

#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Finds rows of evenly spaced bars at the pitch of Postnet, a dozen at least, whether or not they read as a
// symbol: where a scan line runs along a Postnet symbol turned by a degree or more, it crosses a stretch of
// its bars before it leaves the short ones. Only there is the page read again turned. The hits have the
// type BT_Postnet and no text.
class CPostnetLocator final : public ILineDecoder
{
public:
    explicit CPostnetLocator(int32_t resolution);
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    int32_t m_minimumPitch;
    int32_t m_maximumPitch;
};
} // namespace VexaBarcodes
