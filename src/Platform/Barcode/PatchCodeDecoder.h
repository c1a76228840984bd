#pragma once

#include "Platform/Barcode/LineDecoder.h"

namespace VexaBarcodes
{
// Patch codes: four long bars, two of them wide, with narrow spaces; the text names the patch ("Patch I",
// "Patch II", "Patch III", "Patch IV", "Patch VI", "Patch T"). A pattern read backward is another patch,
// so the search prefers the reading from the top (or the left) of the page (see CSymbolAssembler).
class CPatchCodeDecoder final : public ILineDecoder
{
public:
    // `minimumNarrow`: the narrowest element width accepted, in pixels.
    explicit CPatchCodeDecoder(int32_t minimumNarrow);
    void Decode(const CLineReading& line, std::vector<CLineHit>& hits) const override;

private:
    int32_t m_minimumNarrow;
};
} // namespace VexaBarcodes
