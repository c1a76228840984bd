/*
 * Reads a TIFF file back through libtiff into plain values that a test can compare. Size, tags and
 * pixels come from the first directory, while the page count covers the whole file. A file that
 * cannot be opened or decoded leaves Valid false, so test that before using the pixels.
 */
#pragma once

#include <QFile>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <vector>

// What the tests read back from a page file.
struct CTiffPage
{
    bool Valid = false;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t BitsPerSample = 0;
    uint16_t SamplesPerPixel = 0;
    uint16_t Compression = 0;
    uint16_t Photometric = 0;
    float XResolution = 0;
    int Pages = 0;
    // Decoded pixels, top row first, as 0xAABBGGRR.
    std::vector<uint32_t> Pixels;

    // The grey level (0 black, 255 white) of a decoded pixel.
    int Grey(uint32_t x, uint32_t y) const
    {
        // Rows lie end to end: with a width of 100, x 5 and y 2 give index 205. An x past the
        // width reads the next row.
        const uint32_t pixel = Pixels.at(size_t(y) * Width + x);
        return int((TIFFGetR(pixel) + TIFFGetG(pixel) + TIFFGetB(pixel)) / 3);
    }
};

inline CTiffPage ReadTiffPage(const QString& path)
{
    CTiffPage page;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.Width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.Height);
    // The defaulted calls fill in the TIFF default for an absent tag.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.BitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.SamplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.Compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.Photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.XResolution);
    page.Pixels.resize(size_t(page.Width) * page.Height);
    page.Valid = !page.Pixels.empty() && TIFFReadRGBAImageOriented(tiff, page.Width, page.Height, page.Pixels.data(),
                                                                   ORIENTATION_TOPLEFT, 0) == 1;
    page.Pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return page;
}
