/*
 * Does the pixel work on Leptonica images in three forms: 1 bit black and white, 8 bit gray and 32
 * bit colour. NormalisePix takes over an image of another form and brings it into one of these;
 * the other functions choose their way by the depth, so they need an image that has been through
 * it or has such a form already. They leave their source as it is and hand back a new image owned
 * by a CPixPtr. Checked and CheckedStatus turn a failed Leptonica call into an exception, and
 * WithResolutionOf puts the source's resolution on a result. The scalings share Reduce, so that
 * previews and strong reductions are smoothed alike.
 */
#include "Platform/Image/PixOperations.h"

#include "Platform/Image/Image.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixRows.h"
#include "Platform/Image/RowReducer.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Image
{
void CPixDeleter::operator()(Pix* pix) const noexcept
{
    // pixDestroy wants the address of the pointer so that it can null it; here that is the
    // parameter, and the owning CPixPtr lets go of its own copy itself.
    pixDestroy(&pix);
}

namespace
{
// Takes a Leptonica result; a null one raises the operation's failure with what Leptonica said.
CPixPtr Checked(Pix* result, const char* operation, const CLibraryMessages& messages)
{
    // `messages` is made by the operation before it calls Leptonica, and its text is read here,
    // once the call has failed.
    if (!result)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QString::fromLatin1(operation), messages.Text());
    // From here on the image is owned, so an exception in a later step of the operation still
    // frees it.
    return CPixPtr(result);
}

// For Leptonica calls that change an image in place: they return 0 for success, so a nonzero
// status is the failure.
void CheckedStatus(l_ok status, const char* operation, const CLibraryMessages& messages)
{
    if (status != 0)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QString::fromLatin1(operation), messages.Text());
}

// A 1-bit image (1 where the box lies) of the areas, clipped to the image.
CPixPtr AreaMask(int32_t width, int32_t height, const CRect* areas, int areaCount, const CLibraryMessages& messages)
{
    // pixCreate clears the data, so every pixel outside the areas is 0, and with no areas the
    // whole mask is.
    CPixPtr mask = Checked(pixCreate(width, height, 1), "mask", messages);
    for (int i = 0; i < areaCount; ++i) {
        // Clipping first lets areas reach past the image or miss it. Areas may overlap too, since
        // PIX_SET sets bits and never toggles them.
        const CRect part = areas[i].Intersected({0, 0, width, height});
        if (!part.IsEmpty())
            pixRasterop(mask.get(), part.Left, part.Top, part.Width(), part.Height(), PIX_SET, nullptr, 0, 0);
    }
    return mask;
}

CPixPtr WithResolutionOf(CPixPtr result, const Pix* source)
{
    // Needed even where Leptonica sets a resolution itself: its scaling changes the resolution
    // together with the size, while the functions here keep the source's.
    pixCopyResolution(result.get(), source);
    return result;
}

