#pragma once

#include "Platform/Forms/PageBarcodeLocator.h"
#include "Platform/Forms/RestrictionRect.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/Rect.h"

#include <cstdint>
#include <vector>

namespace FormAnalyzer
{
// What the empty-page test finds on a page. The page is read in black and white (gray and colour pages
// are black where darker than middle gray), and its marks are the 8-connected groups of black pixels.
// All sizes are lengths on paper, so the counts do not depend on the resolution.
//
// - Noise: marks that fit in a square of 1/32 inch (scanner dust, toner specks). Noise counts nowhere,
//   not even in the blackness.
// - Black squares: solid marks (at least 70% black inside their bounding box) from 1/8 to 1 inch on each
//   side and at most twice as long as wide: punch holes scanned on a dark lid, registration marks.
// - Barcodes: what the barcode search finds in the area; the marks that touch a barcode found are its
//   bars and count nowhere else. Without a barcode search no barcodes are found, and bars count as text.
// - Text objects: every other mark, joined into words: marks at most about 1/50 inch apart side by side,
//   or 1/100 inch one above the other, form one object. Lines, handwriting, pictures and large dark
//   areas are text objects too, so that any real content is counted.
// - Blackness: the black pixels of the area, noise left out, in percent of all its pixels.
//
// The area is the restriction rectangle when there is one. Without one the whole page is inspected but
// for the dark border of the scan: black that touches the image's edge and stays within 1/2 inch of it,
// such as the shadow of the sheet's edge or the scanner's lid beside a narrow sheet.
struct CPageContent
{
    int32_t BlackSquares = 0;
    int32_t TextObjects = 0;
    int32_t Barcodes = 0;
    double BlacknessPercentage = 0;
    // The inspected area in pixels of the image.
    Image::CRect Area;
};

// The marks of one page, sorted into the kinds above. Barcodes are looked for in a second step, because
// the search costs more than everything else together and many decisions do not need it.
class CPageAnalysis
{
public:
    // Reads the image inside the restriction (null: the area found automatically). An empty restricted
    // area raises "ERR_FORMS_EMPTY_AREA"; a failure of Leptonica raises "ERR_IMAGE_OPERATION_FAILED".
    CPageAnalysis(Image::IImage* image, const IRestrictionRect* restriction);

    // The counts so far. Until barcodes have been looked for, bars count as text objects (or black
    // squares) and Barcodes is 0; looking for them only ever lowers those two counts.
    const CPageContent& Content() const { return m_content; }
    // Whether anything is left that a barcode could be made of.
    bool HasMarks() const { return !m_marks.empty() || !m_squares.empty(); }
    // Counts the barcodes that the locator finds in the area and takes their bars out of the other
    // counts. A failure of the search escapes.
    void FindBarcodes(IPageBarcodeLocator& barcodes);

private:
    void CountMarks();

    CPtr<Image::IImage> m_image;
    CPageContent m_content;
    int32_t m_xResolution;
    int32_t m_yResolution;
    // Bounding boxes in pixels of the area.
    std::vector<Image::CRect> m_squares;
    std::vector<Image::CRect> m_marks;
};

// Measures the image inside the restriction, barcodes included when there is a locator.
CPageContent MeasurePageContent(Image::IImage* image, const IRestrictionRect* restriction,
                                IPageBarcodeLocator* barcodes);
} // namespace FormAnalyzer
