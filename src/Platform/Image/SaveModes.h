#pragma once

#include "Platform/Image/ImageFileFormat.h"

namespace Image
{
enum class TCompression
{
    None,
    Rle,
    PackBits,
    Lzw,
    Zip,
    G4,
    Jpeg,
    Jpeg2k,
};

// One mode code of a format: what the file holds (colour kind) and how it is compressed.
struct CSaveMode
{
    TFileFormat Format;
    int32_t Code;
    TColorType ColorType;
    TCompression Compression;
};

// The mode of a code; null when the format has no such code.
const CSaveMode* FindSaveMode(TFileFormat format, int32_t code);
// The mode that code 0 stands for with an image of the colour kind.
const CSaveMode& DefaultSaveMode(TFileFormat format, TColorType colorType);
bool HasSaveModes(TFileFormat format);
} // namespace Image

namespace Image
{
// The signal-to-noise ratio the JPEG 2000 coder aims at for a quality in percent: 100 is lossless, 1 to 99
// go from 27 dB (small files) to 45 dB (nearly lossless).
int32_t Jpeg2kSignalToNoise(int32_t quality);
} // namespace Image