// Shrinks a gray or colour image by less than 0.7 to the size: each pixel is the mean of the square of
// pixels, one over the reduction wide (at least 2), that starts where the pixel samples the image.
// Leptonica's smoothing, with the sums of the rows taken once for each row of the result.
CPixPtr SmoothToSize(Pix* pix, int32_t width, int32_t height)
{
    const int32_t sourceWidth = pixGetWidth(pix);
    const int32_t sourceHeight = pixGetHeight(pix);
    const int channels = pixGetDepth(pix) == 32 ? 3 : 1;
    // The smaller of the two factors decides, so with uneven scaling the square is wide enough for
    // the direction that shrinks more.
    const double scale = std::min(double(width) / sourceWidth, double(height) / sourceHeight);
    // For 1000 by 1400 pixels shrunk to 300 by 420 the scale is 0.3, and 1 / 0.3 + 0.5 = 3.83
    // gives squares of 3 by 3. The bound by the source's sides keeps a square from being larger
    // than a very narrow image.
    const int32_t size = std::min({std::max(2, int32_t(1.0 / scale + 0.5)), sourceWidth, sourceHeight});
    CPixPtr result(pixCreateNoInit(width, height, pixGetDepth(pix)));
    if (!result)
        ThrowMemoryException();
    std::vector<int32_t> firstColumns(static_cast<size_t>(width));
    // Worked out once, as each row uses the same columns. The minimum moves the last squares back
    // inside the image, so that column + size never passes the source's width.
    for (int32_t x = 0; x < width; ++x)
        firstColumns[size_t(x)] = std::min(int32_t(double(x) * sourceWidth / width), sourceWidth - size);
    // One sum for each column and channel over the `size` rows of the current band; neighbouring
    // squares then share these sums instead of reading the source pixels again.
    std::vector<uint32_t> rowSums(size_t(sourceWidth) * size_t(channels));
    const CRoundedMean mean(uint32_t(size * size));
    const l_uint32* data = pixGetData(pix);
    const size_t wordsPerLine = size_t(pixGetWpl(pix));
    for (int32_t y = 0; y < height; ++y) {
        // Clamped like the columns, so that the last band of rows ends at the image's last row at
        // the latest.
        const int32_t top = std::min(int32_t(double(y) * sourceHeight / height), sourceHeight - size);
        std::fill(rowSums.begin(), rowSums.end(), 0);
        for (int32_t row = top; row < top + size; ++row) {
            const l_uint32* line = data + size_t(row) * wordsPerLine;
            uint32_t* sum = rowSums.data();
            if (channels == 3) {
                // Leptonica's colour word holds red in the top byte, then green and blue; the
                // lowest byte is left out of the sums and is 0 in the result.
                for (int32_t x = 0; x < sourceWidth; ++x, sum += 3) {
                    sum[0] += line[x] >> 24;
                    sum[1] += line[x] >> 16 & 0xff;
                    sum[2] += line[x] >> 8 & 0xff;
                }
            } else {
                for (int32_t x = 0; x < sourceWidth; ++x)
                    sum[x] += GET_DATA_BYTE(line, x);
            }
        }
        l_uint32* out = pixGetData(result.get()) + size_t(y) * size_t(pixGetWpl(result.get()));
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t* sum = rowSums.data() + size_t(firstColumns[size_t(x)]) * size_t(channels);
            // Adding `size` neighbouring column sums completes the square: with size 3, three sums
            // of three pixels each make the nine that the mean divides by.
            uint32_t totals[3] = {};
            for (int32_t i = 0; i < size; ++i, sum += channels)
                for (int c = 0; c < channels; ++c)
                    totals[c] += sum[c];
            if (channels == 3)
                out[x] = mean(totals[0]) << 24 | mean(totals[1]) << 16 | mean(totals[2]) << 8;
            else
                SET_DATA_BYTE(out, x, mean(totals[0]));
        }
        // The result was made without clearing, so the bytes that fill up a gray row's last word
        // must be written here: at a width of 10 a row has 3 words, and bytes 10 and 11 are set to
        // 0.
        if (channels == 1)
            for (int32_t x = width; x < pixGetWpl(result.get()) * 4; ++x)
                SET_DATA_BYTE(out, x, 0);
    }
    return result;
}

