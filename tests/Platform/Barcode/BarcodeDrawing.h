#pragma once

#include "Platform/Image/PixPtr.h"
#include "Platform/Image/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

struct Pix;

// Draws the symbols that the barcode layer decodes itself, for tests. A symbol is a list of element widths
// in narrow units (bar first, bars and spaces alternating).
namespace BarcodeDrawing
{
using CElements = std::vector<double>;

CElements Code39(const std::string& data, double ratio = 2.5, bool asterisks = true);
// Appends the mod-43 check character.
std::string WithCode39Check(const std::string& data);
CElements Codabar(char start, const std::string& data, char stop, double ratio = 2.5);
// Appends the mod-16 check character (over start, data and stop).
std::string WithCodabarCheck(char start, const std::string& data, char stop);
CElements Interleaved25(const std::string& digits, double ratio = 2.5);
std::string WithInterleaved25Check(const std::string& digits);
CElements Industrial25(const std::string& digits, double ratio = 3.0);
CElements Iata25(const std::string& digits, double ratio = 3.0);
CElements Matrix25(const std::string& digits, double ratio = 3.0);
// One of the patterns "Patch I" … "Patch T".
CElements Patch(const std::string& name);

// An upright symbol, reading left to right: `narrow` pixels per unit, bars `height` pixels long, and
// `quiet` pixels of white all round. 1 bit per pixel.
Image::CPixPtr DrawLinear(const CElements& elements, int narrow, int height, int quiet);
// A Postnet symbol of the digits (their check digit is added): bars `barWidth` wide every `pitch` pixels,
// tall bars `tall` and short ones `low` pixels high, on a common base line.
Image::CPixPtr DrawPostnet(const std::string& digits, int barWidth, int pitch, int tall, int low, int quiet);
// A symbol of zxing-cpp's writer (BarcodeFormat name such as "QRCode"), `width` by `height` pixels at
// least, with `margin` pixels of quiet zone.
Image::CPixPtr DrawWithZXing(const std::string& format, const std::string& text, int width, int height,
                             int margin = 10);

// A linear symbol of zxing-cpp's writer (such as "EAN13", "Code128") with modules `module` pixels wide and
// bars `height` pixels long, and `quiet` pixels of white all round.
Image::CPixPtr DrawModules(const std::string& format, const std::string& text, int module, int height, int quiet);

// A white page of 1 bit per pixel with a resolution.
Image::CPixPtr Page(int width, int height, int resolution = 300);
// Copies the upright symbol onto the page at (x, y), turned so that it reads in the orientation (1 left to
// right, 2 bottom to top, 4 right to left, 8 top to bottom); returns where it lies.
Image::CRect Place(Pix* page, Pix* symbol, int x, int y, uint32_t orientation = 1);
// Turns black pixels white and white pixels black at random, `density` of all pixels.
void AddSpeckles(Pix* page, double density, unsigned seed);
// Turns the page by a small angle (degrees, clockwise).
Image::CPixPtr Skew(Pix* page, double degrees);
// An 8-bit copy with black as `dark` and white as `light`.
Image::CPixPtr ToGray(Pix* page, int dark, int light);
// Rows of word-like groups of vertical strokes (widths, gaps and heights at random), like printed text
// seen by a scan line.
void AddTextLikeStrokes(Pix* page, const Image::CRect& area, unsigned seed);
// Lines of small print: words of solid boxes `height` pixels tall, 1 to 4 times as wide, with gaps of
// 1 to 3 pixels, like letters that a scan line meets below the size at which it sees their strokes.
void AddSmallPrint(Pix* page, const Image::CRect& area, int height, unsigned seed);
// A form in real print (Leptonica's bitmap font of `points` at 300 dpi) with `seed` choosing the words and
// the layout: a table ruled with lines of a pixel, its rows a line of print high, each cell holding a few
// outlined check boxes `box` pixels tall and a word; under it lines of words, some of them underlined.
void AddPrintedForm(Pix* page, const Image::CRect& area, int points, int box, unsigned seed);
} // namespace BarcodeDrawing
