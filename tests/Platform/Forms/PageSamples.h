#pragma once

#include "Platform/Forms/PageBarcodeLocator.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/PixOperations.h"
#include "Support/PageDrawing.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Pages drawn for the empty-page tests: A4 sheets at 300 dpi with noise, words, bars, black squares and
// scan borders, and the same sheets at other resolutions and in gray as a scanner would give them.
namespace FormsTest
{
using Image::CPixPtr;
using Image::CRect;

constexpr int kDpi = 300;
constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;

inline CPixPtr BlankPage(int width = kA4Width, int height = kA4Height)
{
    CPixPtr pix(pixCreate(width, height, 1));
    pixSetResolution(pix.get(), kDpi, kDpi);
    return pix;
}

using PageDrawing::AddText;
using PageDrawing::FillRect;

// Scanner noise: specks of 1 to 3 pixels.
inline void AddSpeckles(Pix* pix, int count, uint32_t seed = 7)
{
    PageDrawing::AddSpeckles(pix, count, seed, 3);
}

// Vertical bars of the given widths in narrow units, black and white in turn, starting with black.
inline CRect AddBars(Pix* pix, int x, int y, int height, const std::vector<int>& widths, int unit = 4)
{
    int at = x;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i % 2 == 0)
            FillRect(pix, {at, y, at + widths[i] * unit, y + height});
        at += widths[i] * unit;
    }
    return {x, y, at, y + height};
}

// A barcode-like block of 30 bars, 1 inch high.
inline CRect AddBarcode(Pix* pix, int x, int y)
{
    std::vector<int> widths;
    for (int i = 0; i < 59; ++i)
        widths.push_back(1 + (i * 7 + i / 3) % 3);
    return AddBars(pix, x, y, kDpi, widths);
}

// A Code 128 symbol of the text, its modules 3 pixels wide, 3/4 inch high, with its left edge at x.
inline CRect AddCode128(Pix* pix, const std::string& text, int x, int y)
{
    const ZXing::BitMatrix symbol =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(text, 0, 1);
    const int module = 3;
    const int height = kDpi * 3 / 4;
    for (int i = 0; i < symbol.width(); ++i)
        if (symbol.get(i, 0))
            FillRect(pix, {x + i * module, y, x + (i + 1) * module, y + height});
    return {x, y, x + symbol.width() * module, y + height};
}

inline void AddDisc(Pix* pix, int centerX, int centerY, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        const int half = int(std::sqrt(double(radius * radius - dy * dy)));
        FillRect(pix, {centerX - half, centerY + dy, centerX + half + 1, centerY + dy + 1});
    }
}

// The same sheet at another resolution, as a scanner would read it: gray, then black where a quarter of
// the pixel is ink, so that thin strokes stay whole.
inline CPixPtr AtResolution(Pix* pix, int dpi)
{
    if (dpi == kDpi)
        return CPixPtr(pixCopy(nullptr, pix));
    CPixPtr gray(pixScaleToGray(pix, float(dpi) / kDpi));
    CPixPtr result(pixThresholdToBinary(gray.get(), 192));
    pixSetResolution(result.get(), dpi, dpi);
    return result;
}

// The sheet in 8-bit gray: paper of uneven light gray, ink dark gray.
inline CPixPtr InGray(Pix* pix)
{
    CPixPtr gray(pixConvert1To8(nullptr, pix, 235, 40));
    const int width = pixGetWidth(gray.get());
    for (int y = 0; y < pixGetHeight(gray.get()); y += 3)
        for (int x = (y * 7) % 5; x < width; x += 5) {
            l_uint32 value = 0;
            pixGetPixel(gray.get(), x, y, &value);
            pixSetPixel(gray.get(), x, y, value > 128 ? value + 15 : value + 30);
        }
    pixCopyResolution(gray.get(), pix);
    return gray;
}

inline CPtr<Image::IImage> MakeImage(Pix* pix)
{
    return Image::CreateImage(CPixPtr(pixCopy(nullptr, pix)));
}

// A barcode search that finds the barcodes it was told about, when they lie in the area searched, and
// records its calls.
class CKnownBarcodes final : public FormAnalyzer::IPageBarcodeLocator
{
public:
    explicit CKnownBarcodes(std::vector<CRect> barcodes = {}, bool fail = false)
        : m_barcodes(std::move(barcodes)), m_fail(fail)
    {
    }

    std::vector<CRect> LocateBarcodes(Image::IImage*, const CRect& area) override
    {
        Areas.push_back(area);
        if (m_fail)
            GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("barcodes"));
        std::vector<CRect> found;
        for (const CRect& rect : m_barcodes)
            if (!rect.Intersected(area).IsEmpty())
                found.push_back(rect);
        return found;
    }

    std::vector<CRect> Areas;

private:
    std::vector<CRect> m_barcodes;
    bool m_fail;
};
} // namespace FormsTest