// A strong reduction of a gray or colour image, as for previews: exact halvings (2 by 2 averages) while
// the rest stays a reduction below 0.7, then a box smoothing of the rest's size with subsampling. Anti-
// aliased like area mapping of the whole image, at a fraction of its cost. None when the reduction is not
// strong enough or the image has another form.
CPixPtr Reduce(Pix* pix, int32_t width, int32_t height, double limit, const CLibraryMessages& messages)
{
    const int depth = pixGetDepth(pix);
    // A palette image is refused since the means would be taken of palette indexes, not of gray
    // levels.
    if ((depth != 8 && depth != 32) || pixGetColormap(pix))
        return nullptr;
    const auto factor = [](const Pix* current, int32_t w, int32_t h) {
        return std::pair(double(w) / pixGetWidth(current), double(h) / pixGetHeight(current));
    };
    const auto [x, y] = factor(pix, width, height);
    // Both directions must shrink below the limit: with a limit of 0.35, factors of 0.2 and 0.5
    // are left to the caller's other scaling.
    if (std::max(x, y) >= limit)
        return nullptr;
    CPixPtr halved;
    Pix* source = pix;
    // For 4800 by 3200 pixels to 600 by 400 the factor is 0.125; two halvings give 1200 by 800
    // with 0.5 left, where 2 * 0.5 is no longer below 0.7, and SmoothToSize ends with squares of 2
    // by 2. The factors are taken anew from the halved image, as halving an odd side drops a
    // pixel.
    for (auto rest = factor(source, width, height); 2 * std::max(rest.first, rest.second) < 0.7;
         rest = factor(source, width, height)) {
        // The new half is complete before the assignment frees the old one, which `source` still
        // points to during the call; only then is `source` moved on.
        halved = Checked(pixScaleAreaMap2(source), "scale", messages);
        source = halved.get();
    }
    CPixPtr result = SmoothToSize(source, width, height);
    if (depth == 32)
        pixSetSpp(result.get(), pixGetSpp(pix));
    return result;
}

// A quarter turn of a colour image (clockwise for 1 quarter, counter-clockwise for 3), in square blocks
// so that both the rows read and the rows written stay in the cache; every pixel of the result is written
// once, so it need not be cleared first.
CPixPtr TurnColorQuarter(Pix* pix, int quarters, const CLibraryMessages& messages)
{
    // Turning writes a source row down a column of the result, a whole row apart for each pixel;
    // within a block only 32 rows of each image are touched.
    constexpr int32_t kBlock = 32;
    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    // Width and height change places. For an image 100 wide and 50 high, the top left pixel lands
    // in column 49 of row 0 when turned clockwise, and in column 0 of row 99 when turned
    // counter-clockwise.
    CPixPtr result = Checked(pixCreateNoInit(height, width, 32), "rotate", messages);
    pixSetSpp(result.get(), pixGetSpp(pix));
    const l_uint32* source = pixGetData(pix);
    l_uint32* target = pixGetData(result.get());
    const int32_t sourceWords = pixGetWpl(pix);
    const int32_t targetWords = pixGetWpl(result.get());
    for (int32_t top = 0; top < height; top += kBlock) {
        const int32_t bottom = std::min(top + kBlock, height);
        for (int32_t left = 0; left < width; left += kBlock) {
            const int32_t right = std::min(left + kBlock, width);
            for (int32_t y = top; y < bottom; ++y) {
                // The index is computed in 64 bits, as row times words per row can pass 32 bits in
                // a large image.
                const l_uint32* row = source + int64_t(y) * sourceWords;
                if (quarters == 1) {
                    // Row y becomes column height - 1 - y, top down.
                    for (int32_t x = left; x < right; ++x)
                        target[int64_t(x) * targetWords + (height - 1 - y)] = row[x];
                } else {
                    // Row y becomes column y, bottom up.
                    for (int32_t x = left; x < right; ++x)
                        target[int64_t(width - 1 - x) * targetWords + y] = row[x];
                }
            }
        }
    }
    return result;
}
} // namespace

