#include "Platform/Barcode/BarcodeSearch.h"

#include "Platform/Barcode/CodabarDecoder.h"
#include "Platform/Barcode/Code39Decoder.h"
#include "Platform/Barcode/CompactBlobs.h"
#include "Platform/Barcode/LibraryReading.h"
#include "Platform/Barcode/LibraryReadingFailure.h"
#include "Platform/Barcode/PageResolution.h"
#include "Platform/Barcode/PatchCodeDecoder.h"
#include "Platform/Barcode/Pdf417Locator.h"
#include "Platform/Barcode/PostnetDecoder.h"
#include "Platform/Barcode/PostnetLocator.h"
#include "Platform/Barcode/SymbolAssembler.h"
#include "Platform/Barcode/TwoOfFiveDecoder.h"
#include "Platform/Barcode/ZBarReader.h"
#include "Platform/Image/PixMemory.h"
#include "Platform/Image/PixPtr.h"
#include "Platform/Objects/Exceptions.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace VexaBarcodes
{
namespace
{
Image::CPixPtr Checked(Pix* pix, const char* what)
{
    if (!pix)
        GenerateCheck(QStringLiteral("ERR_BARCODE_SEARCH_FAILED"), QString::fromLatin1(what));
    return Image::CPixPtr(pix);
}

Image::CPixPtr Crop(Pix* pix, const Image::CRect& rect)
{
    BOX* box = boxCreate(rect.Left, rect.Top, rect.Width(), rect.Height());
    Pix* cropped = pixClipRectangle(pix, box, nullptr);
    boxDestroy(&box);
    return Checked(cropped, "crop");
}

// The page in black and white: gray levels below the middle are black.
Image::CPixPtr ToBlackWhite(Pix* pix)
{
    Image::CPixPtr gray;
    if (pixGetDepth(pix) != 8 || pixGetColormap(pix))
        pix = (gray = Checked(pixConvertTo8(pix, 0), "gray conversion")).get();
    return Checked(pixThresholdToBinary(pix, 128), "black-and-white conversion");
}

// The bytes of a page in memory of its own: the libraries read them in a copy of this process
// (LibraryReading.h), zbar down columns too (PixMemory.h).
class CPageBytes
{
public:
    explicit CPageBytes(size_t size) : m_data(static_cast<uint8_t*>(Image::MapPageMemory(size, m_length)))
    {
        if (!m_data)
            ThrowMemoryException();
    }
    ~CPageBytes() { Image::UnmapPageMemory(m_data, m_length); }
    CPageBytes(const CPageBytes&) = delete;
    CPageBytes& operator=(const CPageBytes&) = delete;

    uint8_t* Data() const { return m_data; }

private:
    size_t m_length = 0;
    uint8_t* m_data;
};

// The page as 8-bit gray bytes in row order, white 255. Every byte is written: the storage is left
// uninitialised.
std::unique_ptr<CPageBytes> GrayBytes(Pix* pix)
{
    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    Image::CPixPtr converted;
    if (pixGetDepth(pix) != 1 && (pixGetDepth(pix) != 8 || pixGetColormap(pix)))
        pix = (converted = Checked(pixConvertTo8(pix, 0), "gray conversion")).get();
    const int32_t wpl = pixGetWpl(pix);
    const bool binary = pixGetDepth(pix) == 1;
    // Leptonica keeps pixels in 32-bit words from the highest bits on; a word holds 32 or 4 pixels.
    static const auto expand = [] {
        std::array<std::array<uint8_t, 8>, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                table[size_t(byte)][size_t(bit)] = (byte >> (7 - bit)) & 1 ? 0 : 255;
        return table;
    }();
    // Rows are written whole words at a time, `width` apart: the last one may overrun into the spare end.
    auto bytes = std::make_unique<CPageBytes>(size_t(width) * size_t(height) + 32);
    for (int32_t y = 0; y < height; ++y) {
        const l_uint32* row = pixGetData(pix) + size_t(y) * size_t(wpl);
        uint8_t* target = bytes->Data() + size_t(y) * size_t(width);
        if (binary) {
            for (int32_t k = 0; k * 32 < width; ++k, target += 32)
                for (int32_t b = 0; b < 4; ++b)
                    std::memcpy(target + 8 * b, expand[(row[k] >> (24 - 8 * b)) & 0xFF].data(), 8);
        } else {
            for (int32_t k = 0; k * 4 < width; ++k, target += 4) {
                // The first pixel in the highest byte becomes the first byte in memory.
                const uint32_t word = std::endian::native == std::endian::little ? __builtin_bswap32(row[k]) : row[k];
                std::memcpy(target, &word, 4);
            }
        }
    }
    return bytes;
}

// Weaker readings give way where symbols overlap: a symbol with start and stop characters before one
// without, and the reading from the top or the left before the reading backward (patch codes and
// Code 39 without asterisks read as another symbol backward).
int32_t Rank(const CFoundBarcode& found)
{
    int32_t rank = 0;
    if (found.Type & (BT_Industrial25 | BT_IATA25 | BT_Matrix25))
        rank = 1;
    else if (found.Type == BT_Patch)
        rank = 2;
    else if (found.Type == BT_Code39WithoutAsterisk)
        rank = 3;
    const bool backward = found.Orientation == BO_RightToLeft || found.Orientation == BO_DownToTop;
    return rank * 2 + (backward ? 1 : 0);
}

bool Overlap(const Image::CRect& a, const Image::CRect& b)
{
    const Image::CRect common = a.Intersected(b);
    if (common.IsEmpty())
        return false;
    const int64_t area = int64_t(common.Width()) * common.Height();
    const int64_t smaller = std::min(int64_t(a.Width()) * a.Height(), int64_t(b.Width()) * b.Height());
    return 2 * area >= smaller;
}

void DropOverlapping(std::vector<CFoundBarcode>& found)
{
    std::stable_sort(found.begin(), found.end(),
                     [](const CFoundBarcode& a, const CFoundBarcode& b) { return Rank(a) < Rank(b); });
    std::vector<CFoundBarcode> kept;
    for (auto& candidate : found)
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const CFoundBarcode& k) { return Overlap(k.Rect, candidate.Rect); }))
            kept.push_back(std::move(candidate));
    found = std::move(kept);
}

