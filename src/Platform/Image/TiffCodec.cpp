/*
 * Reads and writes TIFF pages through libtiff. Each read opens a CTiffReader on the file's bytes
 * at one directory offset and takes the page's tags into a CTiffLayout. DecodePlainTiffPage then
 * reads strips straight into the picture or a CRowReducer, and returns null for a page it does not
 * take, which DecodeTiffPage passes to the general reader. For writing, one CTiffWriter keeps the
 * file open, and each call adds a page: tags first, then strips, then the directory, then a flush.
 */
#include "Platform/Image/TiffCodec.h"

#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Orientation.h"
#include "Platform/Image/PixRows.h"
#include "Platform/Image/RowReducer.h"
#include "Platform/Image/TiffStructure.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Image
{
// ReadTiffHeader hands the raw value of the resolution unit tag to DotsPerInch, so the two sets of
// constants must agree.
static_assert(kUnitInch == RESUNIT_INCH && kUnitCentimeter == RESUNIT_CENTIMETER);

namespace
{
// libtiff reading from a file held in memory, seen through a header that names one page's directory as
// the first: libtiff then reads that page straight away, without walking (or counting) the ones before.
struct CMemoryStream
{
    // Not owned: the bytes must stay in place as long as the reader lives.
    const uint8_t* Data;
    toff_t Size;
    // A changed copy of the file's first bytes, which ReadMemory lays over the real ones; the
    // file's memory itself is never written.
    uint8_t Header[16] = {};
    toff_t HeaderSize = 0;
    toff_t Position = 0;
};

// Copies from the file, then replaces whatever part of the range falls into the header. With an
// 8-byte header, a read of 12 bytes at position 4 takes its first 4 bytes from Header and the
// other 8 from the file. Near the end it returns fewer bytes than asked for, and 0 at or past the
// end.
tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* stream = static_cast<CMemoryStream*>(handle);
    if (count < 0 || stream->Position >= stream->Size)
        return 0;
    const toff_t available = stream->Size - stream->Position;
    const toff_t n = std::min<toff_t>(toff_t(count), available);
    std::memcpy(buffer, stream->Data + stream->Position, size_t(n));
    if (stream->Position < stream->HeaderSize) {
        const toff_t inHeader = std::min(n, stream->HeaderSize - stream->Position);
        std::memcpy(buffer, stream->Header + stream->Position, size_t(inHeader));
    }
    stream->Position += n;
    return tmsize_t(n);
}

// The reader opens its stream with "r" only, so a write is answered with an error.
tmsize_t WriteNothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

// Offsets are unsigned, so a sum past the largest value is refused instead of wrapping round to a
// low position. A position past the end is accepted; ReadMemory then returns 0.
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<CMemoryStream*>(handle);
    toff_t base = whence == SEEK_CUR ? stream->Position : whence == SEEK_END ? stream->Size : 0;
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    stream->Position = base + offset;
    return stream->Position;
}

// The memory belongs to the caller, so there is nothing to release here or in UnmapMemory.
int CloseMemory(thandle_t)
{
    return 0;
}

toff_t SizeOfMemory(thandle_t handle)
{
    return static_cast<CMemoryStream*>(handle)->Size;
}

// Gives libtiff the whole file without copying. The mapped bytes hold the file's own header, not
// the changed one; that works because libtiff fetches the header through ReadMemory when it opens
// the file.
int MapMemory(thandle_t handle, void** base, toff_t* size)
{
    auto* stream = static_cast<CMemoryStream*>(handle);
    *base = const_cast<uint8_t*>(stream->Data);
    *size = stream->Size;
    return 1;
}

void UnmapMemory(thandle_t, void*, toff_t)
{
}

