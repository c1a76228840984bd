#define ZX_USE_UTF8 1
#include "Platform/Barcode/ZXingReader.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Objects/Exceptions.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

namespace VexaBarcodes
{
namespace
{
struct CFormat
{
    uint32_t Types;
    ZXing::BarcodeFormat Format;
};
constexpr CFormat LinearFormats[] = {
    {BT_EAN13, ZXing::BarcodeFormat::EAN13},     {BT_EAN8, ZXing::BarcodeFormat::EAN8},
    {BT_UPCA, ZXing::BarcodeFormat::UPCA},       {BT_UPCE, ZXing::BarcodeFormat::UPCE},
    {BT_Code128 | BT_UCC128, ZXing::BarcodeFormat::Code128}, {BT_Code93, ZXing::BarcodeFormat::Code93},
    {BT_PDF417, ZXing::BarcodeFormat::PDF417},
};
constexpr CFormat MatrixFormats[] = {
    {BT_QRCode, ZXing::BarcodeFormat::QRCode},
    {BT_Aztec, ZXing::BarcodeFormat::Aztec},
    {BT_DataMatrix, ZXing::BarcodeFormat::DataMatrix},
};

ZXing::BarcodeFormats Formats(uint32_t types, bool twoDimensional)
{
    ZXing::BarcodeFormats formats;
    for (const auto& f : LinearFormats)
        if (types & f.Types)
            formats |= f.Format;
    if (twoDimensional)
        for (const auto& f : MatrixFormats)
            if (types & f.Types)
                formats |= f.Format;
    return formats;
}

// The type of a result, or 0 when the type set does not ask for it. A Code 128 symbol that starts with
// FNC1 is a UCC/GS1-128 symbol; it counts as Code 128 when only that is asked for.
uint32_t TypeOf(const ZXing::Result& result, uint32_t types)
{
    if (result.format() == ZXing::BarcodeFormat::Code128) {
        const bool gs1 = result.symbologyIdentifier() == "]C1";
        if (gs1 && (types & BT_UCC128))
            return BT_UCC128;
        return (types & BT_Code128) ? uint32_t(BT_Code128) : 0u;
    }
    for (const auto& f : LinearFormats)
        if (result.format() == f.Format)
            return types & f.Types;
    for (const auto& f : MatrixFormats)
        if (result.format() == f.Format)
            return types & f.Types;
    return 0;
}

// zxing-cpp gives the direction of reading in degrees clockwise from left to right.
uint32_t OrientationOf(const ZXing::Result& result)
{
    const int quarter = ((int(std::lround(result.orientation() / 90.0)) % 4) + 4) % 4;
    static constexpr uint32_t orientations[] = {BO_LeftToRight, BO_TopToDown, BO_RightToLeft, BO_DownToTop};
    return orientations[quarter];
}

Image::CRect BoundsOf(const ZXing::Position& position, int32_t width, int32_t height)
{
    int32_t left = width, top = height, right = 0, bottom = 0;
    for (const auto& p : position) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x + 1);
        bottom = std::max(bottom, p.y + 1);
    }
    return Image::CRect{left, top, right, bottom}.Intersected({0, 0, width, height});
}
} // namespace

uint32_t ZXingTypes(uint32_t types, bool twoDimensional)
{
    uint32_t known = 0;
    for (const auto& f : LinearFormats)
        known |= f.Types;
    if (twoDimensional) {
        for (const auto& f : MatrixFormats)
            known |= f.Types;
    }
    return types & known;
}

namespace
{

ZXing::DecodeHints Hints(ZXing::BarcodeFormats formats, bool bilevel)
{
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // zxing-cpp 1.4 aborts on an assertion when it compares a linear symbol found at full size with the same
    // symbol found again on a scaled-down copy of the page; read the page at full size only.
    hints.setTryDownscale(false);
    // zxing-cpp 1.4's fixed-threshold binarizer measures the runs of an image column in bytes and keeps them
    // in 16 bits before it divides by the row length: a run longer than 65535 bytes (the white above a symbol,
    // mostly) wraps round, and a linear symbol read up or down the page is reported at a wrong place. Linear
    // symbols are read on lines thresholded by their own histogram, as on gray pages; only matrix symbols
    // take the fixed threshold.
    const bool fixed = bilevel && !formats.testFlags(ZXing::BarcodeFormat::LinearCodes);
    hints.setBinarizer(fixed ? ZXing::Binarizer::FixedThreshold : ZXing::Binarizer::LocalAverage);
    return hints;
}

void Append(const ZXing::Results& found, uint32_t types, int32_t left, int32_t top, int32_t width, int32_t height,
            std::vector<CFoundBarcode>& results)
{
    for (const auto& result : found) {
        const uint32_t type = result.isValid() ? TypeOf(result, types) : 0;
        if (!type)
            continue;
        Image::CRect rect = BoundsOf(result.position(), width, height);
        rect = {rect.Left + left, rect.Top + top, rect.Right + left, rect.Bottom + top};
        CFoundBarcode barcode{rect, CUnicodeString::fromStdString(result.text()), type, OrientationOf(result)};
        // Neighbouring blobs may show one symbol twice.
        if (std::none_of(results.begin(), results.end(), [&](const CFoundBarcode& other) {
                return other.Type == type && other.Text == barcode.Text && !other.Rect.Intersected(rect).IsEmpty();
            }))
            results.push_back(std::move(barcode));
    }
}

ZXing::Results Read(const ZXing::ImageView& image, const ZXing::DecodeHints& hints)
{
    // Faults of the reader on odd images surface as standard exceptions: they fail the search, with a trace.
    try {
        return ZXing::ReadBarcodes(image, hints);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    } catch (const std::exception& e) {
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QString::fromLocal8Bit(e.what()));
    }
}
} // namespace

void ReadWithZXing(const uint8_t* gray, int32_t width, int32_t height, uint32_t types, bool twoDimensional,
                   bool bilevel, const std::vector<CSearchArea>& areas, std::vector<CFoundBarcode>& results)
{
    const ZXing::ImageView image(gray, width, height, ZXing::ImageFormat::Lum);
    const ZXing::BarcodeFormats formats = Formats(types & ~AreaTypes, twoDimensional);
    // Linear and matrix symbols apart: they take different binarizers.
    for (const ZXing::BarcodeFormats part :
         {formats & ZXing::BarcodeFormat::LinearCodes, formats & ZXing::BarcodeFormat::MatrixCodes})
        if (!part.empty())
            Append(Read(image, Hints(part, bilevel)), types, 0, 0, width, height, results);
    for (const auto& area : areas) {
        const ZXing::BarcodeFormats areaFormats = Formats(types & area.Types & AreaTypes, twoDimensional);
        const Image::CRect rect = area.Rect.Intersected({0, 0, width, height});
        if (areaFormats.empty() || rect.IsEmpty())
            continue;
        Append(Read(image.cropped(rect.Left, rect.Top, rect.Width(), rect.Height()),
                                   Hints(areaFormats, bilevel)),
               types, rect.Left, rect.Top, rect.Width(), rect.Height(), results);
    }
}
} // namespace VexaBarcodes