// Scan lines are 1/75 inch apart.
int32_t LineStep(int32_t resolution)
{
    return std::clamp(resolution / 75, 2, 8);
}

// zbar's lines are twice as far apart: its decoders read a symbol on any line that crosses it whole, and
// two of them, 1/37 inch apart, still cross the shortest symbols in use (a tenth of an inch tall).
int32_t ZBarLineStep(int32_t resolution)
{
    return 2 * LineStep(resolution);
}

// The rectangle of what zbar read: the bounding box of the ink around the places of its readings, which
// stop short of the ends of the bars and of the last elements.
Image::CRect InkAround(Pix* binary, const Image::CRect& read, int32_t reach)
{
    BOX* around = boxCreate(read.Left - reach, read.Top - reach, read.Width() + 2 * reach, read.Height() + 2 * reach);
    BOX* ink = nullptr;
    pixClipBoxToForeground(binary, around, nullptr, &ink);
    boxDestroy(&around);
    if (!ink)
        return read;
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxGetGeometry(ink, &x, &y, &w, &h);
    boxDestroy(&ink);
    return {x, y, x + w, y + h};
}

// A value of one type counts once on a page, where it stands first in reading order; its rectangle
// covers every place where it stands.
void MergeRepeatedValues(std::vector<CFoundBarcode>& found)
{
    std::vector<CFoundBarcode> kept;
    for (auto& candidate : found) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const CFoundBarcode& k) {
            return k.Type == candidate.Type && k.Text == candidate.Text;
        });
        if (same == kept.end()) {
            kept.push_back(std::move(candidate));
            continue;
        }
        same->Rect = {std::min(same->Rect.Left, candidate.Rect.Left), std::min(same->Rect.Top, candidate.Rect.Top),
                      std::max(same->Rect.Right, candidate.Rect.Right),
                      std::max(same->Rect.Bottom, candidate.Rect.Bottom)};
    }
    found = std::move(kept);
}

