#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

namespace Image
{
// The codes of the file formats.
enum TFileFormat : int32_t
{
    FF_Unknown = 0,
    FF_Bmp = 1,
    FF_Dcx = 2,
    FF_Gif = 3,
    FF_Pnm = 4,
    FF_Jpeg = 5,
    FF_Jpeg2k = 6,
    FF_Pcx = 7,
    FF_Pdf = 8,
    FF_Png = 9,
    FF_Tiff = 10,
};

// How pages are written: the format's mode code (for TIFF and PDF the compression code) and, for the lossy
// compressions, the quality in percent. The codes of each format are listed in SaveModes.cpp; mode 0
// chooses the format's usual mode for the colour kind of each image. An image of another colour kind than
// the mode's is converted to it (black and white at the threshold 127) before it is written.
class IImageSaveParams : public virtual IObject
{
public:
    virtual TFileFormat GetFormat() const = 0;
    virtual int32_t GetMode() const = 0;
    // A code the format does not know is an internal error.
    virtual void SetMode(int32_t code) = 0;
    virtual int32_t GetQuality() const = 0;
    // 1 to 100; values outside are brought to the nearest end.
    virtual void SetQuality(int32_t percent) = 0;
};

// The TIFF parameters: the compression code is the mode.
class ITiffImageSaveParams : public virtual IImageSaveParams
{
public:
    virtual int32_t GetCompression() const = 0;
    virtual void SetCompression(int32_t code) = 0;
};

// Writes pages into one file. Each call of Write adds a page and leaves a complete file behind it, so
// releasing the writer has nothing left to do that could fail. A format that holds one page refuses a
// second one.
struct CEncodedPage;

class IPageWriter : public virtual IObject
{
public:
    // Returns the number of pages the file holds now. Every failure (full disk, a page the format cannot
    // take) raises an exception.
    virtual int32_t Write(const IImage& image, const IImageSaveParams& params) = 0;
    // Adds a page whose compressed data goes into the file unchanged, when the file would hold the page
    // in just that compression and colour kind; false (and nothing written) otherwise.
    virtual bool WriteEncoded(const CEncodedPage& page, const IImageSaveParams& params) = 0;
};

class IImageFileFormat : public virtual IObject
{
public:
    virtual TFileFormat GetCode() const = 0;
    virtual CUnicodeString GetName() const = 0;
    // Without dots, the usual one first.
    virtual QStringList GetExtensions() const = 0;
    virtual bool CanRead() const = 0;
    virtual bool CanWrite() const = 0;
    // Fresh parameters with mode 0 and quality 75; a format that cannot be written has none (internal error).
    virtual CPtr<IImageSaveParams> CreateSaveParams() const = 0;
    // Creates (or empties) the file at once, so that a path that cannot be written fails here.
    virtual CPtr<IPageWriter> CreatePageWriter(const CUnicodeString& path) const = 0;
};

class IBmpImageFileFormat : public virtual IImageFileFormat
{
};
class IDcxImageFileFormat : public virtual IImageFileFormat
{
};
class IGifImageFileFormat : public virtual IImageFileFormat
{
};
class IPnmImageFileFormat : public virtual IImageFileFormat
{
};
class IJpegImageFileFormat : public virtual IImageFileFormat
{
};
class IJpeg2kImageFileFormat : public virtual IImageFileFormat
{
};
class IPcxImageFileFormat : public virtual IImageFileFormat
{
};
class IPdfImageFileFormat : public virtual IImageFileFormat
{
};
class IPngImageFileFormat : public virtual IImageFileFormat
{
};
class ITiffImageFileFormat : public virtual IImageFileFormat
{
};
} // namespace Image
