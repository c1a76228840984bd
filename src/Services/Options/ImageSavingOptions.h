#pragma once

#include "Platform/Image/ImageFileFormat.h"
#include "Services/Text/XmlSerialize.h"

#include <cstdint>

// Values of the fields of CImageSavingOptions; the files spell them by the names of ImageSavingOptions.cpp.
namespace ImageFormat
{
enum : int32_t
{
    Bmp = 0,
    Dcx = 1,
    Jpg = 2,
    J2k = 3,
    Pcx = 4,
    Png = 5,
    Tif = 6,
    Pdf = 7
};
}
namespace ImageColor
{
enum : int32_t
{
    BlackWhite = 0,
    Gray = 1,
    Color = 2
};
}
namespace ImageQuality
{
enum : int32_t
{
    Custom = 0,
    Low = 30,
    Normal = 60,
    High = 90,
    Best = 100
};
}
namespace ImageCodec
{
enum : int32_t
{
    Uncompressed = 0,
    Packbits = 1,
    CCITT4Fax = 2,
    Lzw = 3,
    Zip = 4,
    Jpeg = 5,
    J2k = 6
};
}
namespace DocumentSaving
{
enum : int32_t
{
    AsMultipageFile = 0,
    AsFolder = 1
};
}

// The image library's file-format object for a set of options, with its save parameters filled in.
struct CImageFileFormatWithParams
{
    CPtr<Image::IImageFileFormat> Format;
    CPtr<Image::IImageSaveParams> SaveParams;
};

// How a destination writes page images: file format, colour mode and quality.
class CImageSavingOptions
{
public:
    int32_t Format = ImageFormat::Tif;
    int32_t Color = ImageColor::BlackWhite;
    int32_t Quality = ImageQuality::Best;
    // Codec and JpgQuality count only when Quality is Custom.
    int32_t Codec = ImageCodec::Uncompressed;
    int32_t JpgQuality = 100;
    // A document becomes one multipage file, or a folder with one file per page.
    int32_t DocumentSavingType = DocumentSaving::AsMultipageFile;

    // The child element "ImageSavingOptions" of the node; reading an absent element changes nothing.
    void Serialize(CXmlNode node, bool reading);

    // The file format of the image library ("Image.ImageServices") with the mode and quality of these
    // options and the current settings.
    CImageFileFormatWithParams CreateFileFormat() const;
};

// The file extension of a format, without the dot; a format outside the table is an internal error.
CUnicodeString GetImageFormatExtension(int32_t format);

// What the image library is given to write pages with a set of options: the library's file-format code,
// the mode code (for TIFF and PDF the compression code) and, where the format takes one, the quality.
struct CImageSaveCodes
{
    int32_t FileFormat = 0;
    int32_t Mode = 0;
    bool PassQuality = false;
    int32_t Quality = 0;

    bool operator==(const CImageSaveCodes&) const = default;
};

// The settings that take part in the codes.
struct CImageSaveSettings
{
    // The quality of "Low"; outside 1 to 99 it falls back to 30.
    int32_t LowQualityPercent = 30;
    // "Best" gray and colour TIFFs use LZW instead of ZIP.
    bool UseLzwForBestTifs = false;
};

// The settings "Shell"/"ExportLowQualityPercent" (read at each call) and "Shell"/"UseLZWforBestTifs"
// (read once per run).
CImageSaveSettings GetImageSaveSettings();

// The percentage that a lossy codec is given for the options.
int32_t GetEffectiveImageQuality(const CImageSavingOptions& options, const CImageSaveSettings& settings);

// The codes for the options. A combination the option dialogs never offer (JPEG in black and white, a
// codec the colour mode has no code for, a value outside its table) is an internal error.
CImageSaveCodes GetImageSaveCodes(const CImageSavingOptions& options, const CImageSaveSettings& settings);