// The results of the search of `searched` in image coordinates and in their order, each value once.
std::vector<CFoundBarcode> InReadingOrder(std::vector<CFoundBarcode> results, const Image::CRect& searched)
{
    for (auto& found : results) {
        found.Rect.Left += searched.Left;
        found.Rect.Right += searched.Left;
        found.Rect.Top += searched.Top;
        found.Rect.Bottom += searched.Top;
    }
    std::stable_sort(results.begin(), results.end(), [](const CFoundBarcode& a, const CFoundBarcode& b) {
        return a.Rect.Top != b.Rect.Top ? a.Rect.Top < b.Rect.Top : a.Rect.Left < b.Rect.Left;
    });
    MergeRepeatedValues(results);
    return results;
}

void ReadLines(Pix* binary, uint32_t types, uint32_t orientations, int32_t resolution,
               std::vector<CFoundBarcode>& results, std::vector<CSearchArea>& areas,
               std::vector<CFoundBarcode>* postnetRows);

// Postnet's short bars are a twentieth of an inch tall: a scan line along a symbol turned by more than
// about a degree leaves them before the symbol ends. Across each row of Postnet-like bars that the straight
// reading found and did not read, a band of the page is read again sheared by small angles both ways, and
// the places are sheared back.
void ReadSkewedPostnet(Pix* binary, const std::vector<CFoundBarcode>& rows, uint32_t orientations, int32_t resolution,
                       std::vector<CFoundBarcode>& results)
{
    constexpr double Degrees[] = {-2.0, 2.0};
    // The band reaches beyond the row by the tall bars and by what a symbol of three inches, turned by three
    // degrees, rises over its length.
    const int32_t margin = resolution * 3 / 10;
    const Image::CRect whole{0, 0, int32_t(pixGetWidth(binary)), int32_t(pixGetHeight(binary))};
    std::vector<CSearchArea> unused;
    std::vector<Image::CRect> bands;
    for (const auto& row : rows) {
        const bool turned = row.Orientation & (BO_TopToDown | BO_DownToTop);
        const uint32_t axis =
            orientations & (turned ? (BO_TopToDown | BO_DownToTop) : (BO_LeftToRight | BO_RightToLeft));
        const Image::CRect& r = row.Rect;
        const bool read = std::any_of(results.begin(), results.end(), [&](const CFoundBarcode& f) {
            return f.Type == BT_Postnet && !f.Rect.Intersected(r).IsEmpty();
        });
        const bool covered =
            std::any_of(bands.begin(), bands.end(), [&](const Image::CRect& band) { return band.Intersected(r) == r; });
        if (!axis || read || covered)
            continue;
        const Image::CRect band = (turned ? Image::CRect{r.Left - margin, 0, r.Right + margin, whole.Bottom}
                                          : Image::CRect{0, r.Top - margin, whole.Right, r.Bottom + margin})
                                      .Intersected(whole);
        bands.push_back(band);
        const Image::CPixPtr part = Crop(binary, band);
        // Rows shift with x (columns with y) around the middle of the row.
        const int32_t middle = turned ? (r.Top + r.Bottom) / 2 - band.Top : (r.Left + r.Right) / 2 - band.Left;
        for (const double degrees : Degrees) {
            const double slope = std::tan(degrees * M_PI / 180.0);
            const float radians = float(degrees * M_PI / 180.0);
            Image::CPixPtr sheared = Checked(turned ? pixHShear(nullptr, part.get(), middle, radians, L_BRING_IN_WHITE)
                                                    : pixVShear(nullptr, part.get(), middle, radians, L_BRING_IN_WHITE),
                                             "shear");
            std::vector<CFoundBarcode> found;
            ReadLines(sheared.get(), BT_Postnet, axis, resolution, found, unused, nullptr);
            for (auto& f : found) {
                Image::CRect& p = f.Rect;
                if (!turned) {
                    // pixVShear: y' = y + (x - middle) * slope.
                    const double a = (p.Left - middle) * slope, b = (p.Right - middle) * slope;
                    p.Top = int32_t(std::floor(p.Top - std::max(a, b)));
                    p.Bottom = int32_t(std::ceil(p.Bottom - std::min(a, b)));
                } else {
                    // pixHShear: x' = x - (y - middle) * slope.
                    const double a = (p.Top - middle) * slope, b = (p.Bottom - middle) * slope;
                    p.Left = int32_t(std::floor(p.Left + std::min(a, b)));
                    p.Right = int32_t(std::ceil(p.Right + std::max(a, b)));
                }
                p = {p.Left + band.Left, p.Top + band.Top, p.Right + band.Left, p.Bottom + band.Top};
                results.push_back(std::move(f));
            }
        }
    }
}

