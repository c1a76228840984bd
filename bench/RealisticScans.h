#pragma once

#include "BenchSupport.h"
#include "Support/PageDrawing.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>

// Pages as an office scanner delivers them, A4 at 300 dots per inch: black-and-white text pages with
// scanner specks compressed with G4 (about 100 KB), and gray and colour pages of printed text on paper
// with its grain, a photo and a coloured stamp, compressed with JPEG (about 1.5 MB each).
namespace RealisticScans
{
enum TKind
{
    TextG4,
    GrayJpeg,
    ColourJpeg
};

inline constexpr int kWidth = 2480;
inline constexpr int kHeight = 3508;

inline const char* Extension(TKind kind)
{
    return kind == TextG4 ? "tif" : "jpg";
}

// The text of a letter: lines of words in Leptonica's font, set by the seed.
inline Pix* TextLayer(uint32_t seed)
{
    static const char* const kWords[] = {"invoice",  "payment", "the",      "account",   "of",     "delivery",
                                         "order",    "and",     "customer", "reference", "date",   "amount",
                                         "total",    "to",      "please",   "received",  "number", "service",
                                         "contract", "with",    "terms",    "period"};
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
    Pix* text = pixCreate(kWidth, kHeight, 1);
    for (int line = 0; line < 62; ++line) {
        std::string words;
        const int count = 7 + int(next() % 5);
        for (int i = 0; i < count; ++i)
            words += std::string(kWords[next() % std::size(kWords)]) + ' ';
        PageDrawing::AddText(text, 220 + int(next() % 40), 330 + line * 48, words.c_str(), 10);
    }
    return text;
}

// Paper with grain and a little scanner noise, the text printed on it (slightly soft), a photo and a stamp.
// Gray when `colour` is false.
inline Pix* PaperPage(uint32_t seed, bool colour)
{
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
    Pix* text = TextLayer(seed);
    Pix* pix = pixCreate(kWidth, kHeight, 32);
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < kHeight; ++y) {
        l_uint32* line = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < kWidth; ++x) {
            const int grain = int(next() % 7) - 3;
            int r = 238 + grain, g = 234 + grain, b = 224 + grain;
            // A photo: smooth shapes with their own noise.
            if (x > 1300 && x < 2250 && y > 2300 && y < 3100) {
                const int shade = int(80 + 60 * ((x / 37 + y / 53) % 3) + (x - 1300) / 8) % 256;
                r = std::clamp(shade + int(next() % 21) - 10, 0, 255);
                g = std::clamp(shade / 2 + 40 + int(next() % 21) - 10, 0, 255);
                b = std::clamp(255 - shade + int(next() % 21) - 10, 0, 255);
            }
            if (GET_DATA_BIT(pixGetData(text) + size_t(y) * size_t(pixGetWpl(text)), x)) {
                const int ink = 30 + int(next() % 40);
                r = ink;
                g = ink;
                b = ink + 10;
            }
            line[x] = uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8;
        }
    }
    pixDestroy(&text);
    // A round stamp in red ink.
    for (int y = 500; y < 900; ++y)
        for (int x = 1800; x < 2200; ++x) {
            const int dx = x - 2000, dy = y - 700, d = dx * dx + dy * dy;
            if (d < 200 * 200 && d > 170 * 170)
                pixSetPixel(pix, x, y, 0xb0282800);
        }
    pixSetSpp(pix, 3);
    pixSetResolution(pix, 300, 300);
    if (colour)
        return pix;
    Pix* gray = pixConvertRGBToLuminance(pix);
    pixDestroy(&pix);
    pixSetResolution(gray, 300, 300);
    return gray;
}

// Writes a page of the kind, varied by the seed.
inline void WritePage(TKind kind, uint32_t seed, const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    if (kind == TextG4) {
        Pix* pix = TextLayer(seed);
        PageDrawing::AddSpeckles(pix, 9000, seed, 3);
        pixSetResolution(pix, 300, 300);
        const int failed = pixWriteTiff(file.constData(), pix, IFF_TIFF_G4, "w");
        pixDestroy(&pix);
        if (failed)
            Fail("cannot write a G4 page");
        return;
    }
    Pix* pix = PaperPage(seed, kind == ColourJpeg);
    const int failed = pixWriteJpeg(file.constData(), pix, 85, 0);
    pixDestroy(&pix);
    if (failed)
        Fail("cannot write a JPEG page");
}
} // namespace RealisticScans
