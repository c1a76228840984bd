/*
 * Keeps one process-wide flag: the objects made here and the free query function read the same
 * value, so a change through one object shows in the others.
 */
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"

#include <atomic>

namespace
{
// Atomic, so threads may read and set it without a lock.
std::atomic<bool> g_twoDimensionalCodes{false};
}

namespace FormAnalyzer
{
namespace
{
class CGlobalFormAnalyzerParams final : public IGlobalFormAnalyzerParams
{
public:
    bool GetTwoDimensionalCodes() const override { return g_twoDimensionalCodes.load(); }
    void SetTwoDimensionalCodes(bool on) override { g_twoDimensionalCodes.store(on); }
};
} // namespace

CPtr<IGlobalFormAnalyzerParams> CreateGlobalFormAnalyzerParams()
{
    return MakeObject<CGlobalFormAnalyzerParams>();
}
} // namespace FormAnalyzer

namespace VexaBarcodes
{
bool AreTwoDimensionalCodesOn()
{
    return g_twoDimensionalCodes.load();
}
} // namespace VexaBarcodes
