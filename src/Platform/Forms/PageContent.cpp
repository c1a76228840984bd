/*
 * Measures what stands on a page: its blackness, black squares, words and barcodes. The
 * constructor of CPageAnalysis cuts out the area as a black-and-white copy, clears the scan
 * border, and sorts the connected components by size into noise, squares and other marks.
 * FindBarcodes may follow; it removes the marks that belong to barcodes and has the counts made
 * again. Marks are kept in pixels of the area, while barcodes arrive in pixels of the whole image.
 * Lengths are given in inches and turned into pixels by the page's resolution.
 */
#include "Platform/Forms/PageContent.h"

#include "Platform/Barcode/PageResolution.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixOperations.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace FormAnalyzer
{
namespace
{
using Image::CLibraryMessages;
using Image::CPixPtr;
using Image::CRect;

// Darker than this gray level is black.
constexpr int32_t kBlackThreshold = 128;
// The least share of its bounding box that a black square must fill; outlines and most letters
// stay below it.
constexpr double kSolidShare = 0.7;

struct CBoxaDeleter
{
    void operator()(Boxa* boxa) const noexcept { boxaDestroy(&boxa); }
};
struct CBoxDeleter
{
    void operator()(Box* box) const noexcept { boxDestroy(&box); }
};
// The table comes from leptonica's allocator, so it must go back through lept_free, not delete.
struct CTabDeleter
{
    void operator()(l_int32* tab) const noexcept { lept_free(tab); }
};

[[noreturn]] void ThrowFailure(const char* operation, const CLibraryMessages& messages)
{
    GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QString::fromLatin1(operation), messages.Text());
}

// Leptonica reports failure by a null result; this turns it into an exception, so that calls can
// be nested without testing each pointer.
template <class T>
T* Checked(T* result, const char* operation, const CLibraryMessages& messages)
{
    if (!result)
        ThrowFailure(operation, messages);
    return result;
}

void CheckedStatus(l_ok status, const char* operation, const CLibraryMessages& messages)
{
    if (status != 0)
        ThrowFailure(operation, messages);
}

// Lengths on paper in pixels of the page's resolution.
struct CScale
{
    int32_t XResolution;
    int32_t YResolution;

    // A fraction of an inch, at least one pixel.
    int32_t X(int32_t numerator, int32_t denominator) const
    {
        // At 300 dpi 1/32 inch is 9.375 and gives 9 pixels. At 72 dpi 1/100 inch is 0.72 and gives
        // 1; smaller fractions would round to 0 without the lower bound.
        return std::max<int32_t>(1, int32_t(std::lround(double(XResolution) * numerator / denominator)));
    }
    int32_t Y(int32_t numerator, int32_t denominator) const
    {
        return std::max<int32_t>(1, int32_t(std::lround(double(YResolution) * numerator / denominator)));
    }
};

// The part of the page to inspect, 1 bit per pixel with 1 for black.
CPixPtr BlackWhiteArea(Pix* pix, const CRect& area, const CLibraryMessages& messages)
{
    CPixPtr blackWhite;
    // The clone shares its pixels with the caller's image. That does no harm, because the clipping
    // below copies them, and only the copy is changed later.
    if (pixGetDepth(pix) == 1)
        blackWhite.reset(Checked(pixClone(pix), "clone", messages));
    else
        blackWhite = Image::ToBlackWhite(pix, kBlackThreshold);
    std::unique_ptr<Box, CBoxDeleter> box(
        Checked(boxCreate(area.Left, area.Top, area.Width(), area.Height()), "box", messages));
    return CPixPtr(Checked(pixClipRectangle(blackWhite.get(), box.get(), nullptr), "clip", messages));
}

// Clears the dark border of the scan: black that touches the image's edge and lies wholly within the band
// along the edges. Border marks that reach farther in are page content and stay.
void RemoveScanBorder(Pix* work, const CScale& scale, const CLibraryMessages& messages)
{
    CPixPtr border(Checked(pixExtractBorderConnComps(work, 8), "border", messages));
    l_int32 none = 0;
    CheckedStatus(pixZero(border.get(), &none), "border", messages);
    if (none)
        return;
    const int32_t width = pixGetWidth(work);
    const int32_t height = pixGetHeight(work);
    const int32_t bandX = scale.X(1, 2);
    const int32_t bandY = scale.Y(1, 2);
    // Keeps only the border components' pixels outside the band of half an inch, 150 pixels at 300
    // dpi. If the page is no wider or higher than two bands, nothing is left and all black
    // connected to the edge counts as border.
    CPixPtr inner(Checked(pixCopy(nullptr, border.get()), "border", messages));
    pixRasterop(inner.get(), 0, 0, width, bandY, PIX_CLR, nullptr, 0, 0);
    pixRasterop(inner.get(), 0, height - bandY, width, bandY, PIX_CLR, nullptr, 0, 0);
    pixRasterop(inner.get(), 0, 0, bandX, height, PIX_CLR, nullptr, 0, 0);
    pixRasterop(inner.get(), width - bandX, 0, bandX, height, PIX_CLR, nullptr, 0, 0);
    // Grows those inner pixels back to their whole components. A shadow 40 pixels wide at the edge
    // has no seed and is cleared; a bar reaching 200 pixels in is restored in full and stays.
    CPixPtr reaching(Checked(pixSeedfillBinary(nullptr, inner.get(), border.get(), 8), "border", messages));
    // Must come before the next step: border still holds the reaching components, which would
    // otherwise be wiped from the page too.
    Checked(pixSubtract(border.get(), border.get(), reaching.get()), "border", messages);
    Checked(pixSubtract(work, work, border.get()), "border", messages);
}

// Works in inches because the two resolutions may differ, so a square on paper need not be square
// in pixels. At 300 dpi a box of 60 by 50 pixels passes on size, and needs 2100 of its 3000 pixels
// black.
bool IsBlackSquare(int32_t width, int32_t height, int32_t blackPixels, const CScale& scale)
{
    const double widthInches = double(width) / scale.XResolution;
    const double heightInches = double(height) / scale.YResolution;
    const double shorter = std::min(widthInches, heightInches);
    const double longer = std::max(widthInches, heightInches);
    return shorter >= 1.0 / 8 && longer <= 1.0 && longer <= 2 * shorter &&
           blackPixels >= kSolidShare * double(width) * height;
}

// Whether a mark touches a barcode's rectangle; a rectangle found as a line still has one pixel of width.
bool Touches(const CRect& mark, CRect barcode)
{
    // The right and bottom edges are exclusive: Left 40 with Right 40 would be empty and meet no
    // mark, so it becomes 40 to 41.
    barcode.Right = std::max(barcode.Right, barcode.Left + 1);
    barcode.Bottom = std::max(barcode.Bottom, barcode.Top + 1);
    return !mark.Intersected(barcode).IsEmpty();
}

// The number of words that the marks form (see PageContent.h).
int32_t CountWords(const std::vector<CRect>& marks, int32_t width, int32_t height, const CScale& scale,
                   const CLibraryMessages& messages)
{
    if (marks.empty())
        return 0;
    // Each box grows on both sides, so marks join over twice the reach. At 300 dpi that is 3 and 2
    // pixels: letters up to 6 pixels apart, or 4 one above the other, become one word.
    const int32_t reachX = scale.X(1, 100);
    const int32_t reachY = scale.Y(1, 200);
    // Whole boxes are painted, not the marks' own pixels, so a frame and the text inside it count
    // as one word. Parts beyond the edges are clipped.
    CPixPtr joined(Checked(pixCreate(width, height, 1), "words", messages));
    for (const CRect& mark : marks)
        pixRasterop(joined.get(), mark.Left - reachX, mark.Top - reachY, mark.Width() + 2 * reachX,
                    mark.Height() + 2 * reachY, PIX_SET, nullptr, 0, 0);
    l_int32 count = 0;
    CheckedStatus(pixCountConnComp(joined.get(), 8, &count), "words", messages);
    return count;
}
} // namespace

