#pragma once

#include "BarcodeDrawing.h"

#include <string>

// A black-and-white A4 separator sheet at 300 dots per inch as a document scanner gives it: a Code 128
// symbol of the value near the top, lines of text below and a little noise.
inline Image::CPixPtr MakeSeparatorSheet(const std::string& value, unsigned seed)
{
    Image::CPixPtr page = BarcodeDrawing::Page(2480, 3508);
    BarcodeDrawing::AddTextLikeStrokes(page.get(), {200, 1200, 2280, 3200}, seed);
    const Image::CPixPtr symbol = BarcodeDrawing::DrawModules("Code128", value, 4, 200, 40);
    BarcodeDrawing::Place(page.get(), symbol.get(), 600, 400);
    BarcodeDrawing::AddSpeckles(page.get(), 0.0005, seed + 1);
    return page;
}