// An open TIFF over memory at one of its directories; closes it on every way out.
class CTiffReader
{
public:
    CTiffReader(const uint8_t* data, size_t size, uint64_t directory) : m_stream{data, toff_t(size)}
    {
        // The first directory's offset lies at 4 (4 bytes) in classic files, at 8 (8 bytes) in BigTIFF.
        const bool big = size >= 16 && (data[2] == 43 || data[3] == 43);
        // The offset field starts at a position equal to its own width, 4 or 8, which is why width
        // serves as both in the loop below.
        m_stream.HeaderSize = std::min<toff_t>(size, big ? 16 : 8);
        std::memcpy(m_stream.Header, data, size_t(m_stream.HeaderSize));
        const bool little = data[0] == 'I';
        const int width = big ? 8 : 4;
        // Writes the offset in the file's byte order. For directory 0x1234 in a classic file,
        // bytes 4 to 7 become 34 12 00 00 when little-endian and 00 00 12 34 when big-endian.
        for (int i = 0; i < width && toff_t(width + i) < m_stream.HeaderSize; ++i)
            m_stream.Header[width + i] = uint8_t(directory >> (8 * (little ? i : width - 1 - i)));
        m_tiff = TIFFClientOpen("image", "r", &m_stream, ReadMemory, WriteNothing, SeekMemory, CloseMemory,
                                SizeOfMemory, MapMemory, UnmapMemory);
        // Throwing from here skips the destructor, which is fine as no TIFF is open.
        if (!m_tiff)
            ThrowDamagedImage(m_messages.Text());
    }
    ~CTiffReader()
    {
        if (m_tiff)
            TIFFClose(m_tiff);
    }
    TIFF* Get() const { return m_tiff; }
    const CLibraryMessages& Messages() const { return m_messages; }

private:
    // Declared first, so that it exists before the file is opened and outlasts the closing in the
    // destructor.
    CLibraryMessages m_messages;
    // libtiff keeps the address of this member, so a reader must not be copied or moved while its
    // TIFF is open.
    CMemoryStream m_stream;
    TIFF* m_tiff = nullptr;
};

// The tags of a page that choose its decoder.
struct CTiffLayout
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t Bits = 1;
    uint16_t Samples = 1;
    // Also the value for a page without the tag: LayoutOf reads it without a default, which leaves
    // this one standing.
    uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t Planar = PLANARCONFIG_CONTIG;
    uint16_t Orientation = ORIENTATION_TOPLEFT;
    uint16_t ExtraSamples = 0;
    uint16_t Alpha = EXTRASAMPLE_UNSPECIFIED; // the kind of the first extra sample
    uint16_t Compression = COMPRESSION_NONE;
    bool Tiled = false;
    // The colours of a palette: only black and white, only grays, or others.
    bool PaletteBlackWhite = false;
    bool PaletteGray = false;

    bool Bilevel() const
    {
        return Bits == 1 && Samples == 1 &&
               (Photometric == PHOTOMETRIC_MINISWHITE || Photometric == PHOTOMETRIC_MINISBLACK);
    }
    // Extra samples are left out of the count and the bit depth does not matter, so gray with
    // alpha and 16-bit gray belong here too, unlike in Bilevel.
    bool Gray() const
    {
        return Samples - ExtraSamples == 1 &&
               (Photometric == PHOTOMETRIC_MINISBLACK || Photometric == PHOTOMETRIC_MINISWHITE);
    }
    // JPEG pages in YCbCr (as this library writes them) come out as RGB when libjpeg converts them.
    bool JpegYCbCr() const
    {
        return Samples == 3 && Photometric == PHOTOMETRIC_YCBCR && Compression == COMPRESSION_JPEG;
    }
    bool Rgb() const { return Samples == 3 && (Photometric == PHOTOMETRIC_RGB || JpegYCbCr()); }
    // Black and white, 8-bit gray and 8-bit RGB in strips, top down, are read a strip at a time straight into
    // the picture; the rest is put together by libtiff's general reader.
    bool Plain() const
    {
        // 8-bit gray is taken only where 0 is black, since the strip path copies gray bytes
        // unchanged. Gray with white as zero goes to the general reader, which inverts it.
        const bool kind =
            Bilevel() || (Bits == 8 && (Rgb() || (Samples == 1 && Photometric == PHOTOMETRIC_MINISBLACK)));
        return kind && !Tiled && Planar == PLANARCONFIG_CONTIG && Orientation == ORIENTATION_TOPLEFT &&
               ExtraSamples == 0 && Width > 0 && Height > 0 && Width <= INT32_MAX && Height <= INT32_MAX;
    }
    // Bits per pixel of the picture made.
    int Depth() const
    {
        // 1-bit gray keeps 1 bit even with an extra sample. Deeper gray, 16 bits included, comes
        // out as 8; whatever is neither gray nor a gray palette becomes 32-bit colour.
        if ((Bits == 1 && Gray()) || PaletteBlackWhite)
            return 1;
        return Gray() || PaletteGray ? 8 : 32;
    }
};

