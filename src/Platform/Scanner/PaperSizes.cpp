/*
 * Answers questions about standard paper sizes from one constant table, either by looking up a
 * code or by listing the codes that fit an area. Both functions scan the table from the start, so
 * the order of its rows is also the order of the returned codes.
 */
#include "Platform/Scanner/PaperSizes.h"

#include <iterator>

namespace Imbrel
{
namespace
{
// Sizes are in thousandths of an inch: code 16 with 8268 by 11693 is 210 by 297 mm.
struct CPaperSize
{
    int32_t Code;
    int32_t Width;
    int32_t Height;
};

// Ascending by code.
const CPaperSize g_paperSizes[] = {
    {2, 11000, 17000},  {3, 11000, 14880},  {4, 8500, 14000},   {5, 8500, 13000},   {6, 8500, 11000},
    {7, 7330, 11000},   {8, 7250, 10500},   {9, 5500, 8500},    {10, 8500, 13000},  {11, 8500, 12000},
    {12, 33110, 46811}, {13, 23386, 33110}, {14, 16535, 23386}, {15, 11693, 16535}, {16, 8268, 11693},
    {17, 5827, 8268},   {18, 27835, 39370}, {19, 19685, 27835}, {20, 13898, 19685}, {21, 9843, 13898},
    {22, 6929, 9843},   {23, 4921, 6929},   {24, 10118, 14331}, {25, 7165, 10118},  {26, 5039, 7165},
    {27, 12756, 18031}, {28, 9016, 12756},  {29, 6378, 9016},   {30, 4488, 6378},   {31, 16929, 24016},
    {32, 12008, 16929}, {33, 8465, 12008},  {34, 8465, 10118},  {35, 4331, 8662},   {36, 5000, 11500},
    {37, 4750, 11000},  {38, 4500, 10380},  {39, 4130, 9500},   {40, 3880, 8880},   {41, 3880, 8580},
    {42, 3880, 7500},
};
} // namespace

// When the code is not found, width and height keep the caller's values.
bool GetStandardPaperSize(int32_t code, int32_t& width, int32_t& height)
{
    for (const CPaperSize& size : g_paperSizes) {
        if (size.Code == code) {
            width = size.Width;
            height = size.Height;
            return true;
        }
    }
    return false;
}

QList<int32_t> StandardPaperSizesWithin(int32_t width, int32_t height)
{
    QList<int32_t> codes;
    for (const CPaperSize& size : g_paperSizes) {
        // Both limits are inclusive and sizes are not turned: 8500 by 11700 admits code 6 (8500 by
        // 11000) but not code 5 (8500 by 13000).
        if (size.Width <= width && size.Height <= height)
            codes.append(size.Code);
    }
    return codes;
}
} // namespace Imbrel
