#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/Rect.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// The transformations of a page image, by the codes that callers pass.
namespace PageTransformKind
{
enum : int32_t
{
    Rotate = 0,
    FlipHorizontal = 1,
    FlipVertical = 2,
    Invert = 3,
    ConvertToBW = 4,
    Descew = 5,
    Despeckle = 6,
    Erase = 7,
    Crop = 8,
    SplitHorizontal = 9,
    SplitVertical = 10,
    ChangeResolution = 11,
    Scale = 12,
    FreeScale = 13
};
}

// The parameters of a page transformation. Callers start from the defaults and set what their kind uses;
// coordinates and sizes are pixels of the page image.
class CPageTransformParams
{
public:
    // EraseColor comes from the setting "EraserColor" of "Shell/PageView".
    CPageTransformParams();

    // Invert (null: the whole image), Erase and Crop.
    Image::CRect Rect;
    // Degrees, clockwise.
    int32_t Angle = -1;
    bool ByText = true;
    bool ByLines = false;
    bool ByBlackSquares = false;
    // The largest speck that Despeckle removes.
    int32_t GarbageSize = -1;
    // 0x00BBGGRR.
    uint32_t EraseColor = 0;
    // x of SplitHorizontal, y of SplitVertical.
    int32_t SplitPosition = -1;
    int32_t ScalePercent = -1;
    // FreeScale: -1 keeps the image's width, height or horizontal resolution.
    int32_t NewWidth = -1;
    int32_t NewHeight = -1;
    // ChangeResolution and FreeScale, dots per inch.
    int32_t NewResolution = -1;
};

// The text that tells the event scripts what is done: the kind's name and, for kinds with parameters,
// each of them after a blank ("Rotate 90", "Crop 10 20 300 400").
CUnicodeString TransformDescription(int32_t kind, const CPageTransformParams& params);

// The new image of every kind but the splits (those are an internal error here). Refusals are check
// errors: "ERR_PY_ANISOTROPIC_IMAGE", "ERR_PY_CANT_DESPECKLE_COLOR_IMAGE",
// "ERR_PY_CANT_DESPECKLE_SUCH_IMAGE_RESOLUTION"; Erase and Crop without a rectangle are internal errors.
CPtr<Image::IImage> ApplyTransformation(const Image::IImage& source, int32_t kind, const CPageTransformParams& params);
