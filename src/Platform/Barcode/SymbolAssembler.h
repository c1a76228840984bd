#pragma once

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Barcode/LineDecoder.h"

#include <vector>

namespace VexaBarcodes
{
// Gathers the hits of the scan lines of one frame into symbols: hits of one decoder and reading direction
// on nearby lines over the same stretch belong to one symbol. A symbol counts when at least two lines
// agree on its type and text (the lines may disagree where one of them crossed a flaw); a patch code
// must also have bars at least as long as the symbol is wide.
class CSymbolAssembler
{
public:
    CSymbolAssembler(const CScanFrame& frame, int32_t lineStep);

    void Add(const CLineReading& line, int32_t across, int32_t decoder, const CLineHit& hit);
    // Appends the symbols found, in image coordinates of the frame's image.
    void Finish(std::vector<CFoundBarcode>& results) const;

private:
    struct CVote
    {
        uint32_t Type;
        std::string Text;
        int32_t Count;
        int32_t Along0, Along1, Across0, Across1;
    };
    struct CCluster
    {
        int32_t Decoder;
        bool Reversed;
        int32_t Along0, Along1, LastAcross;
        std::vector<CVote> Votes;
    };

    const CScanFrame& m_frame;
    int32_t m_lineStep;
    std::vector<CCluster> m_clusters;
};
} // namespace VexaBarcodes
