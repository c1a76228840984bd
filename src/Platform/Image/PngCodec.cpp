#include "Platform/Image/PngCodec.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace Image
{
namespace
{
struct CPngOutput
{
    QByteArray Bytes;
    char Error[200] = {};
};

void AppendOutput(png_structp png, png_bytep data, size_t length)
{
    static_cast<CPngOutput*>(png_get_io_ptr(png))->Bytes.append(reinterpret_cast<const char*>(data),
                                                                 qsizetype(length));
}

void FlushNothing(png_structp)
{
}

// libpng's errors end in a jump back to Encode (no C++ frame lies in between).
[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    auto* output = static_cast<CPngOutput*>(png_get_error_ptr(png));
    qstrncpy(output->Error, message, sizeof output->Error);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp)
{
}

// The libpng part, kept free of objects with destructors between the jump and its target. False on failure.
bool Encode(Pix* pix, CPngOutput& output, std::vector<uint8_t>& row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnError, OnWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const int depth = pixGetDepth(pix);
    const png_uint_32 width = png_uint_32(pixGetWidth(pix));
    const png_uint_32 height = png_uint_32(pixGetHeight(pix));
    png_set_write_fn(png, &output, AppendOutput, FlushNothing);
    png_set_IHDR(png, info, width, height, depth == 1 ? 1 : 8, depth == 32 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, depth == 1 ? PNG_FILTER_NONE : PNG_FILTER_UP);
    const l_int32 xResolution = pixGetXRes(pix);
    const l_int32 yResolution = pixGetYRes(pix);
    if (xResolution > 0 && yResolution > 0)
        png_set_pHYs(png, info, png_uint_32(std::lround(xResolution / 0.0254)),
                     png_uint_32(std::lround(yResolution / 0.0254)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Our black and white has 1 for black; PNG gray has 0 for black.
    if (depth == 1)
        png_set_invert_mono(png);
    for (png_uint_32 y = 0; y < height; ++y) {
        PackRow(pix, int32_t(y), row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

QByteArray EncodePng(Pix* pix)
{
    const int depth = pixGetDepth(pix);
    PY_ASSERT((depth == 1 || depth == 8 || depth == 32) && !pixGetColormap(pix));
    CPngOutput output;
    std::vector<uint8_t> row(PackedRowSize(pix));
    if (!Encode(pix, output, row))
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("PNG"),
                      QString::fromUtf8(output.Error));
    return output.Bytes;
}
} // namespace Image