// Reads the own types on scan lines and, when PDF417 is asked for, finds the places of PDF417 symbols;
// with `postnetRows`, the rows of Postnet-like bars too.
void ReadLines(Pix* binary, uint32_t types, uint32_t orientations, int32_t resolution,
               std::vector<CFoundBarcode>& results, std::vector<CSearchArea>& areas,
               std::vector<CFoundBarcode>* postnetRows)
{
    std::vector<std::unique_ptr<ILineDecoder>> decoders;
    if (types & (BT_Code39 | BT_CheckCode39 | BT_Code39WithoutAsterisk))
        decoders.push_back(std::make_unique<CCode39Decoder>(types));
    if (types & (BT_Codabar | BT_CheckCodabar))
        decoders.push_back(std::make_unique<CCodabarDecoder>(types));
    if (types & (BT_Interleaved25 | BT_CheckInterleaved25 | BT_Industrial25 | BT_IATA25 | BT_Matrix25))
        decoders.push_back(std::make_unique<CTwoOfFiveDecoder>(types));
    if (types & BT_Postnet)
        decoders.push_back(std::make_unique<CPostnetDecoder>());
    if ((types & BT_Postnet) && postnetRows)
        decoders.push_back(std::make_unique<CPostnetLocator>(resolution));
    if (types & BT_Patch)
        // Patch elements are nominally 0.08 inch; accept down to a quarter of that.
        decoders.push_back(std::make_unique<CPatchCodeDecoder>(std::max(3, resolution / 50)));
    if (types & BT_PDF417)
        decoders.push_back(std::make_unique<CPdf417Locator>());
    if (decoders.empty())
        return;

    const int32_t step = LineStep(resolution);
    std::vector<CFoundBarcode> found;
    std::vector<CLineHit> hits;
    CRunLine runs;
    for (const bool turned : {false, true}) {
        const bool forward = orientations & (turned ? BO_TopToDown : BO_LeftToRight);
        const bool backward = orientations & (turned ? BO_DownToTop : BO_RightToLeft);
        if (!forward && !backward)
            continue;
        const CScanFrame frame(binary, turned, step / 2, step);
        CSymbolAssembler assembler(frame, step);
        for (int32_t across = step / 2; across < frame.LineCount(); across += step) {
            frame.ReadLine(across, runs);
            if (runs.Widths.size() < 9)
                continue;
            for (const bool reversed : {false, true}) {
                if (!(reversed ? backward : forward))
                    continue;
                const CLineReading line(frame, across, reversed, runs);
                for (size_t d = 0; d < decoders.size(); ++d) {
                    hits.clear();
                    decoders[d]->Decode(line, hits);
                    for (const auto& hit : hits)
                        assembler.Add(line, across, int32_t(d), hit);
                }
            }
        }
        assembler.Finish(found);
    }

    const int32_t margin = 2 * step;
    for (auto it = found.begin(); it != found.end();) {
        if (it->Type == BT_PDF417) {
            areas.push_back({Pdf417Area(it->Rect, it->Orientation, margin), BT_PDF417});
            it = found.erase(it);
        } else if (it->Type == BT_Postnet && it->Text.isEmpty()) {
            if (postnetRows)
                postnetRows->push_back(std::move(*it));
            it = found.erase(it);
        } else {
            ++it;
        }
    }
    DropOverlapping(found);
    results.insert(results.end(), found.begin(), found.end());
}
} // namespace

