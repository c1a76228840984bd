/*
 * Holds the limits of one empty-page test as plain values that the analyzer reads back through the
 * getters. Nothing is checked or clamped here, so a negative limit is stored as given.
 */
#include "Platform/Forms/EmptyPageDetectionParams.h"

namespace FormAnalyzer
{
namespace
{
class CEmptyPageDetectionParams final : public IEmptyPageDetectionParams
{
public:
    int32_t GetMaxBarcodesCount() const override { return m_maxBarcodes; }
    void SetMaxBarcodesCount(int32_t count) override { m_maxBarcodes = count; }
    int32_t GetMaxBlacknessPercentage() const override { return m_maxBlackness; }
    void SetMaxBlacknessPercentage(int32_t percentage) override { m_maxBlackness = percentage; }
    int32_t GetMaxBlackSquaresCount() const override { return m_maxBlackSquares; }
    void SetMaxBlackSquaresCount(int32_t count) override { m_maxBlackSquares = count; }
    int32_t GetMaxTextObjectsCount() const override { return m_maxTextObjects; }
    void SetMaxTextObjectsCount(int32_t count) override { m_maxTextObjects = count; }

    CPtr<IRestrictionRect> GetRestrictionRect() const override { return m_rect; }
    // The object is shared, so a change made to it after this call takes part in the next test;
    // null drops the area again.
    void SetRestrictionRect(CPtr<IRestrictionRect> rect) override { m_rect = std::move(rect); }

private:
    int32_t m_maxBarcodes = 0;
    // Negative, so the limit is not applied; 0 would refuse a page for any black counted on it.
    int32_t m_maxBlackness = -1;
    int32_t m_maxBlackSquares = 1;
    int32_t m_maxTextObjects = 0;
    CPtr<IRestrictionRect> m_rect;
};
} // namespace

CPtr<IEmptyPageDetectionParams> CreateEmptyPageDetectionParams()
{
    return MakeObject<CEmptyPageDetectionParams>();
}
} // namespace FormAnalyzer