CPixPtr NormalisePix(CPixPtr pix)
{
    // The image is taken over: one that already has a right form is handed back itself and not
    // copied, while otherwise `pix` keeps `source` alive until the resolution has been read from
    // it at the end.
    PY_ASSERT(pix);
    CLibraryMessages messages;
    Pix* source = pix.get();
    const int depth = pixGetDepth(source);
    CPixPtr result;
    // The palette is looked at before the depth, because pixels of 1 or 8 bits with a palette are
    // indexes and must not pass as black and white or gray.
    if (PIXCMAP* colormap = pixGetColormap(source)) {
        l_int32 hasColor = 0;
        l_int32 blackWhite = 0;
        pixcmapHasColor(colormap, &hasColor);
        pixcmapIsBlackAndWhite(colormap, &blackWhite);
        // Colour wins over the other two; a palette of just black and white gives 1 bit, and one
        // with other grays gives 8 bits.
        const l_int32 type = hasColor     ? REMOVE_CMAP_TO_FULL_COLOR
                             : blackWhite ? REMOVE_CMAP_TO_BINARY
                                          : REMOVE_CMAP_TO_GRAYSCALE;
        // Checked for the size after the conversion, before its memory is taken: 8-bit indexes
        // into a colour palette grow to 32 bits per pixel.
        CheckImageSize(pixGetWidth(source), pixGetHeight(source), hasColor ? 32 : 8);
        result = Checked(pixRemoveColormap(source, type), "colormap", messages);
        if (pixGetDepth(result.get()) == 32)
            pixSetSpp(result.get(), 3);
    } else if (depth == 1 || depth == 8) {
        return pix;
    } else if (depth == 2 || depth == 4) {
        // The levels are spread over the full range, so that the 2-bit values 0 to 3 become 0, 85,
        // 170 and 255. The 0 asks for a result without a palette.
        result = Checked(pixConvertTo8(source, 0), "depth", messages);
    } else if (depth == 16) {
        // Keeps the upper byte of each sample: 0x1234 becomes 0x12.
        result = Checked(pixConvert16To8(source, L_MS_BYTE), "depth", messages);
    } else if (depth == 24) {
        CheckImageSize(pixGetWidth(source), pixGetHeight(source), 32);
        result = Checked(pixConvert24To32(source), "depth", messages);
    } else if (depth == 32) {
        // Without an alpha channel nothing needs converting; the sample count is merely set to 3,
        // on the image itself.
        if (pixGetSpp(source) != 4) {
            pixSetSpp(source, 3);
            return pix;
        }
        // White in Leptonica's order of red, green, blue and alpha bytes. Transparent pixels
        // become white, half transparent black a middle gray, and the alpha channel is then
        // dropped from the sample count.
        result = Checked(pixAlphaBlendUniform(source, 0xffffff00), "transparency", messages);
        pixSetSpp(result.get(), 3);
    } else {
        ThrowDamagedImage(QStringLiteral("%1 bits per pixel").arg(depth));
    }
    return WithResolutionOf(std::move(result), source);
}

TColorType ColorTypeOf(const Pix* pix)
{
    // Goes by the depth alone and knows no other than the three, so the image must be normalised
    // before; any other depth is an internal error.
    switch (pixGetDepth(pix)) {
    case 1:
        return CT_BlackWhite;
    case 8:
        return CT_Gray;
    case 32:
        return CT_Color;
    }
    PY_INTERNAL_ERROR();
}

CImageInfo InfoOf(const Pix* pix)
{
    CImageInfo info;
    info.Width = pixGetWidth(pix);
    info.Height = pixGetHeight(pix);
    pixGetResolution(pix, &info.XResolution, &info.YResolution);
    return info;
}

CPixPtr CopyPix(Pix* pix)
{
    CLibraryMessages messages;
    // A deep copy that includes the resolution, which is why operations that start from CopyPix
    // need no WithResolutionOf.
    return Checked(pixCopy(nullptr, pix), "copy", messages);
}

