/*
 * Finds the skew of a page on a black-and-white copy and turns the original by it. The methods run
 * from the most specific marks to the most general, and a method is tried only when those before
 * it gave no angle. Lines are measured by the text method too, after everything but long
 * horizontal strokes has been removed. An empty optional means that a method found nothing, which
 * differs from a found angle of 0.
 */
#include "Platform/Image/Deskew.h"

#include "Platform/Image/CreateDocumentMode.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixOperations.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace Image
{
namespace
{
// Smaller skews are left as they are; below the confidence a found angle is not trusted.
constexpr double kMinAngle = 0.1;
constexpr float kMinConfidence = 3.0f;
// Every square is compared with every other, so this limits the search to 40000 pairs.
constexpr size_t kMaxSquares = 200;

std::optional<double> ByText(Pix* binary)
{
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (pixFindSkew(binary, &angle, &confidence) != 0 || confidence < kMinConfidence)
        return std::nullopt;
    return angle;
}

// Long horizontal strokes alone, then the text method on them.
std::optional<double> ByLines(Pix* binary)
{
    const l_int32 width = pixGetWidth(binary);
    // Opening with a brick one pixel high keeps only horizontal runs of at least its length: 24
    // pixels on a page 2480 wide.
    CPixPtr lines(pixOpenBrick(nullptr, binary, std::max(15, width / 100), 1));
    if (!lines)
        return std::nullopt;
    l_int32 count = 0;
    pixCountPixels(lines.get(), &count, nullptr);
    // Strokes that together have fewer pixels than a quarter of the page width are too little to
    // measure.
    if (count < width / 4)
        return std::nullopt;
    return ByText(lines.get());
}

// Solid square marks: the pair farthest apart side by side gives the skew.
std::optional<double> ByBlackSquares(Pix* binary)
{
    const l_int32 resolution = EffectiveResolution(pixGetXRes(binary));
    // At 300 dpi a mark's sides must lie between 7 and 150 pixels.
    const l_int32 smallest = std::max(5, resolution / 40);
    const l_int32 largest = std::max(smallest, resolution / 2);
    BOXA* boxes = pixConnComp(binary, nullptr, 8);
    if (!boxes)
        return std::nullopt;
    struct CPoint
    {
        double X;
        double Y;
    };
    std::vector<CPoint> squares;
    for (l_int32 i = 0; i < boxaGetCount(boxes) && squares.size() < kMaxSquares; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        // The longer side may exceed the shorter by a quarter at most: 50 by 40 passes, 51 by 40
        // does not.
        if (std::min(w, h) < smallest || std::max(w, h) > largest || w * 4 > h * 5 || h * 4 > w * 5)
            continue;
        BOX* box = boxaGetBox(boxes, i, L_CLONE);
        l_int32 black = 0;
        pixCountPixelsInRect(binary, box, &black, nullptr);
        boxDestroy(&box);
        // At least 85% of the box must be black, which is 340 of the 400 pixels in a box of 20 by
        // 20.
        if (black * 20 >= w * h * 17)
            squares.push_back({x + w / 2.0, y + h / 2.0});
    }
    boxaDestroy(&boxes);

    std::optional<double> best;
    double bestDistance = 0;
    const double maxSlope = std::tan(10.0 * std::numbers::pi / 180.0);
    for (size_t i = 0; i < squares.size(); ++i)
        for (size_t j = 0; j < squares.size(); ++j) {
            const double dx = squares[j].X - squares[i].X;
            const double dy = squares[j].Y - squares[i].Y;
            // As the distance starts at 0, only pairs with the second square to the right count,
            // and each pair is thus measured in one direction. Pairs sloping more than 10 degrees
            // are taken as not belonging to one row.
            if (dx > bestDistance && std::abs(dy) <= dx * maxSlope) {
                bestDistance = dx;
                // Image rows count downward, so a right square 10 pixels lower at a distance of
                // 1000 gives about -0.57, a counterclockwise turn.
                best = -std::atan2(dy, dx) * 180.0 / std::numbers::pi;
            }
        }
    return best;
}
} // namespace

double FindSkewAngle(Pix* pix, int32_t deskewFlags)
{
    if (deskewFlags == 0)
        return 0;
    CLibraryMessages messages;
    CPixPtr binary = ToBlackWhite(pix, 127);
    std::optional<double> angle;
    // An angle of exactly 0 from the squares is a result as well and keeps the other methods from
    // running.
    if (deskewFlags & DS_ByBlackSquares)
        angle = ByBlackSquares(binary.get());
    if (!angle && (deskewFlags & DS_ByLines))
        angle = ByLines(binary.get());
    if (!angle && (deskewFlags & DS_ByText))
        angle = ByText(binary.get());
    return angle.value_or(0.0);
}

CPixPtr Deskew(Pix* pix, int32_t deskewFlags)
{
    const double angle = FindSkewAngle(pix, deskewFlags);
    // The caller gets a picture of its own either way, even when no turn is needed.
    if (std::abs(angle) < kMinAngle)
        return CopyPix(pix);
    return Straighten(pix, angle);
}
} // namespace Image
