#include "Platform/Image/SaveModes.h"

#include "Platform/Objects/Exceptions.h"

#include <algorithm>

namespace Image
{
namespace
{
// Every code the writers take, in one table. The first entry of a format for a colour kind is the one
// that mode 0 takes. PDF has no LZW here: its LZW codes 5 and 6 write Flate (ZIP), the nearest lossless
// compression, which every PDF reader decodes.
const CSaveMode kSaveModes[] = {
    {FF_Bmp, 1, CT_BlackWhite, TCompression::None},
    {FF_Bmp, 3, CT_Gray, TCompression::None},
    {FF_Bmp, 6, CT_Color, TCompression::None},

    {FF_Dcx, 1, CT_BlackWhite, TCompression::Rle},
    {FF_Dcx, 4, CT_Gray, TCompression::Rle},
    {FF_Dcx, 5, CT_Color, TCompression::Rle},

    {FF_Pcx, 1, CT_BlackWhite, TCompression::Rle},
    {FF_Pcx, 4, CT_Gray, TCompression::Rle},
    {FF_Pcx, 5, CT_Color, TCompression::Rle},

    // JPEG and JPEG 2000 hold no black and white: such an image is written in gray.
    {FF_Jpeg, 1, CT_Gray, TCompression::Jpeg},
    {FF_Jpeg, 2, CT_Color, TCompression::Jpeg},
    {FF_Jpeg2k, 1, CT_Gray, TCompression::Jpeg2k},
    {FF_Jpeg2k, 2, CT_Color, TCompression::Jpeg2k},

    {FF_Png, 5, CT_BlackWhite, TCompression::Zip},
    {FF_Png, 8, CT_Gray, TCompression::Zip},
    {FF_Png, 12, CT_Color, TCompression::Zip},

    {FF_Tiff, 4, CT_BlackWhite, TCompression::G4},
    {FF_Tiff, 1, CT_BlackWhite, TCompression::None},
    {FF_Tiff, 5, CT_BlackWhite, TCompression::Lzw},
    {FF_Tiff, 6, CT_BlackWhite, TCompression::Zip},
    {FF_Tiff, 7, CT_BlackWhite, TCompression::PackBits},
    {FF_Tiff, 12, CT_Gray, TCompression::Zip},
    {FF_Tiff, 8, CT_Gray, TCompression::None},
    {FF_Tiff, 9, CT_Gray, TCompression::Lzw},
    {FF_Tiff, 10, CT_Gray, TCompression::Jpeg},
    {FF_Tiff, 13, CT_Gray, TCompression::PackBits},
    {FF_Tiff, 17, CT_Color, TCompression::Zip},
    {FF_Tiff, 14, CT_Color, TCompression::None},
    {FF_Tiff, 15, CT_Color, TCompression::Lzw},
    {FF_Tiff, 16, CT_Color, TCompression::Jpeg},
    {FF_Tiff, 18, CT_Color, TCompression::PackBits},

    {FF_Pdf, 9, CT_BlackWhite, TCompression::G4},
    {FF_Pdf, 4, CT_Gray, TCompression::Zip},
    {FF_Pdf, 2, CT_Gray, TCompression::Jpeg},
    {FF_Pdf, 6, CT_Gray, TCompression::Zip},
    {FF_Pdf, 8, CT_Gray, TCompression::Jpeg2k},
    {FF_Pdf, 3, CT_Color, TCompression::Zip},
    {FF_Pdf, 1, CT_Color, TCompression::Jpeg},
    {FF_Pdf, 5, CT_Color, TCompression::Zip},
    {FF_Pdf, 7, CT_Color, TCompression::Jpeg2k},
};
} // namespace

const CSaveMode* FindSaveMode(TFileFormat format, int32_t code)
{
    for (const CSaveMode& mode : kSaveModes)
        if (mode.Format == format && mode.Code == code)
            return &mode;
    return nullptr;
}

const CSaveMode& DefaultSaveMode(TFileFormat format, TColorType colorType)
{
    for (const CSaveMode& mode : kSaveModes)
        if (mode.Format == format && mode.ColorType == colorType)
            return mode;
    // JPEG and JPEG 2000 take black and white as gray.
    if (colorType == CT_BlackWhite)
        return DefaultSaveMode(format, CT_Gray);
    PY_INTERNAL_ERROR();
}

bool HasSaveModes(TFileFormat format)
{
    for (const CSaveMode& mode : kSaveModes)
        if (mode.Format == format)
            return true;
    return false;
}
} // namespace Image

namespace Image
{
int32_t Jpeg2kSignalToNoise(int32_t quality)
{
    if (quality >= 100)
        return 100;
    return 27 + (std::clamp(quality, 1, 99) - 1) * 18 / 98;
}
} // namespace Image