CTiffLayout LayoutOf(TIFF* tiff)
{
    CTiffLayout layout;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.Width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.Height))
        ThrowDamagedImage(QStringLiteral("TIFF page without a size"));
    // The defaulted calls fill in the standard value when a page lacks the tag.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.Bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.Samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.Photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.Planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout.Orientation);
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &layout.ExtraSamples, &extra);
    // Keeps the number of colour samples that Gray computes from going below 0 on a page with
    // contradictory tags.
    layout.ExtraSamples = std::min(layout.ExtraSamples, layout.Samples);
    if (layout.ExtraSamples > 0 && extra)
        layout.Alpha = extra[0];
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.Compression);
    layout.Tiled = TIFFIsTiled(tiff);
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (layout.Photometric == PHOTOMETRIC_PALETTE && layout.Bits <= 8 &&
        TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        // Entries of 16 bits, or of 8 bits where a writer put them so.
        const int count = 1 << layout.Bits;
        // The scale is guessed from the red column: a largest entry below 256 means 8-bit entries
        // with 255 as full, anything else 16-bit ones with 65535.
        const uint16_t full = *std::max_element(red, red + count) < 256 ? 255 : 65535;
        layout.PaletteGray = layout.PaletteBlackWhite = true;
        // Every entry counts, whether a pixel uses it or not. A 1-bit palette of 0 and 65535 in
        // all three columns is black and white; one entry of 32768 in all three leaves it gray
        // only, and one with unequal columns makes it colour.
        for (int i = 0; i < count; ++i) {
            const bool gray = red[i] == green[i] && green[i] == blue[i];
            layout.PaletteGray = layout.PaletteGray && gray;
            layout.PaletteBlackWhite = layout.PaletteBlackWhite && gray && (red[i] == 0 || red[i] == full);
        }
    }
    return layout;
}

