/*
 * Draws barcode symbols and page clutter as Leptonica images. The linear encoders turn text into a
 * list of element widths in narrow units, alternating bar and space and starting with a bar;
 * DrawLinear makes pixels of that list, and Place lays the image on a page from Page. The Postnet
 * and ZXing functions go straight from text to an image. Check characters are added to the data
 * before it is encoded. The clutter functions change the page in place and repeat exactly for a
 * given seed. Skew and ToGray return new images, and ToGray needs a one-bit page, so it follows
 * the drawing.
 */
#include "BarcodeDrawing.h"

#include "Platform/Barcode/Symbologies.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

namespace BarcodeDrawing
{
using namespace VexaBarcodes::Symbology;

namespace
{
// Appends the low count bits of pattern, highest first: a set bit is wide, a clear one narrow.
// Pattern 011 with count 3 and ratio 2.5 gives 1, 2.5, 2.5. Whether an element is a bar or a space
// depends only on its position in the whole list.
void AddPattern(CElements& elements, uint32_t pattern, int count, double ratio)
{
    for (int i = 0; i < count; ++i)
        elements.push_back((pattern >> (count - 1 - i)) & 1u ? ratio : 1.0);
}

int IndexIn(const char* characters, char c)
{
    // strchr also matches the terminating null, so a null character needs its own test to be
    // refused.
    const char* found = std::strchr(characters, c);
    if (!found || !c)
        throw std::invalid_argument("character not in the symbology");
    return int(found - characters);
}

// Takes ownership of a new Pix and turns Leptonica's null result into an exception.
Image::CPixPtr Checked(Pix* pix)
{
    if (!pix)
        throw std::runtime_error("Leptonica failed");
    return Image::CPixPtr(pix);
}
} // namespace

CElements Code39(const std::string& data, double ratio, bool asterisks)
{
    const std::string text = asterisks ? "*" + data + "*" : data;
    CElements elements;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character has nine elements and so starts and ends with a bar. The narrow gap between
        // characters keeps the bar and space positions in step; \"A\" with asterisks gives 3 * 9 +
        // 2 = 29 elements.
        if (i > 0)
            elements.push_back(1.0);
        AddPattern(elements, Code39Pattern(IndexIn(Code39Characters, text[i])), 9, ratio);
    }
    return elements;
}

std::string WithCode39Check(const std::string& data)
{
    // The check value is computed without the asterisks, which Code39 adds around the result
    // later.
    return data + Code39Characters[Code39CheckValue(data.data(), int(data.size()))];
}

CElements Codabar(char start, const std::string& data, char stop, double ratio)
{
    const std::string text = start + data + stop;
    CElements elements;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0)
            elements.push_back(1.0);
        // Seven elements again begin and end with a bar, so the gap rule of Code39 applies here
        // too.
        AddPattern(elements, CodabarPatterns[IndexIn(CodabarCharacters, text[i])], 7, ratio);
    }
    return elements;
}

// The check covers the start and stop characters, but only the data and check come back. Codabar
// must then be given the same start and stop, or the check no longer matches.
std::string WithCodabarCheck(char start, const std::string& data, char stop)
{
    std::vector<int> values;
    for (char c : start + data + stop)
        values.push_back(IndexIn(CodabarCharacters, c));
    return data + CodabarCharacters[CodabarCheckValue(values.data(), int(values.size()))];
}

// Digits go in pairs, the first in the five bars and the second in the five spaces between them,
// hence the even count. \"12\" gives 4 start, 10 data and 3 stop elements, 17 in all. Characters
// must be 0 to 9, since they index TwoOfFive directly.
CElements Interleaved25(const std::string& digits, double ratio)
{
    if (digits.size() % 2)
        throw std::invalid_argument("odd digit count");
    CElements elements{1, 1, 1, 1};
    for (size_t i = 0; i < digits.size(); i += 2) {
        const uint32_t bars = TwoOfFive[digits[i] - '0'];
        const uint32_t spaces = TwoOfFive[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            elements.push_back((bars >> (4 - k)) & 1u ? ratio : 1.0);
            elements.push_back((spaces >> (4 - k)) & 1u ? ratio : 1.0);
        }
    }
    elements.insert(elements.end(), {ratio, 1, 1});
    return elements;
}

// Adds one digit, so the input needs an odd length for Interleaved25 to accept the result.
std::string WithInterleaved25Check(const std::string& digits)
{
    return digits + char('0' + Interleaved25CheckDigit(digits.data(), int(digits.size())));
}

