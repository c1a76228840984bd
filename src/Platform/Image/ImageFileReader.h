#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/ImageDocument.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/ImageFileFormat.h"
#include "Platform/Image/PcxCodec.h"
#include "Platform/Image/PixPtr.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace Image
{
// The bytes of an image file, read in one go into a buffer of its size; a file that cannot be read, is no
// regular file (a pipe is never waited for) or is larger than the readers take raises a file error naming
// it.
QByteArray ReadImageFileBytes(const CUnicodeString& path);

// An image file read into memory: its format by content, its pages, their headers (without decoding)
// and their pixels. Every failure raises a file error naming the file: one that cannot be read, a format
// that is not read, damaged data, an image too large to decode.
class CImageFileReader
{
public:
    // Reads the file, finds its format and pages, and checks the header of the first page.
    explicit CImageFileReader(const CUnicodeString& path);
    // The same for a file's content that is already in memory; `name` stands for the file in errors.
    CImageFileReader(const CUnicodeString& name, QByteArray content);
    CImageFileReader(const CUnicodeString& name, const CImageFileBytes& bytes);

    // The file's bytes as the reader reads them, in memory of their own.
    static CImageFileBytes ReadFile(const CUnicodeString& path);

    TFileFormat Format() const { return m_format; }
    int32_t PageCount() const { return m_pageCount; }
    CImageInfo PageInfo(int32_t page) const;
    // The page's pixels in one of the three forms of IImage::GetPix, with the header's resolution.
    CPixPtr DecodePage(int32_t page) const;
    // The page's pixels reduced by 2, 4 or 8 (1: DecodePage) as IImageDocument::GetReducedPage describes,
    // without decoding the full page where the format allows: JPEG and plain 8-bit TIFF pages.
    CPixPtr DecodeReducedPage(int32_t page, int32_t reduction) const;
    // Decodes the page as IImageDocument::CheckPage describes.
    void CheckPage(int32_t page) const;
    // The memory that DecodeReducedPage takes at the most for the page and reduction.
    int64_t DecodingMemory(int32_t page, int32_t reduction) const;

private:
    void Examine();
    CPageHeader Header(int32_t page) const;
    CPixPtr Decode(int32_t page) const;
    [[noreturn]] void Fail(const CImageDataError& error) const;
    const uint8_t* Data() const { return m_bytes.Data.get(); }
    size_t Size() const { return m_bytes.Size; }

    CUnicodeString m_path;
    // The file's bytes, read once.
    CImageFileBytes m_bytes;
    TFileFormat m_format = FF_Unknown;
    int32_t m_pageCount = 0;
    QList<CByteRange> m_dcxPages;
    QList<uint64_t> m_tiffDirectories;
};
} // namespace Image