// The page through libtiff's general reader, in stored order, then upright; black and white and gray
// pages keep their kind, and alpha is put on white.
CPixPtr DecodeGeneralTiffPage(TIFF* tiff, const CTiffLayout& layout, const CLibraryMessages& messages)
{
    // libtiff multiplies colour samples by an unassociated alpha, but drops such an alpha of gray samples:
    // gray is taken as associated and multiplied here.
    bool multiplied = true;
    // Marking the alpha as associated makes libtiff keep it. multiplied remembers what the file
    // really says, so that onWhite multiplies just the samples that still need it.
    if (layout.Gray() && layout.ExtraSamples == 1 && layout.Samples == 2) {
        multiplied = layout.Alpha == EXTRASAMPLE_ASSOCALPHA;
        const uint16_t associated = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &associated);
    }
    char refusal[1024] = {};
    TIFFRGBAImage image;
    // Both calls put their reason into refusal, which becomes the text of the exception.
    if (!TIFFRGBAImageOK(tiff, refusal) || !TIFFRGBAImageBegin(&image, tiff, 1, refusal))
        ThrowDamagedImage(QString::fromLocal8Bit(refusal));
    // Asking for the file's own orientation leaves the rows and columns where they are stored.
    image.req_orientation = image.orientation;
    const uint32_t width = layout.Width;
    const uint32_t height = layout.Height;
    std::vector<uint32_t> raster;
    try {
        // The image is a plain C structure that frees nothing by itself, so it must be ended
        // before the exception leaves.
        raster.resize(size_t(width) * height);
    } catch (const std::bad_alloc&) {
        TIFFRGBAImageEnd(&image);
        ThrowMemoryException();
    }
    // The result is kept and tested only after TIFFRGBAImageEnd, so that a failed read releases
    // the image as well.
    const int read = TIFFRGBAImageGet(&image, raster.data(), width, height);
    TIFFRGBAImageEnd(&image);
    if (!read)
        ThrowDamagedImage(messages.Text());

    const int depth = layout.Depth();
    CPixPtr pix(pixCreate(int32_t(width), int32_t(height), depth));
    if (!pix)
        ThrowMemoryException();
    if (depth == 32)
        pixSetSpp(pix.get(), 3);
    l_uint32* const data = pixGetData(pix.get());
    const size_t wordsPerLine = size_t(pixGetWpl(pix.get()));
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* in = raster.data() + size_t(y) * width;
        l_uint32* line = data + size_t(y) * wordsPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            // On white: the samples multiplied by alpha, and white where alpha leaves it uncovered.
            const uint32_t alpha = TIFFGetA(in[x]);
            const uint32_t uncovered = 255 - alpha;
            // A gray sample of 100 with alpha 128 gives (12800 + 127) / 255 = 50, plus 127 of
            // white, so 177. An opaque pixel keeps its value, and a fully transparent one becomes
            // 255. The minimum catches samples larger than their alpha, which would otherwise
            // spill into the next channel.
            auto onWhite = [&](uint32_t sample) {
                return std::min<uint32_t>(255, (multiplied ? sample : (sample * alpha + 127) / 255) + uncovered);
            };
            const uint32_t red = onWhite(TIFFGetR(in[x]));
            // Pages of depth 1 and 8 have equal channels, so red alone stands for the gray level.
            // pixCreate cleared the picture, so only black pixels need their bit set.
            if (depth == 1) {
                if (red < 128)
                    SET_DATA_BIT(line, x);
            } else if (depth == 8) {
                SET_DATA_BYTE(line, x, red);
            } else {
                line[x] = red << 24 | onWhite(TIFFGetG(in[x])) << 16 | onWhite(TIFFGetB(in[x])) << 8;
            }
        }
    }
    // Turned only now, because the loop above works with the stored width and height.
    return ApplyOrientation(std::move(pix), layout.Orientation);
}
} // namespace

QList<uint64_t> ReadTiffDirectories(const uint8_t* data, size_t size)
{
    return CTiffStructure(data, size).Directories();
}

CPageHeader ReadTiffHeader(const uint8_t* data, size_t size, uint64_t directory)
{
    CTiffReader reader(data, size, directory);
    TIFF* tiff = reader.Get();
    const CTiffLayout layout = LayoutOf(tiff);

    CPageHeader header;
    // Capped so that a huge size cannot turn negative in the signed fields before CheckImageSize
    // sees it.
    header.Info.Width = int32_t(std::min<uint32_t>(layout.Width, INT32_MAX));
    header.Info.Height = int32_t(std::min<uint32_t>(layout.Height, INT32_MAX));
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
        header.Info.XResolution = DotsPerInch(x, unit);
        header.Info.YResolution = DotsPerInch(y, unit);
        // A resolution known in one direction only is dropped altogether.
        if (header.Info.XResolution == 0 || header.Info.YResolution == 0)
            header.Info.XResolution = header.Info.YResolution = 0;
    }
    // The general reader holds a 32-bit raster besides the picture it makes.
    header.Bits = layout.Plain() ? layout.Depth() : 32 + layout.Depth();
    CheckImageSize(header.Info.Width, header.Info.Height, header.Bits);
    // Header sizes are those of the upright picture, as DecodeTiffPage returns it. A page stored
    // as 3000 by 2000 at 300 by 200 dpi and turned sideways is reported as 2000 by 3000 at 200 by
    // 300.
    if (OrientationSwapsSides(layout.Orientation)) {
        std::swap(header.Info.Width, header.Info.Height);
        std::swap(header.Info.XResolution, header.Info.YResolution);
    }
    return header;
}

