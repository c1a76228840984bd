/*
 * Keeps the type and orientation bit sets of a barcode search in a class private to this file,
 * which other code creates through the factory function and uses through its interface.
 */
#include "Platform/Barcode/BarcodeParameters.h"

#include "Platform/Barcode/BarcodeTypes.h"

namespace VexaBarcodes
{
namespace
{
class CVexaBarcodeParameters final : public IVexaBarcodeParameters
{
public:
    uint32_t GetBarcodeTypes() const override { return m_types; }
    // Stored unchecked: bits that name no type are kept, and 0 does not bring back the default.
    void SetBarcodeTypes(uint32_t types) override { m_types = types; }
    uint32_t GetOrientations() const override { return m_orientations; }
    void SetOrientations(uint32_t orientations) override { m_orientations = orientations; }

private:
    uint32_t m_types = DefaultBarcodeTypes;
    uint32_t m_orientations = AllBarcodeOrientations;
};
} // namespace

CPtr<IVexaBarcodeParameters> CreateBarcodeParameters()
{
    return MakeObject<CVexaBarcodeParameters>();
}
} // namespace VexaBarcodes
