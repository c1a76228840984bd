#pragma once

#include "Platform/Image/Image.h"
#include "Support/PageDrawing.h"

#include <leptonica/allheaders.h>

#include <cstdint>

// An A4 black-and-white page at 300 dots per inch of lines of text with some scanner specks; the seed
// varies the specks.
inline CPtr<Image::IImage> MakeA4TextPage(uint32_t seed, const char* text)
{
    Pix* pix = pixCreate(2480, 3508, 1);
    pixSetResolution(pix, 300, 300);
    for (int line = 0; line < 60; ++line)
        PageDrawing::AddText(pix, 200, 300 + line * 50, text, 10);
    PageDrawing::AddSpeckles(pix, 300, seed, 3);
    return Image::CreateImage(Image::CPixPtr(pix));
}