CPixPtr ToBlackWhite(Pix* pix, int32_t threshold)
{
    // The threshold itself counts as white: at 127 a level of 126 turns black and 127 turns white,
    // and at 0 nothing turns black.
    PY_ASSERT(threshold >= 0 && threshold <= 255);
    CLibraryMessages messages;
    switch (ColorTypeOf(pix)) {
    case CT_BlackWhite:
        return CopyPix(pix);
    case CT_Gray:
        return WithResolutionOf(Checked(pixThresholdToBinary(pix, threshold), "black and white", messages), pix);
    case CT_Color: {
        // Colour goes through gray and then once more through this function, which takes the
        // CT_Gray case; ToGray has kept the resolution for it.
        CPixPtr gray = ToGray(pix);
        return ToBlackWhite(gray.get(), threshold);
    }
    }
    PY_INTERNAL_ERROR();
}

CPixPtr ToGray(Pix* pix)
{
    CLibraryMessages messages;
    switch (ColorTypeOf(pix)) {
    case CT_BlackWhite:
        // The two values are for bit 0 and bit 1: a clear bit is white and becomes 255, a set bit
        // is black and becomes 0.
        return WithResolutionOf(Checked(pixConvert1To8(nullptr, pix, 255, 0), "gray", messages), pix);
    case CT_Gray:
        return CopyPix(pix);
    case CT_Color:
        // The weights add up to 1, so white stays 255; pure red becomes 0.299 * 255, rounded to
        // 76.
        return WithResolutionOf(Checked(pixConvertRGBToGray(pix, 0.299f, 0.587f, 0.114f), "gray", messages), pix);
    }
    PY_INTERNAL_ERROR();
}

CPixPtr ToColor(Pix* pix)
{
    CLibraryMessages messages;
    CPixPtr result;
    switch (ColorTypeOf(pix)) {
    case CT_BlackWhite:
        // Again the value for bit 0 comes first: white with a clear lowest byte, then black.
        result = Checked(pixConvert1To32(nullptr, pix, 0xffffff00, 0), "colour", messages);
        break;
    case CT_Gray:
        result = Checked(pixConvert8To32(pix), "colour", messages);
        break;
    case CT_Color:
        return CopyPix(pix);
    }
    pixSetSpp(result.get(), 3);
    return WithResolutionOf(std::move(result), pix);
}

CPixPtr ToColorType(Pix* pix, TColorType type)
{
    switch (type) {
    case CT_BlackWhite:
        // The same threshold as in Despeckle, so both take the same pixels for black.
        return ToBlackWhite(pix, 127);
    case CT_Gray:
        return ToGray(pix);
    case CT_Color:
        return ToColor(pix);
    }
    PY_INTERNAL_ERROR();
}

uint32_t PixelValue(const Pix* pix, const CColor& color)
{
    switch (ColorTypeOf(pix)) {
    case CT_BlackWhite:
        // In 1-bit images 1 is black, so a light colour is 0, the reverse of the gray and colour
        // forms, where white has the highest value.
        return color.IsLight ? 0 : 1;
    case CT_Gray:
        return color.Gray;
    case CT_Color: {
        l_uint32 value = 0;
        // Packs red, green and blue into the upper three bytes: pure red is 0xff000000.
        composeRGBPixel(color.Red, color.Green, color.Blue, &value);
        return value;
    }
    }
    PY_INTERNAL_ERROR();
}