std::vector<CFoundBarcode> FindBarcodes(Pix* pix, const Image::CRect& area, uint32_t types, uint32_t orientations,
                                        bool twoDimensional)
{
    PY_ASSERT(pix);
    const Image::CRect whole{0, 0, int32_t(pixGetWidth(pix)), int32_t(pixGetHeight(pix))};
    const Image::CRect searched = area.IsNull() ? whole : area.Intersected(whole);
    std::vector<CFoundBarcode> results;
    const uint32_t ownTypes = types & LineDecoderTypes;
    const uint32_t libraryTypes = LibraryTypes(types, twoDimensional);
    if (searched.IsEmpty() || !(orientations & AllBarcodeOrientations) || !(ownTypes | libraryTypes))
        return results;

    Image::CPixPtr cropped;
    if (searched != whole)
        pix = (cropped = Crop(pix, searched)).get();
    const int32_t resolution = AnalysisResolution(pixGetXRes(pix), "Barcode search");

    const uint32_t lineTypes = ownTypes | (libraryTypes & BT_PDF417);
    const uint32_t blobTypes = libraryTypes & (BT_Aztec | BT_DataMatrix);
    Image::CPixPtr converted;
    Pix* binary = pix;
    if (pixGetDepth(pix) != 1)
        binary = (converted = ToBlackWhite(pix)).get();
    std::vector<CSearchArea> areas;
    std::vector<CFoundBarcode> postnetRows;
    if (lineTypes)
        ReadLines(binary, lineTypes, orientations, resolution, results, areas, &postnetRows);
    ReadSkewedPostnet(binary, postnetRows, orientations, resolution, results);
    if (blobTypes) {
        // A symbol's modules close up at a twentieth of an inch; symbols under a tenth of an inch are left out.
        for (const auto& blob : FindCompactBlobs(binary, resolution / 20, resolution / 10)) {
            const int32_t margin = std::max(blob.Width(), blob.Height()) / 4 + 4;
            areas.push_back(
                {{blob.Left - margin, blob.Top - margin, blob.Right + margin, blob.Bottom + margin}, blobTypes});
        }
    }
    if (libraryTypes) {
        const std::unique_ptr<CPageBytes> gray = GrayBytes(pix);
        const int32_t step = LineStep(resolution);
        std::vector<CFoundBarcode> read;
        try {
            read = ReadWithLibraries(gray->Data(), pixGetWidth(pix), pixGetHeight(pix), libraryTypes, twoDimensional,
                                     pixGetDepth(pix) == 1, ZBarLineStep(resolution), areas);
        } catch (const CCheckException& failure) {
            if (!ownTypes)
                throw;
            throw CLibraryReadingFailure(failure, InReadingOrder(std::move(results), searched));
        }
        for (auto& found : read) {
            if (!(found.Orientation & orientations))
                continue;
            if (ZBarTypes(found.Type))
                found.Rect = InkAround(binary, found.Rect, step + 2);
            results.push_back(std::move(found));
        }
    }
    return InReadingOrder(std::move(results), searched);
}
} // namespace VexaBarcodes
