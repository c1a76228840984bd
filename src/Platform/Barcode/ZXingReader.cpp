#define ZX_USE_UTF8 1
#include "Platform/Barcode/ZXingReader.h"

#include "Platform/Barcode/BarcodeTypes.h"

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
// zxing-cpp 1.4 keeps its assertions, and its merging of results asserts when one linear symbol stands
// twice on a page (Result::operator== on a result read on more than one line): it reads no linear type
// here. Its comparison of two-dimensional results never reaches that assertion.
constexpr CFormat LinearFormats[] = {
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

// The type of a result, or 0 when the type set does not ask for it.
uint32_t TypeOf(const ZXing::Result& result, uint32_t types)
{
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
    hints.setTryDownscale(false);
    // zxing-cpp 1.4's fixed-threshold binarizer measures the runs of an image column in bytes and keeps them
    // in 16 bits before it divides by the row length: a run longer than 65535 bytes (the white above a symbol,
    // mostly) wraps round, and a symbol read up or down the page is reported at a wrong place. PDF417 is read
    // on lines thresholded by their own histogram, as on gray pages; only matrix symbols take the fixed
    // threshold.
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
            Append(ZXing::ReadBarcodes(image, Hints(part, bilevel)), types, 0, 0, width, height, results);
    for (const auto& area : areas) {
        const ZXing::BarcodeFormats areaFormats = Formats(types & area.Types & AreaTypes, twoDimensional);
        const Image::CRect rect = area.Rect.Intersected({0, 0, width, height});
        if (areaFormats.empty() || rect.IsEmpty())
            continue;
        Append(ZXing::ReadBarcodes(image.cropped(rect.Left, rect.Top, rect.Width(), rect.Height()),
                                   Hints(areaFormats, bilevel)),
               types, rect.Left, rect.Top, rect.Width(), rect.Height(), results);
    }
}
} // namespace VexaBarcodes