CPixPtr Rotate(Pix* pix, double degrees, const CColor& fill)
{
    PY_ASSERT(std::isfinite(degrees));
    CLibraryMessages messages;
    const double turns = degrees / 90.0;
    if (turns == std::floor(turns)) {
        // Brings any number of quarter turns, negative ones too, into 0 to 3: -90 degrees is -1,
        // plus 4 is 3, and 450 degrees is 5, which leaves 1. The inner fmod keeps the value small,
        // so the cast to int cannot overflow.
        const int quads = int(std::fmod(std::fmod(turns, 4.0) + 4.0, 4.0));
        if (quads == 0)
            return CopyPix(pix);
        // Quarter turns of colour images take the block-wise copy; half turns and the other depths
        // go to Leptonica, which counts quarters clockwise as well.
        CPixPtr result = pixGetDepth(pix) == 32 && quads % 2 == 1
                             ? TurnColorQuarter(pix, quads, messages)
                             : Checked(pixRotateOrth(pix, quads), "rotate", messages);
        // After a quarter turn the old vertical direction is horizontal: 300 by 200 dpi becomes
        // 200 by 300.
        if (quads % 2 == 1)
            pixSetResolution(result.get(), pixGetYRes(pix), pixGetXRes(pix));
        else
            pixCopyResolution(result.get(), pix);
        return result;
    }

    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    const double radians = degrees * std::numbers::pi / 180.0;
    const double cosine = std::abs(std::cos(radians));
    const double sine = std::abs(std::sin(radians));
    // The box around the turned image is checked before Leptonica makes it. At 30 degrees 1000 by
    // 500 pixels need 1117 by 934, and 2 more each way for rounding.
    CheckImageSize(int64_t(std::ceil(width * cosine + height * sine)) + 2,
                   int64_t(std::ceil(width * sine + height * cosine)) + 2, pixGetDepth(pix));

    const bool binary = pixGetDepth(pix) == 1;
    const l_int32 bringIn = fill.IsLight ? L_BRING_IN_WHITE : L_BRING_IN_BLACK;
    // Passing the width and height makes Leptonica enlarge the image so that the corners stay. A
    // 1-bit image can't hold mixed levels, so it is sampled and not averaged.
    CPixPtr result =
        Checked(pixRotate(pix, float(radians), binary ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP, bringIn, width, height),
                "rotate", messages);
    // Leptonica can bring in just white or black, so the one nearer in lightness was used; another
    // fill, such as a gray of 200, has to be painted over it.
    const uint32_t fillValue = PixelValue(pix, fill);
    const uint32_t broughtIn =
        PixelValue(pix, CColor::FromRgb(fill.IsLight ? 255 : 0, fill.IsLight ? 255 : 0, fill.IsLight ? 255 : 0));
    if (!binary && fillValue != broughtIn) {
        // Paint what came from outside the image with the fill colour: rotate a mask of the image the same way.
        CPixPtr inside = Checked(pixCreate(width, height, 1), "rotate", messages);
        // The mask starts as all ones and zeros are brought in (white is 0 in 1 bit), so after the
        // inversion the ones mark what lies outside the turned image. Angle, width and height must
        // be those of the first rotation, or the mask would not fit the result.
        pixSetAll(inside.get());
        CPixPtr rotated =
            Checked(pixRotate(inside.get(), float(radians), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, width, height),
                    "rotate", messages);
        pixInvert(rotated.get(), rotated.get());
        CheckedStatus(pixSetMasked(result.get(), rotated.get(), fillValue), "rotate", messages);
    }
    return WithResolutionOf(std::move(result), pix);
}

CPixPtr Straighten(Pix* pix, double degrees)
{
    CLibraryMessages messages;
    // Here width and height are passed as 0, which tells Leptonica not to enlarge: corners that
    // turn out of the frame are lost.
    const bool binary = pixGetDepth(pix) == 1;
    const float radians = float(degrees * std::numbers::pi / 180.0);
    return WithResolutionOf(
        Checked(pixRotate(pix, radians, binary ? L_ROTATE_SHEAR : L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0), "deskew",
                messages),
        pix);
}

CPixPtr Flip(Pix* pix, int32_t direction)
{
    CLibraryMessages messages;
    PY_ASSERT(direction == 0 || direction == 1);
    Pix* result = direction == 0 ? pixFlipLR(nullptr, pix) : pixFlipTB(nullptr, pix);
    return WithResolutionOf(Checked(result, "flip", messages), pix);
}