namespace
{
// Only bars carry data; each is followed by a narrow space. The start list must therefore end with
// a space and the stop list begin with a bar. The start list is taken by value and grows into the
// result.
CElements BarsOnly(CElements start, const std::string& digits, const CElements& stop, double ratio)
{
    for (char d : digits) {
        const uint32_t bars = TwoOfFive[d - '0'];
        for (int k = 0; k < 5; ++k) {
            start.push_back((bars >> (4 - k)) & 1u ? ratio : 1.0);
            start.push_back(1.0);
        }
    }
    start.insert(start.end(), stop.begin(), stop.end());
    return start;
}
} // namespace

CElements Industrial25(const std::string& digits, double ratio)
{
    return BarsOnly({ratio, 1, ratio, 1, 1, 1}, digits, {ratio, 1, 1, 1, ratio}, ratio);
}

CElements Iata25(const std::string& digits, double ratio)
{
    return BarsOnly({1, 1, 1, 1}, digits, {ratio, 1, 1}, ratio);
}

// Bars and spaces both carry data: a digit is three bars and two spaces, then a narrow gap. One
// digit gives 6 + 6 + 5 = 17 elements.
CElements Matrix25(const std::string& digits, double ratio)
{
    CElements elements{ratio, 1, 1, 1, 1, 1};
    for (char d : digits) {
        AddPattern(elements, TwoOfFive[d - '0'], 5, ratio);
        elements.push_back(1.0);
    }
    elements.insert(elements.end(), {ratio, 1, 1, 1, 1});
    return elements;
}

CElements Patch(const std::string& name)
{
    for (const auto& patch : PatchCodes)
        if (name == patch.Text) {
            CElements elements;
            for (int k = 0; k < 4; ++k) {
                if (k > 0)
                    elements.push_back(1.0);
                // Bars holds four bits, highest first. A wide bar is 2.5 units, or 60 pixels when
                // DrawLinear gets a narrow width of 24.
                elements.push_back((patch.Bars >> (3 - k)) & 1u ? 2.5 : 1.0);
            }
            return elements;
        }
    throw std::invalid_argument("unknown patch");
}

// Each width is rounded before it is summed, so the image fits the bars exactly. For elements 1,
// 2.5, 1 with narrow 3 and quiet 40, the widths are 3, 8 and 3, the image is 94 wide, and the bars
// start at 40 and 51. Even indexes are bars; spaces stay white as created.
Image::CPixPtr DrawLinear(const CElements& elements, int narrow, int height, int quiet)
{
    std::vector<int> widths;
    int total = 0;
    for (double e : elements) {
        widths.push_back(int(std::lround(e * narrow)));
        total += widths.back();
    }
    Image::CPixPtr pix = Checked(pixCreate(total + 2 * quiet, height + 2 * quiet, 1));
    int x = quiet;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i % 2 == 0)
            pixRasterop(pix.get(), x, quiet, widths[i], height, PIX_SET, nullptr, 0, 0);
        x += widths[i];
    }
    return pix;
}

Image::CPixPtr DrawPostnet(const std::string& digits, int barWidth, int pitch, int tall, int low, int quiet)
{
    int sum = 0;
    for (char d : digits)
        sum += d - '0';
    // The check digit brings the sum to a multiple of ten: 12345 sums to 15 and gets 5. The outer
    // remainder turns 10 into 0 when the sum already is one.
    const std::string all = digits + char('0' + (10 - sum % 10) % 10);
    std::vector<bool> bars{true};
    for (char d : all)
        for (int k = 0; k < 5; ++k)
            bars.push_back((PostnetDigits[d - '0'] >> (4 - k)) & 1u);
    bars.push_back(true);
    Image::CPixPtr pix = Checked(pixCreate(int(bars.size()) * pitch + 2 * quiet, tall + 2 * quiet, 1));
    for (size_t i = 0; i < bars.size(); ++i) {
        const int h = bars[i] ? tall : low;
        // Low bars start further down, so all bars stand on the same base line.
        pixRasterop(pix.get(), quiet + int(i) * pitch, quiet + tall - h, barWidth, h, PIX_SET, nullptr, 0, 0);
    }
    return pix;
}

Image::CPixPtr DrawWithZXing(const std::string& format, const std::string& text, int width, int height, int margin)
{
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormatFromString(format)).setMargin(margin).encode(text, width, height);
    // The image takes its size from the matrix, not from the requested width and height.
    Image::CPixPtr pix = Checked(pixCreate(matrix.width(), matrix.height(), 1));
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y))
                pixSetPixel(pix.get(), x, y, 1);
    return pix;
}

