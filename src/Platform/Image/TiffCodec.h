#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"
#include "Platform/Image/SaveModes.h"
#include "Platform/Image/TiffFileStream.h"
#include "Platform/Objects/UnicodeString.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <functional>

struct tiff;

// TIFF through libtiff: pages and their headers without decoding, and a writer that keeps the file open
// across pages, so that a long document is written in time proportional to its length.
namespace Image
{
struct CEncodedPage;
class CLibraryMessages;

// Where the directories of the pages lie, in the order of the file, found by following their links once:
// each page is then read from its directory without walking the ones before it.
QList<uint64_t> ReadTiffDirectories(const uint8_t* data, size_t size);
// The header of the page whose directory lies at the offset, with its size and resolution upright.
CPageHeader ReadTiffHeader(const uint8_t* data, size_t size, uint64_t directory);
// The page upright in one of the three forms: tiles, separate planes, alpha (put on white) and turned or
// mirrored pages through libtiff's general reader, plain 8-bit strips through the strip decoder, the rest
// through Leptonica.
CPixPtr DecodeTiffPage(const uint8_t* data, size_t size, uint64_t directory);
// Runs `read` on libtiff opened over the file in memory at the page whose directory lies at the offset;
// a file libtiff cannot open raises a damaged-image error.
void ReadTiffPage(const uint8_t* data, size_t size, uint64_t directory, const std::function<void(tiff*)>& read);
// Decodes a page of 8-bit RGB (JPEG YCbCr included) or gray samples stored top down in whole strips
// straight into a 32-bit or 8-bit image, a strip at a time; with a reduction of 2, 4 or 8 into the reduced
// image of CRowReducer, so that the page at its full size never exists. None for any other layout, which
// the general reader takes.
CPixPtr DecodePlainTiffPage(const uint8_t* data, size_t size, uint64_t directory, int32_t reduction = 1);

class CTiffWriter
{
public:
    // Creates the file; a failure raises a file error.
    explicit CTiffWriter(const CUnicodeString& path);
    ~CTiffWriter();
    CTiffWriter(const CTiffWriter&) = delete;
    CTiffWriter& operator=(const CTiffWriter&) = delete;

    // Appends a page (an image in one of the three forms, already of the mode's colour kind). Each page is
    // in the file when these return.
    void WritePage(Pix* pix, TCompression compression, int32_t quality);
    // Appends a black-and-white page of G4 strips as they stand.
    void WriteG4Page(const CEncodedPage& page);

private:
    [[noreturn]] void Fail(const CLibraryMessages& messages) const;

    CUnicodeString m_path;
    CTiffFileStream m_stream;
    tiff* m_tiff = nullptr;
};
} // namespace Image
