#pragma once

#include "Services/Options/ImageSavingOptions.h"

// Image-saving options of the given values; what is not given keeps its default.
inline CImageSavingOptions SavingOptions(int32_t format, int32_t color, int32_t quality,
                                         int32_t codec = ImageCodec::Uncompressed, int32_t jpgQuality = 100,
                                         int32_t documentSaving = DocumentSaving::AsMultipageFile)
{
    CImageSavingOptions options;
    options.Format = format;
    options.Color = color;
    options.Quality = quality;
    options.Codec = codec;
    options.JpgQuality = jpgQuality;
    options.DocumentSavingType = documentSaving;
    return options;
}