// Asking for size 0 with no margin yields the smallest matrix, one column per module, which is
// then scaled here to exactly module pixels. Only row 0 is read, so this suits linear formats.
Image::CPixPtr DrawModules(const std::string& format, const std::string& text, int module, int height, int quiet)
{
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormatFromString(format)).setMargin(0).encode(text, 0, 0);
    Image::CPixPtr pix = Checked(pixCreate(matrix.width() * module + 2 * quiet, height + 2 * quiet, 1));
    for (int x = 0; x < matrix.width(); ++x)
        if (matrix.get(x, 0))
            pixRasterop(pix.get(), quiet + x * module, quiet, module, height, PIX_SET, nullptr, 0, 0);
    return pix;
}

Image::CPixPtr Page(int width, int height, int resolution)
{
    Image::CPixPtr pix = Checked(pixCreate(width, height, 1));
    pixSetResolution(pix.get(), resolution, resolution);
    return pix;
}

Image::CRect Place(Pix* page, Pix* symbol, int x, int y, uint32_t orientation)
{
    // pixRotateOrth counts clockwise quarter turns: 8 gives one, 4 two, 2 three, and other values
    // leave the symbol unturned.
    const int quads = orientation == 8 ? 1 : orientation == 4 ? 2 : orientation == 2 ? 3 : 0;
    Image::CPixPtr turned = Checked(pixRotateOrth(symbol, quads));
    const int w = pixGetWidth(turned.get()), h = pixGetHeight(turned.get());
    // The symbol is ORed in, so its white margin doesn't erase what is already there. The returned
    // rectangle includes that margin: a 200 by 170 symbol turned once at (100, 50) gives {100, 50,
    // 270, 250}.
    pixRasterop(page, x, y, w, h, PIX_SRC | PIX_DST, turned.get(), 0, 0);
    return {x, y, x + w, y + h};
}

void AddSpeckles(Pix* page, double density, unsigned seed)
{
    std::mt19937 random(seed);
    const int w = pixGetWidth(page), h = pixGetHeight(page);
    // A 1000 by 500 page at density 0.01 gets 5000 flips. A pixel hit twice returns to its old
    // value, so fewer may end up changed.
    const long count = std::lround(double(w) * h * density);
    for (long i = 0; i < count; ++i) {
        const int x = int(random() % unsigned(w)), y = int(random() % unsigned(h));
        l_uint32 value = 0;
        pixGetPixel(page, x, y, &value);
        pixSetPixel(page, x, y, value ? 0 : 1);
    }
}