CPageAnalysis::CPageAnalysis(Image::IImage* image, const IRestrictionRect* restriction) : m_image(image)
{
    PY_ASSERT(image && image->GetPix());
    Image::InstallLibraryMessageHandlers();
    const CLibraryMessages messages;
    const Image::CImageInfo info = image->GetImageInfo();
    m_xResolution = VexaBarcodes::AnalysisResolution(info.XResolution, "Empty-page test");
    m_yResolution = VexaBarcodes::AnalysisResolution(info.YResolution, "Empty-page test");
    const CScale scale{m_xResolution, m_yResolution};

    // The area must be set before anything else is measured: it gives the origin of all marks and
    // the base of the percentage.
    m_content.Area = restriction ? restriction->AreaIn(info) : info.ImageRect();
    if (m_content.Area.IsEmpty())
        GenerateCheck(QStringLiteral("ERR_FORMS_EMPTY_AREA"));
    CPixPtr work = BlackWhiteArea(image->GetPix(), m_content.Area, messages);
    // The edges of a given area need not be those of the scan, so black touching them is kept and
    // counted.
    if (!restriction)
        RemoveScanBorder(work.get(), scale, messages);

    std::unique_ptr<l_int32, CTabDeleter> sumTable(Checked(makePixelSumTab8(), "count", messages));
    l_int32 blackPixels = 0;
    CheckedStatus(pixCountPixels(work.get(), &blackPixels, sumTable.get()), "count", messages);
    std::unique_ptr<Boxa, CBoxaDeleter> components(Checked(pixConnCompBB(work.get(), 8), "components", messages));
    const l_uint32* data = pixGetData(work.get());
    const int32_t wordsPerLine = pixGetWpl(work.get());
    // Counts all black in the box, neighbours' pixels included. It does not check the range, so
    // the box must lie within work, as component boxes do.
    auto pixelsIn = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        int32_t count = 0;
        for (int32_t row = y; row < y + h; ++row) {
            const l_uint32* line = data + ptrdiff_t(row) * wordsPerLine;
            for (int32_t column = x; column < x + w; ++column)
                count += GET_DATA_BIT(line, column);
        }
        return count;
    };

    const int32_t noiseX = scale.X(1, 32);
    const int32_t noiseY = scale.Y(1, 32);
    const int32_t squareX = scale.X(1, 8);
    const int32_t squareY = scale.Y(1, 8);
    // The noise's own pixels: counted within the marks' boxes they would include black of neighbouring
    // marks, and dense specks would take more than all black off the page.
    CPixPtr noise(Checked(pixSelectBySize(work.get(), noiseX, noiseY, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr),
                          "noise", messages));
    l_int32 noisePixels = 0;
    CheckedStatus(pixCountPixels(noise.get(), &noisePixels, sumTable.get()), "count", messages);
    const int32_t count = boxaGetCount(components.get());
    for (int32_t i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        CheckedStatus(boxaGetBoxGeometry(components.get(), i, &x, &y, &w, &h), "components", messages);
        // Has to match the size test that selects the noise pixels above, or a mark would be both
        // listed and taken off the blackness. At 300 dpi a 9 by 9 speck is dropped, a 10 by 3 one
        // is kept.
        if (w <= noiseX && h <= noiseY)
            continue;
        // The side test spares small marks the pixel count; no square is lost, since both its
        // sides measure at least 1/8 inch.
        if ((w >= squareX || h >= squareY) && IsBlackSquare(w, h, pixelsIn(x, y, w, h), scale))
            m_squares.push_back({x, y, x + w, y + h});
        else
            m_marks.push_back({x, y, x + w, y + h});
    }
    // With 30500 black pixels, 500 of them noise, on 1000 by 2000 pixels this gives 1.5. The area
    // is multiplied as double because 50000 by 50000 would not fit into 32 bits.
    m_content.BlacknessPercentage =
        double(blackPixels - noisePixels) * 100.0 / (double(m_content.Area.Width()) * m_content.Area.Height());
    CountMarks();
}

