/*
 * Draws a 300 dpi page in 32-bit colour and, unless colour is wanted, reduces it to one bit per
 * pixel. The fixed seed makes repeated calls draw the same page.
 */
#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/PixPtr.h"

#include <leptonica/allheaders.h>

constexpr int kScanWidth = 2480;
constexpr int kScanHeight = 3508;

// A page that compresses like a scan: lines of words on a light background and a photo-like area.
inline CPtr<Image::IImage> MakeScanLikePage(bool colour)
{
    Pix* pix = pixCreate(kScanWidth, kScanHeight, 32);
    pixSetAllArbitrary(pix, 0xf6f2ec00);
    uint32_t seed = 4711;
    const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int line = 0; line < 90; ++line)
        for (int word = 0; word < 14; ++word) {
            BOX* box = boxCreate(200 + word * 150 + int(next() % 30), 300 + line * 35, 60 + int(next() % 70), 22);
            pixSetInRectArbitrary(pix, box, 0x20242800);
            boxDestroy(&box);
        }
    // Runs after the words, so the photo area overwrites those beneath it.
    for (int y = 1200; y < 2000; ++y)
        for (int x = 400; x < 2000; ++x) {
            const uint32_t noise = next() % 24;
            // Red, green and blue fill the top three bytes: x = 400, y = 1200, noise 5 gives 55,
            // 49 (305 wrapped at 256) and 100.
            pixSetPixel(pix, x, y,
                        ((x / 8 + noise) % 256) << 24 | ((y / 4 + noise) % 256) << 16 | ((x + y) / 16 % 256) << 8);
        }
    pixSetSpp(pix, 3);
    pixSetResolution(pix, 300, 300);
    if (!colour) {
        Pix* gray = pixConvertRGBToGray(pix, 0.299f, 0.587f, 0.114f);
        pixDestroy(&pix);
        // Grey below 128 turns black: words (about 35) do, the background (about 242) stays white.
        pix = pixThresholdToBinary(gray, 128);
        pixCopyResolution(pix, gray);
        pixDestroy(&gray);
    }
    return Image::CreateImage(Image::CPixPtr(pix));
}