void ReadTiffPage(const uint8_t* data, size_t size, uint64_t directory, const std::function<void(tiff*)>& read)
{
    // The TIFF is closed when this function returns or read throws, so the callback must not keep
    // the pointer.
    const CTiffReader reader(data, size, directory);
    read(reader.Get());
}

CPixPtr DecodeTiffPage(const uint8_t* data, size_t size, uint64_t directory)
{
    // Null means only that the page is of another kind. Damage in a plain page throws instead and
    // is not tried again with the general reader, which gets a freshly opened TIFF.
    if (CPixPtr plain = DecodePlainTiffPage(data, size, directory))
        return plain;
    CTiffReader reader(data, size, directory);
    return DecodeGeneralTiffPage(reader.Get(), LayoutOf(reader.Get()), reader.Messages());
}

// Returns null before any pixel is read if the page does not suit this path. Black and white is
// taken only at reduction 1; other reductions must be ones that CRowReducer accepts: 2, 4 or 8.
CPixPtr DecodePlainTiffPage(const uint8_t* data, size_t size, uint64_t directory, int32_t reduction)
{
    CTiffReader reader(data, size, directory);
    TIFF* tiff = reader.Get();
    const CTiffLayout layout = LayoutOf(tiff);
    if (!layout.Plain() || (layout.Bilevel() && reduction != 1))
        return nullptr;
    // Must come before the scanline size is asked for below: with libjpeg converting to RGB, a row
    // counts as 3 full bytes a pixel even where the file stores its colour at a lower resolution.
    if (layout.JpegYCbCr() && !TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return nullptr;
    const uint32_t width = layout.Width;
    const uint32_t height = layout.Height;
    const bool rgb = layout.Rgb();
    const bool bilevel = layout.Bilevel();
    // Checks the full size even when a reduction makes the result smaller.
    CheckImageSize(int32_t(width), int32_t(height), layout.Depth());
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A page without the tag gets the largest 32-bit number, meaning a single strip, and the clamp
    // brings that down to the height. It also turns 0 into 1, without which the loop over the
    // strips would never advance.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const size_t rowBytes = bilevel ? (size_t(width) + 7) / 8 : size_t(width) * layout.Samples;
    // The loops below step through a strip by rowBytes, so libtiff must agree on the length of a
    // row: 126 bytes for 1001 black and white pixels.
    if (TIFFScanlineSize64(tiff) != rowBytes)
        return nullptr;

    std::optional<CRowReducer> reducer;
    CPixPtr pix;
    // Either pix or reducer is set from here on, never both.
    if (reduction == 1) {
        pix.reset(pixCreateNoInit(int32_t(width), int32_t(height), layout.Depth()));
        if (!pix)
            ThrowMemoryException();
        if (rgb)
            pixSetSpp(pix.get(), 3);
    } else {
        reducer.emplace(int32_t(width), int32_t(height), rgb ? 24 : 8, reduction);
    }
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    l_uint32* const pixData = pix ? pixGetData(pix.get()) : nullptr;
    const size_t wordsPerLine = pix ? size_t(pixGetWpl(pix.get())) : 0;
    // The last strip may be shorter: 1000 rows in strips of 300 are read as 300, 300, 300 and 100.
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        const tmsize_t wanted = tmsize_t(rows * rowBytes);
        // A short strip counts as damage too, since the rest of the buffer would still hold rows
        // of the strip before.
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), strip.data(), wanted) != wanted)
            ThrowDamagedImage(reader.Messages().Text());
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* in = strip.data() + row * rowBytes;
            if (reducer) {
                reducer->AddRow(in);
                continue;
            }
            l_uint32* line = pixData + size_t(top + row) * wordsPerLine;
            if (bilevel) {
                // 1 is black in the picture, as where white is zero.
                if (layout.Photometric == PHOTOMETRIC_MINISBLACK) {
                    // The same bytes that in points to, inverted in place before UnpackRow reads
                    // them.
                    uint8_t* bytes = strip.data() + row * rowBytes;
                    for (size_t i = 0; i < rowBytes; ++i)
                        bytes[i] = uint8_t(~bytes[i]);
                }
                UnpackRow(pix.get(), int32_t(top + row), in);
            } else if (rgb) {
                for (uint32_t x = 0; x < width; ++x, in += 3)
                    line[x] = l_uint32(in[0]) << 24 | l_uint32(in[1]) << 16 | l_uint32(in[2]) << 8;
            } else {
                for (uint32_t x = 0; x < width; ++x)
                    SET_DATA_BYTE(line, x, in[x]);
                // The picture was created without clearing, so the bytes after the last pixel hold
                // leftovers: at width 10, a line has 3 words and bytes 10 and 11 are set to 0.
                for (size_t x = width; x < wordsPerLine * 4; ++x)
                    SET_DATA_BYTE(line, x, 0);
            }
        }
    }
    return reducer ? reducer->TakeResult() : std::move(pix);
}