CPixPtr Invert(Pix* pix, const CRect* area)
{
    CPixPtr result = CopyPix(pix);
    // An area that misses the image gives an unchanged copy, while a null area inverts everything.
    if (!area) {
        pixInvert(result.get(), result.get());
        return result;
    }
    const CRect part = area->Intersected({0, 0, int32_t(pixGetWidth(pix)), int32_t(pixGetHeight(pix))});
    if (!part.IsEmpty())
        pixRasterop(result.get(), part.Left, part.Top, part.Width(), part.Height(), PIX_NOT(PIX_DST), nullptr, 0, 0);
    return result;
}

CPixPtr Fill(Pix* pix, const CRect& area, const CColor& color)
{
    CLibraryMessages messages;
    CPixPtr result = CopyPix(pix);
    const CRect part = area.Intersected({0, 0, int32_t(pixGetWidth(pix)), int32_t(pixGetHeight(pix))});
    if (part.IsEmpty())
        return result;
    BOX* box = boxCreate(part.Left, part.Top, part.Width(), part.Height());
    const l_ok status = pixSetInRectArbitrary(result.get(), box, PixelValue(pix, color));
    // The box is freed before the status is checked, since CheckedStatus may throw.
    boxDestroy(&box);
    CheckedStatus(status, "fill", messages);
    return result;
}

CPixPtr Despeckle(Pix* pix, int32_t garbageSize, const CRect* areas, int areaCount)
{
    CLibraryMessages messages;
    if (garbageSize <= 0) {
        const int32_t resolution = EffectiveResolution(pixGetXRes(pix));
        // At 300 dpi this is 3 pixels; the lower bound of 1 keeps single pixels removable when the
        // resolution is below 100.
        garbageSize = std::max(1, resolution / 100);
    }
    CPixPtr black = ToBlackWhite(pix, 127);
    CPixPtr specks =
        Checked(pixSelectBySize(black.get(), garbageSize, garbageSize, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr),
                "despeckle", messages);
    // Null areas mean the whole image; areas that are given but count 0 make an empty mask, and
    // nothing is removed.
    if (areas) {
        CPixPtr mask = AreaMask(pixGetWidth(pix), pixGetHeight(pix), areas, areaCount, messages);
        pixAnd(specks.get(), specks.get(), mask.get());
    }
    CPixPtr result = CopyPix(pix);
    // In 1 bit, taking the speck bits away leaves white. In gray and colour the specks serve as a
    // mask to paint white through, so pixels that the threshold took for white keep their exact
    // value.
    if (pixGetDepth(pix) == 1)
        pixSubtract(result.get(), result.get(), specks.get());
    else
        CheckedStatus(pixSetMasked(result.get(), specks.get(), PixelValue(pix, CColor::FromRgb(255, 255, 255))),
                      "despeckle", messages);
    return result;
}

CPixPtr Scale(Pix* pix, double xFactor, double yFactor)
{
    PY_ASSERT(std::isfinite(xFactor) && std::isfinite(yFactor) && xFactor > 0 && yFactor > 0);
    // At least one pixel remains each way: 10 pixels by 0.01 round to 0 and become 1. The bound by
    // INT32_MAX below keeps the narrowing from wrapping, so that ScaleToSize checks a size that is
    // still huge.
    const int64_t width = std::max<int64_t>(1, std::llround(pixGetWidth(pix) * xFactor));
    const int64_t height = std::max<int64_t>(1, std::llround(pixGetHeight(pix) * yFactor));
    return ScaleToSize(pix, int32_t(std::min<int64_t>(width, INT32_MAX)),
                       int32_t(std::min<int64_t>(height, INT32_MAX)));
}

CPixPtr ScaleToSize(Pix* pix, int32_t width, int32_t height)
{
    CheckImageSize(width, height, pixGetDepth(pix));
    CLibraryMessages messages;
    if (width == pixGetWidth(pix) && height == pixGetHeight(pix))
        return CopyPix(pix);
    // Below 0.35 Reduce does at least one halving. A null result means that the reduction is
    // weaker or the image is black and white, and Leptonica's own scaling takes over.
    if (CPixPtr reduced = Reduce(pix, width, height, 0.35, messages))
        return WithResolutionOf(std::move(reduced), pix);
    return WithResolutionOf(Checked(pixScaleToSize(pix, width, height), "scale", messages), pix);
}