// Counts the barcodes and drops every square and mark whose box touches one, including a frame
// drawn round the symbol. The blackness keeps the bars. Dropped marks do not come back in a later
// call.
void CPageAnalysis::FindBarcodes(IPageBarcodeLocator& barcodes)
{
    const CRect& area = m_content.Area;
    std::vector<CRect> found = barcodes.LocateBarcodes(m_image.Get(), area);
    m_content.Barcodes = int32_t(found.size());
    // For an area starting at (200, 100), a barcode corner at (500, 400) moves to (300, 300),
    // where the marks are measured.
    for (CRect& rect : found)
        rect = {rect.Left - area.Left, rect.Top - area.Top, rect.Right - area.Left, rect.Bottom - area.Top};
    auto isBar = [&](const CRect& mark) {
        return std::any_of(found.begin(), found.end(), [&](const CRect& rect) { return Touches(mark, rect); });
    };
    std::erase_if(m_squares, isBar);
    std::erase_if(m_marks, isBar);
    CountMarks();
}

// Makes both counts anew from the two lists, so it must run after each change to them, and only
// once the area and resolutions are set.
void CPageAnalysis::CountMarks()
{
    const CLibraryMessages messages;
    m_content.BlackSquares = int32_t(m_squares.size());
    m_content.TextObjects =
        CountWords(m_marks, m_content.Area.Width(), m_content.Area.Height(), {m_xResolution, m_yResolution}, messages);
}

CPageContent MeasurePageContent(Image::IImage* image, const IRestrictionRect* restriction,
                                IPageBarcodeLocator* barcodes)
{
    CPageAnalysis page(image, restriction);
    // No limits are known here, so unlike IsEmptyPage this searches whenever there are marks and a
    // locator.
    if (barcodes && page.HasMarks())
        page.FindBarcodes(*barcodes);
    return page.Content();
}
} // namespace FormAnalyzer
