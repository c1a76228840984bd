/*
 * Stores the settings for making a document and does none of the work itself. Each setter replaces
 * the earlier value, while regions add up in the order of the calls until all are removed. A new
 * object has every number 0 and no regions.
 */
#include "Platform/Image/CreateDocumentMode.h"

#include <QList>

namespace Image
{
namespace
{
class CCreateDocumentMode final : public ICreateDocumentMode
{
public:
    void SetModeFlags(uint32_t options, uint32_t flags) override
    {
        m_options = options;
        m_flags = flags;
    }
    uint32_t GetModeOptions() const override { return m_options; }
    uint32_t GetModeFlags() const override { return m_flags; }

    void SetResolution(int32_t x, int32_t y) override
    {
        m_xResolution = x;
        m_yResolution = y;
    }
    int32_t GetXResolution() const override { return m_xResolution; }
    int32_t GetYResolution() const override { return m_yResolution; }

    void SetDeskew(int32_t flags) override
    {
        // The six method bits fill 0 to 63 without gaps, so this range test accepts each
        // combination.
        PY_ASSERT(flags >= 0 && flags <= DS_All);
        m_deskew = flags;
    }
    int32_t GetDeskew() const override { return m_deskew; }

    void SetRotation(int32_t degrees) override
    {
        // Negative quarter turns pass too, and the value is kept as given: -90 is not turned into
        // 270.
        PY_ASSERT(degrees % 90 == 0);
        m_rotation = degrees;
    }
    int32_t GetRotation() const override { return m_rotation; }

    int32_t GetRegionCount() const override { return int32_t(m_regions.size()); }
    CPtr<IRegion> GetRegion(int32_t index) const override
    {
        PY_ASSERT(index >= 0 && index < m_regions.size());
        return m_regions[index];
    }
    void AddRegion(const CPtr<IRegion>& region) override
    {
        // The list holds the pointer, not a copy of the region, so later changes to the region by
        // the caller show here as well.
        PY_ASSERT(region);
        m_regions.append(region);
    }
    void RemoveAllRegions() override { m_regions.clear(); }

private:
    uint32_t m_options = 0;
    uint32_t m_flags = 0;
    int32_t m_xResolution = 0;
    int32_t m_yResolution = 0;
    int32_t m_deskew = 0;
    int32_t m_rotation = 0;
    QList<CPtr<IRegion>> m_regions;
};
} // namespace

CPtr<ICreateDocumentMode> CreateDocumentModeObject()
{
    return MakeObject<CCreateDocumentMode>();
}
} // namespace Image
