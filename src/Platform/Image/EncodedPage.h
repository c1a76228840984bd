#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/SaveModes.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace Image
{
// A page's compressed data as its file holds it, which a writer can take over without decoding and
// encoding the page again: the G4 data of a black-and-white TIFF page, strip by strip, or a whole JPEG
// file of gray or colour as one strip.
struct CEncodedPage
{
    TCompression Compression = TCompression::G4;
    TColorType ColorType = CT_BlackWhite;
    QList<QByteArray> Strips;
    // Of every strip but the last, which may have fewer.
    int32_t RowsPerStrip = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    // Dots per inch; 0 when the file gives none.
    int32_t XResolution = 0;
    int32_t YResolution = 0;
};

// The page of the file as compressed data that can be taken over; nothing when the page is stored in
// another way (another compression, tiles, reversed bit order, white as 1, a turned page, CMYK, an
// incomplete JPEG file...) or the file cannot be read.
std::optional<CEncodedPage> ReadEncodedPage(const CUnicodeString& path, int32_t page);
} // namespace Image
