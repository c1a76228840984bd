/*
 * Merges the readings of single scan lines into symbols by voting. Add puts each hit into a
 * cluster of nearby lines and counts there how often the same type and text were read; Finish then
 * takes the reading with the most votes from each cluster. A result has the bounds of the winning
 * reading, not of the whole cluster, so a misread line does not stretch it.
 */
#include "Platform/Barcode/SymbolAssembler.h"

#include "Platform/Barcode/BarcodeTypes.h"

#include <algorithm>

namespace VexaBarcodes
{
namespace
{
constexpr int32_t MinimumLines = 2;
// Lines of one symbol may be this many steps apart (a flaw may spoil a line or two between them).
constexpr int32_t LineGap = 3;
} // namespace

// The frame is held by reference and must outlive the assembler.
CSymbolAssembler::CSymbolAssembler(const CScanFrame& frame, int32_t lineStep) : m_frame(frame), m_lineStep(lineStep)
{
}

// Lines must come in ascending order of `across`, since the gap is measured forward from the last
// line of a cluster.
void CSymbolAssembler::Add(const CLineReading& line, int32_t across, int32_t decoder, const CLineHit& hit)
{
    int32_t along0 = 0, along1 = 0;
    line.FrameSpan(hit.FirstRun, hit.LastRun, along0, along1);
    int32_t across0 = 0, across1 = 0;
    line.CrossSpan(hit.Above, hit.Below, across0, across1);
    // Skew shifts a symbol a little from line to line.
    const int32_t slack = std::max(m_lineStep, (along1 - along0) / 8);
    CCluster* cluster = nullptr;
    // The newest clusters come first, so a hit joins the latest one that fits. At a line step of
    // 4, a cluster takes hits up to 12 rows below its last.
    for (auto it = m_clusters.rbegin(); it != m_clusters.rend(); ++it) {
        if (across - it->LastAcross > LineGap * m_lineStep)
            continue;
        if (it->Decoder == decoder && it->Reversed == line.IsReversed() && along0 < it->Along1 + slack &&
            along1 > it->Along0 - slack) {
            cluster = &*it;
            break;
        }
    }
    if (!cluster) {
        m_clusters.push_back({decoder, line.IsReversed(), along0, along1, across, {}});
        cluster = &m_clusters.back();
    }
    // The span grows with each hit, so a skewed symbol can drift further than the slack of a
    // single line.
    cluster->Along0 = std::min(cluster->Along0, along0);
    cluster->Along1 = std::max(cluster->Along1, along1);
    cluster->LastAcross = across;
    for (auto& vote : cluster->Votes)
        if (vote.Type == hit.Type && vote.Text == hit.Text) {
            ++vote.Count;
            vote.Along0 = std::min(vote.Along0, along0);
            vote.Along1 = std::max(vote.Along1, along1);
            vote.Across0 = std::min(vote.Across0, across0);
            vote.Across1 = std::max(vote.Across1, across1);
            return;
        }
    cluster->Votes.push_back({hit.Type, hit.Text, 1, along0, along1, across0, across1});
}

void CSymbolAssembler::Finish(std::vector<CFoundBarcode>& results) const
{
    const uint32_t forward = m_frame.IsTurned() ? BO_TopToDown : BO_LeftToRight;
    const uint32_t backward = m_frame.IsTurned() ? BO_DownToTop : BO_RightToLeft;
    for (const auto& cluster : m_clusters) {
        // On equal counts max_element keeps the first, which is the reading seen earliest.
        const auto best = std::max_element(cluster.Votes.begin(), cluster.Votes.end(),
                                           [](const CVote& a, const CVote& b) { return a.Count < b.Count; });
        if (best == cluster.Votes.end() || best->Count < MinimumLines)
            continue;
        if (best->Type == BT_Patch && best->Across1 - best->Across0 < best->Along1 - best->Along0)
            continue;
        results.push_back({m_frame.ToImageRect(best->Along0, best->Along1, best->Across0, best->Across1),
                           CUnicodeString::fromStdString(best->Text), best->Type,
                           cluster.Reversed ? backward : forward});
    }
}
} // namespace VexaBarcodes