CPixPtr ReducePix(Pix* pix, int32_t reduction)
{
    const int32_t height = pixGetHeight(pix);
    // Colour is announced as 24 bits because three channels count, though its rows are handed over
    // as 32-bit words.
    CRowReducer reducer(pixGetWidth(pix), height, pixGetDepth(pix) == 32 ? 24 : pixGetDepth(pix), reduction);
    std::vector<uint8_t> row(PackedRowSize(pix));
    for (int32_t y = 0; y < height; ++y) {
        // Rows go in from top to bottom, the result is taken after the last. Colour and black and
        // white rows are passed as Leptonica's words, gray rows are packed into bytes first.
        if (pixGetDepth(pix) == 32 || pixGetDepth(pix) == 1) {
            reducer.AddPixRow(pixGetData(pix) + size_t(y) * size_t(pixGetWpl(pix)));
            continue;
        }
        PackRow(pix, y, row.data());
        reducer.AddRow(row.data());
    }
    CPixPtr result = reducer.TakeResult();
    pixSetResolution(result.get(), ReducedResolution(pixGetXRes(pix), reduction),
                     ReducedResolution(pixGetYRes(pix), reduction));
    return result;
}

int32_t PreviewReduction(const CImageInfo& image, int32_t width, int32_t height)
{
    const double factor = std::max(double(width) / image.Width, double(height) / image.Height);
    int32_t reduction = 1;
    // The same halving rule as in Reduce, but stopped at 8. For 4000 pixels to 400 the factor is
    // 0.1: 0.2 and 0.4 are below 0.7 and 0.8 is not, so the reduction is 4.
    while (reduction < 8 && factor * reduction * 2 < 0.7)
        reduction *= 2;
    return reduction;
}

CPixPtr ScalePreview(Pix* pix, int32_t reduction, int32_t width, int32_t height)
{
    CPixPtr gray;
    if (pixGetDepth(pix) == 1) {
        gray = ToGray(pix);
        // `gray` is declared outside the block so that it outlives this pointer, which the scaling
        // below still uses.
        pix = gray.get();
    }
    CLibraryMessages messages;
    // An image shrunk before may have a factor between 0.35 and 0.7 left, such as the 0.4 after
    // 4000 pixels became 1000 for a preview of 400. ScaleToSize would give that to Leptonica's
    // scaling; the limit of 0.7 keeps it on the smoothing that the whole image would have got.
    if (reduction > 1)
        if (CPixPtr reduced = Reduce(pix, width, height, 0.7, messages))
            return WithResolutionOf(std::move(reduced), pix);
    return ScaleToSize(pix, width, height);
}

int32_t ReducedResolution(int32_t resolution, int32_t reduction)
{
    // Rounded to the nearest: 300 dpi by 8 gives 304 / 8 = 38. A known resolution never falls to
    // 0, which would mean that there is none.
    return resolution > 0 ? std::max(1, (resolution + reduction / 2) / reduction) : 0;
}

CPixPtr Crop(Pix* pix, const CRect& area)
{
    CLibraryMessages messages;
    const CRect part = area.Intersected({0, 0, int32_t(pixGetWidth(pix)), int32_t(pixGetHeight(pix))});
    // Unlike Fill and Invert, which return an unchanged copy, a crop has no image to give for an
    // empty part.
    if (part.IsEmpty())
        GenerateCheck(QStringLiteral("ERR_IMAGE_EMPTY_AREA"));
    BOX* box = boxCreate(part.Left, part.Top, part.Width(), part.Height());
    Pix* result = pixClipRectangle(pix, box, nullptr);
    boxDestroy(&box);
    return WithResolutionOf(Checked(result, "crop", messages), pix);
}
} // namespace Image