CTiffWriter::CTiffWriter(const CUnicodeString& path) : m_path(path), m_stream(path)
{
    CLibraryMessages messages;
    // Cleared so that Fail does not report an error left by an earlier call.
    errno = 0;
    m_tiff = m_stream.Open();
    // The header is in the file at once, so that a file that cannot be written fails here.
    if (m_tiff && !m_stream.Flush()) {
        // Closed here because the destructor does not run when a constructor throws; the null
        // pointer then leads into the failure below.
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
    if (!m_tiff)
        Fail(messages);
}

CTiffWriter::~CTiffWriter()
{
    if (m_tiff)
        TIFFClose(m_tiff);
    // Whatever libtiff wrote on closing; every page is in the file already.
    m_stream.Flush();
}

namespace
{
// The tags every page gets, up to its photometric interpretation and resolution.
void SetPageTags(TIFF* tiff, uint32_t width, uint32_t height, int depth, uint16_t compression)
{
    // Depth 1 is stored as one 1-bit sample, 8 as one 8-bit sample and 32 as three 8-bit samples,
    // the fourth byte of the pixel being left out. The compression must be set before the JPEG
    // tags in WritePage, which libtiff knows only once that codec is chosen.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(depth == 1 ? 1 : 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(depth == 32 ? 3 : 1));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
}

void SetResolutionTags(TIFF* tiff, int32_t x, int32_t y)
{
    // Both or neither: a picture with 300 in one direction and 0 in the other is written without a
    // resolution.
    if (x > 0 && y > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(x));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(y));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
}
} // namespace

void CTiffWriter::Fail(const CLibraryMessages& messages) const
{
    // The stream's own error comes first, as errno may have been changed since. A full disk, an
    // exceeded quota or a device error is reported as a system error; for the rest, libtiff's text
    // has to explain it. Callers clear errno before the calls they check.
    const int error = m_stream.Error() != 0 ? m_stream.Error() : errno;
    if (error == ENOSPC || error == EDQUOT || error == EIO)
        ThrowSystemFileError(error, m_path);
    ThrowImageFileError(m_path, QStringLiteral("ERR_IMAGE_WRITE_FAILED"), {messages.Text()});
}

void CTiffWriter::WriteG4Page(const CEncodedPage& page)
{
    // The strips arrive already compressed and are stored as they are, so their coding must match
    // the tags set here: 1 bit, black as 1, and RowsPerStrip rows in each strip but the last.
    PY_ASSERT(page.Compression == TCompression::G4 && !page.Strips.isEmpty() && page.RowsPerStrip > 0);
    CLibraryMessages messages;
    TIFF* tiff = m_tiff;
    SetPageTags(tiff, uint32_t(page.Width), uint32_t(page.Height), 1, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    SetResolutionTags(tiff, page.XResolution, page.YResolution);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(page.RowsPerStrip));
    for (qsizetype strip = 0; strip < page.Strips.size(); ++strip) {
        const QByteArray& data = page.Strips[strip];
        errno = 0;
        // libtiff only reads the data of a raw strip.
        if (TIFFWriteRawStrip(tiff, uint32_t(strip), const_cast<char*>(data.constData()), tmsize_t(data.size())) < 0)
            Fail(messages);
    }
    errno = 0;
    // Writing the directory ends the page, and libtiff starts an empty one for the next call. The
    // flush makes a write error show up with the page that caused it.
    if (!TIFFWriteDirectory(tiff) || !m_stream.Flush())
        Fail(messages);
}