Image::CPixPtr Skew(Pix* page, double degrees)
{
    // Sampling keeps the image one bit deep. Zero for width and height keeps the page size, so
    // corners turned outside it are lost.
    return Checked(pixRotate(page, float(degrees * M_PI / 180.0), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
}

Image::CPixPtr ToGray(Pix* page, int dark, int light)
{
    // Leptonica takes the value for 0 bits first, and those are the white ones, so light precedes
    // dark.
    return Checked(pixConvert1To8(nullptr, page, l_uint8(light), l_uint8(dark)));
}

void AddTextLikeStrokes(Pix* page, const Image::CRect& area, unsigned seed)
{
    std::mt19937 random(seed);
    // Both ends are included: between(1, 4) adds a remainder of 0 to 3 to 1. high must not be
    // below low.
    auto between = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    for (int y = area.Top; y + 40 < area.Bottom; y += between(45, 60)) {
        // Words of one to nine letters, each one to four upright strokes. The body moves x itself,
        // by at least 14 for each word, so the loop ends.
        for (int x = area.Left; x + 60 < area.Right;) {
            const int letters = between(1, 9);
            for (int l = 0; l < letters && x + 20 < area.Right; ++l) {
                const int strokes = between(1, 4);
                for (int s = 0; s < strokes; ++s) {
                    const int width = between(2, 9);
                    const int top = y + between(0, 12);
                    pixRasterop(page, x, top, width, between(18, 34), PIX_SET, nullptr, 0, 0);
                    x += width + between(2, 10);
                }
                x += between(2, 8);
            }
            x += between(14, 40);
        }
    }
}

void AddSmallPrint(Pix* page, const Image::CRect& area, int height, unsigned seed)
{
    std::mt19937 random(seed);
    auto between = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    for (int y = area.Top; y + height < area.Bottom; y += 2 * height + between(1, height)) {
        for (int x = area.Left; x + 8 * height < area.Right;) {
            for (int letters = between(2, 10); letters > 0; --letters) {
                const int width = between(height, 4 * height);
                pixRasterop(page, x, y, width, height, PIX_SET, nullptr, 0, 0);
                x += width + between(1, 3);
            }
            x += between(height, 3 * height);
        }
    }
}

void AddPrintedForm(Pix* page, const Image::CRect& area, int points, int box, unsigned seed)
{
    // Words are picked by remainder over the array's size, so adding or removing an entry changes
    // the form a seed produces.
    static const char* const words[] = {"Invoice",
                                        "number",
                                        "of",
                                        "and",
                                        "Customer",
                                        "Account",
                                        "Total",
                                        "amount",
                                        "due",
                                        "Date",
                                        "Payment",
                                        "terms",
                                        "Ref.",
                                        "No.",
                                        "12/03/2024",
                                        "EUR",
                                        "1,234.56",
                                        "Tel.",
                                        "+49 (0)30",
                                        "GmbH & Co. KG",
                                        "Qty",
                                        "Item",
                                        "Description",
                                        "Unit price",
                                        "VAT 19%",
                                        "Subtotal",
                                        "www.example.com",
                                        "IBAN",
                                        "DE89 3704",
                                        "0044 0532",
                                        "BIC",
                                        "page 1 of 3",
                                        "illumination",
                                        "minimum",
                                        "1111",
                                        "7777",
                                        "HHH",
                                        "mmm",
                                        "%",
                                        "+/-",
                                        "lllll",
                                        "IIII",
                                        "|||",
                                        "www"};
    // bmfDestroy wants the address of a pointer, so the deleter passes that of its own copy.
    std::unique_ptr<L_BMF, void (*)(L_BMF*)> font(bmfCreate(nullptr, points), [](L_BMF* f) { bmfDestroy(&f); });
    if (!font)
        throw std::runtime_error("no bitmap font");
    std::mt19937 random(seed);
    auto between = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    auto word = [&] { return words[random() % (sizeof words / sizeof *words)]; };
    auto fill = [&](int x, int y, int w, int h) { pixRasterop(page, x, y, w, h, PIX_SET, nullptr, 0, 0); };
    auto text = [&](const char* t, int x, int top) {
        // pixSetTextline places text by its baseline; adding the baseline offset lets callers give
        // the top.
        pixSetTextline(page, font.get(), t, 1, x, top + font->baselinetab[int('A')], nullptr, nullptr);
    };
    const int lineHeight = font->lineheight;

    for (int y = area.Top; y + lineHeight < area.Bottom;) {
        // Four of the six values draw a table, 0 draws bars and 1 a line of words. Each branch
        // moves y down by at least a line height, so the loop ends.
        const int kind = between(0, 5);
        if (kind >= 2) {
            // A table ruled with lines of a pixel.
            const int rows = std::min(between(4, 9), (area.Bottom - y) / (lineHeight + 6) - 1);
            const int columns = between(3, 7);
            const int rowHeight = lineHeight + 6;
            const int columnWidth = area.Width() / columns;
            // Integer division can leave columns short of the area. Width 1000 in 7 columns gives
            // 142 each, so the rules are 995 long and just reach the last upright at 994.
            for (int r = 0; r <= rows; ++r)
                fill(area.Left, y + r * rowHeight, columns * columnWidth + 1, 1);
            for (int c = 0; c <= columns && rows > 0; ++c)
                fill(area.Left + c * columnWidth, y, 1, rows * rowHeight + 1);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    int x = area.Left + c * columnWidth + 3;
                    const int top = y + r * rowHeight + (rowHeight - box) / 2;
                    for (int k = between(1, 6); k > 0; --k) {
                        const int w = box + between(-1, 1);
                        fill(x, top, w, 1);
                        fill(x, top + box - 1, w, 1);
                        fill(x, top, 1, box);
                        fill(x + w - 1, top, 1, box);
                        x += w + 4;
                    }
                    text(word(), x + 2, y + r * rowHeight + 3);
                }
            }
            // Near the bottom rows can be -1: with lineHeight 20 and 22 pixels left, 22 / 26 - 1.
            // Without the clamp y would move by -26 + 20 = -6, back up the page.
            y += std::max(rows, 0) * rowHeight + lineHeight;
        } else if (kind == 0) {
            // Bars of boxes a few pixels tall across the page.
            for (int k = 0; k < 3; ++k, y += box + 3)
                fill(area.Left, y, area.Width(), box);
            y += lineHeight;
        } else {
            // A line of words, some of them underlined.
            for (int x = area.Left; x < area.Right;) {
                const char* t = word();
                l_int32 width = 0;
                bmfGetStringWidth(font.get(), t, &width);
                // Measuring before drawing keeps words inside the right edge; the first that
                // doesn't fit ends the line.
                if (x + width > area.Right)
                    break;
                text(t, x, y);
                if (random() % 4 == 0)
                    fill(x, y + font->baselinetab[int('A')] + 2, width, 1);
                x += width + font->spacewidth;
            }
            y += lineHeight;
        }
    }
}
} // namespace BarcodeDrawing