void CTiffWriter::WritePage(Pix* pix, TCompression compression, int32_t quality)
{
    CLibraryMessages messages;
    auto fail = [&] { Fail(messages); };

    const int depth = pixGetDepth(pix);
    const uint32_t width = uint32_t(pixGetWidth(pix));
    const uint32_t height = uint32_t(pixGetHeight(pix));
    uint16_t tiffCompression = COMPRESSION_NONE;
    // Rle and Jpeg2k have no counterpart here and end in the internal error, as a caller should
    // not ask for them.
    switch (compression) {
    case TCompression::None:
        break;
    case TCompression::G4:
        PY_ASSERT(depth == 1);
        tiffCompression = COMPRESSION_CCITTFAX4;
        break;
    case TCompression::Lzw:
        tiffCompression = COMPRESSION_LZW;
        break;
    case TCompression::Zip:
        tiffCompression = COMPRESSION_ADOBE_DEFLATE;
        break;
    case TCompression::PackBits:
        tiffCompression = COMPRESSION_PACKBITS;
        break;
    case TCompression::Jpeg:
        PY_ASSERT(depth != 1);
        tiffCompression = COMPRESSION_JPEG;
        break;
    default:
        PY_INTERNAL_ERROR();
    }

    TIFF* tiff = m_tiff;
    SetPageTags(tiff, width, height, depth, tiffCompression);
    uint16_t photometric = depth == 1 ? PHOTOMETRIC_MINISWHITE : depth == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    if (compression == TCompression::Jpeg) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, int(quality));
        if (depth == 32) {
            // The file stores YCbCr while the strips handed over stay RGB, with libjpeg converting
            // between them. LayoutOf reads such a page back as one for which JpegYCbCr holds.
            photometric = PHOTOMETRIC_YCBCR;
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    l_int32 x = 0;
    l_int32 y = 0;
    pixGetResolution(pix, &x, &y);
    SetResolutionTags(tiff, x, y);
    // Strips of about 256 KB, each compressed in one call: libtiff then uses libdeflate for ZIP, and each
    // strip's compressed stream is long enough to pay for its tables. A page of 1-row strips (libtiff's
    // default for wide colour pages) takes twice as long to decode.
    const size_t rowBytes = PackedRowSize(pix);
    // A colour row of 2480 pixels has 7440 bytes, so 262144 / 7440 gives 35 rows. A row longer
    // than 256 KB gives 0, which the clamp raises to 1.
    uint32_t rowsPerStrip = uint32_t(std::clamp<size_t>((size_t(256) << 10) / rowBytes, 1, height));
    // JPEG strips must hold whole blocks, 16 rows high when the colour is subsampled, so the count
    // is rounded up: 35 becomes 48.
    if (compression == TCompression::Jpeg)
        rowsPerStrip = std::max<uint32_t>(16, (rowsPerStrip + 15) / 16 * 16);
    // Rounding up may have passed the height; a page in a single strip need not be a multiple of
    // 16.
    rowsPerStrip = std::min(rowsPerStrip, height);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        for (uint32_t row = 0; row < rows; ++row)
            PackRow(pix, int32_t(top + row), strip.data() + row * rowBytes);
        // Cleared for each strip, after the rows are packed, so that errno can only come from the
        // write that follows.
        errno = 0;
        if (TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), strip.data(), tmsize_t(rows * rowBytes)) < 0)
            fail();
    }
    errno = 0;
    if (!TIFFWriteDirectory(tiff) || !m_stream.Flush())
        fail();
}
} // namespace Image
