/*
 * Loads an image file whole into memory, recognises its format from the bytes and hands out
 * headers and pixels page by page. The constructors fill m_bytes and end in Examine, which fixes
 * the format, the page count and, for TIFF and DCX, the positions of the pages; the const methods
 * afterwards rely on these and change nothing. Header and Decode choose the codec by format, and
 * DecodePage holds the result of one against the other. Damaged data surfaces from the codecs as
 * CImageDataError, which the public methods turn into a file error through Fail.
 */
#include "Platform/Image/ImageFileReader.h"

#include "Platform/Image/BmpCodec.h"
#include "Platform/Image/GifCodec.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Jpeg2kCodec.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Image/PixMemory.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/PngCodec.h"
#include "Platform/Image/PnmCodec.h"
#include "Platform/Image/TiffCodec.h"

#include <leptonica/allheaders.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Image
{
namespace
{
// Memory for the bytes of a file: from a megabyte on mapped on its own (MapPageMemory), so that the heap of a
// thread that reads page files does not keep their room once they go.
std::shared_ptr<uint8_t> FileMemory(size_t size)
{
    // A file of 1048575 bytes still comes from the heap, one of 1048576 is mapped.
    constexpr size_t kPageSized = size_t(1) << 20;
    if (size < kPageSized)
        return std::shared_ptr<uint8_t>(new uint8_t[std::max<size_t>(size, 1)], std::default_delete<uint8_t[]>());
    // The mapping reports its own length here, and the deleter must keep that value because
    // unmapping needs it, not the size asked for.
    size_t length = 0;
    auto* memory = static_cast<uint8_t*>(MapPageMemory(size, length));
    if (!memory)
        ThrowMemoryException();
    return std::shared_ptr<uint8_t>(memory, [length](uint8_t* mapped) { UnmapPageMemory(mapped, length); });
}

// Reads the whole file into memory that `allocate` gives for its size; the bytes read.
template <class TAllocate>
size_t ReadWholeFile(const CUnicodeString& path, TAllocate allocate)
{
    // Without waiting: a pipe put under the name would otherwise hold the open until a writer comes.
    int fd;
    // A signal can interrupt the open before it completes, which is no failure of the file, so it
    // is tried again.
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowSystemFileError(errno, path);
    // The error number comes in as an argument, so it is read from errno before close can
    // overwrite it.
    const auto fail = [&](int error) {
        ::close(fd);
        ThrowSystemFileError(error, path);
    };
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        fail(errno);
    // Opening a directory for reading succeeds, so it has to be told apart here and reported with
    // the error number that reading it would give.
    if (S_ISDIR(status.st_mode))
        fail(EISDIR);
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        ThrowImageFileError(path, QStringLiteral("ERR_IMAGE_NOT_A_FILE"));
    }
    // A file of exactly the limit is accepted. The message gives the limit in megabytes: 2^30
    // shifted right by 20 is 1024.
    if (status.st_size > kMaxImageFileBytes) {
        ::close(fd);
        ThrowImageFileError(path, QStringLiteral("ERR_IMAGE_FILE_TOO_LARGE"),
                            {QString::number(kMaxImageFileBytes >> 20)});
    }
    // One read into a buffer of the file's size: much faster than a growing buffer for page scans.
    const size_t size = size_t(status.st_size);
    uint8_t* buffer = nullptr;
    // The descriptor is a bare number that no destructor closes, so a failed allocation must close
    // it before the exception goes on.
    try {
        buffer = allocate(size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A read may deliver fewer bytes than asked for, so each round continues behind what has
    // already arrived.
    size_t done = 0;
    while (done < size) {
        const ssize_t read = ::read(fd, buffer + done, size - done);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            fail(errno);
        // The file became shorter after fstat. The loop ends without an error, and callers must go
        // by the returned count, not by the size they allocated. Bytes appended since then are not
        // read.
        if (read == 0)
            break;
        done += size_t(read);
    }
    ::close(fd);
    return done;
}
} // namespace

QByteArray ReadImageFileBytes(const CUnicodeString& path)
{
    QByteArray content;
    // The array is left uninitialised because the read overwrites it; whatever the read does not
    // reach is cut off below.
    const size_t read = ReadWholeFile(path, [&content](size_t size) {
        content = QByteArray(qsizetype(size), Qt::Uninitialized);
        return reinterpret_cast<uint8_t*>(content.data());
    });
    content.truncate(qsizetype(read));
    return content;
}

CImageFileBytes CImageFileReader::ReadFile(const CUnicodeString& path)
{
    std::shared_ptr<uint8_t> memory;
    CImageFileBytes bytes;
    // Size can be smaller than the memory behind Data when the file shrank. Releasing is
    // unaffected, as the deleter carries what it needs.
    bytes.Size = ReadWholeFile(path, [&memory](size_t size) {
        memory = FileMemory(size);
        return memory.get();
    });
    bytes.Data = std::move(memory);
    return bytes;
}

CImageFileReader::CImageFileReader(const CUnicodeString& path) : m_path(path), m_bytes(ReadFile(path))
{
    Examine();
}

CImageFileReader::CImageFileReader(const CUnicodeString& name, QByteArray content) : m_path(name)
{
    // Size and pointer are taken before the array moves into the deleter. The move hands over the
    // buffer without relocating the bytes, so the pointer stays valid.
    m_bytes.Size = size_t(content.size());
    const auto* data = reinterpret_cast<const uint8_t*>(content.constData());
    // The array goes with the last reference to its bytes.
    m_bytes.Data = std::shared_ptr<const uint8_t>(data, [content = std::move(content)](const uint8_t*) {});
    Examine();
}

CImageFileReader::CImageFileReader(const CUnicodeString& name, const CImageFileBytes& bytes)
    : m_path(name), m_bytes(bytes)
{
    Examine();
}

void CImageFileReader::Examine()
{
    // Everything else depends on the format, so it is settled first.
    m_format = DetectFileFormat(Data(), Size());
    if (m_format == FF_Unknown)
        ThrowImageFileError(m_path, QStringLiteral("ERR_IMAGE_UNKNOWN_FORMAT"));
    try {
        if (m_format == FF_Tiff) {
            m_tiffDirectories = ReadTiffDirectories(Data(), Size());
            m_pageCount = int32_t(m_tiffDirectories.size());
        } else if (m_format == FF_Dcx) {
            m_dcxPages = ReadDcxPages(Data(), Size());
            m_pageCount = int32_t(m_dcxPages.size());
        } else {
            m_pageCount = 1;
        }
        // The header is read only for its exceptions: a damaged first page fails while the reader
        // is being built. The page count must be set by now, since Header checks against it. A
        // container without pages skips this and opens with a count of 0.
        if (m_pageCount > 0)
            Header(0);
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

// The codec's message becomes the text of the file error; the error number is 0 because no system
// call failed.
void CImageFileReader::Fail(const CImageDataError& error) const
{
    ThrowFileException(0, m_path, error.GetMessage());
}

CImageInfo CImageFileReader::PageInfo(int32_t page) const
{
    try {
        return Header(page).Info;
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

// Parses the header anew on each call and lets CImageDataError through, so callers wrap it in
// their own try block. Pages count from 0 but the message counts from 1: asking for page 3 of a
// file with 3 pages reports 4 and 3.
CPageHeader CImageFileReader::Header(int32_t page) const
{
    if (page < 0 || page >= m_pageCount)
        ThrowImageFileError(m_path, QStringLiteral("ERR_IMAGE_NO_SUCH_PAGE"),
                            {QString::number(page + 1), QString::number(m_pageCount)});
    switch (m_format) {
    case FF_Bmp:
        return ReadBmpHeader(Data(), Size());
    case FF_Png:
        return ReadPngHeader(Data(), Size());
    case FF_Gif:
        return ReadGifHeader(Data(), Size());
    case FF_Jpeg:
        return ReadJpegHeader(Data(), Size());
    case FF_Pnm:
        return ReadPnmHeader(Data(), Size());
    case FF_Jpeg2k:
        return ReadJpeg2kHeader(Data(), Size());
    case FF_Tiff:
        return ReadTiffHeader(Data(), Size(), m_tiffDirectories[page]);
    case FF_Pcx:
        return ReadPcxHeader(Data(), Size());
    case FF_Dcx:
        // A DCX page is a complete PCX image inside the file, so the codec sees just that page's
        // bytes.
        return ReadPcxHeader(Data() + m_dcxPages[page].Offset, m_dcxPages[page].Size);
    default:
        PY_INTERNAL_ERROR();
    }
}

CPixPtr CImageFileReader::DecodePage(int32_t page) const
{
    try {
        const CPageHeader header = Header(page);
        CPixPtr pix = NormalisePix(Decode(page));
        // Header and pixels come from separate passes over the data. Comparing them ensures that
        // the size PageInfo announced is the size the caller gets.
        if (pixGetWidth(pix.get()) != header.Info.Width || pixGetHeight(pix.get()) != header.Info.Height)
            ThrowDamagedImage(QStringLiteral("size differs from the header"));
        // The header's resolution replaces whatever the decoder left in the picture, so it agrees
        // with PageInfo.
        pixSetResolution(pix.get(), header.Info.XResolution, header.Info.YResolution);
        return pix;
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

CPixPtr CImageFileReader::DecodeReducedPage(int32_t page, int32_t reduction) const
{
    PY_ASSERT(reduction == 1 || reduction == 2 || reduction == 4 || reduction == 8);
    if (reduction == 1)
        return DecodePage(page);
    try {
        const CPageHeader header = Header(page);
        CPixPtr pix;
        // A null picture from this call means that nothing was decoded in reduced form, and the
        // page takes the general way below.
        if (m_format == FF_Tiff) {
            pix = DecodePlainTiffPage(Data(), Size(), m_tiffDirectories[page], reduction);
        } else if (m_format == FF_Jpeg) {
            // libjpeg scales while it decodes; its sizes are rounded up.
            pix = DecodeJpeg(Data(), Size(), reduction);
            // Rounds up as the decoder does: a side of 1001 reduced by 8 gives (1001 + 7) / 8 =
            // 126.
            const auto reduced = [reduction](int32_t side) { return (side + reduction - 1) / reduction; };
            if (pixGetWidth(pix.get()) != reduced(header.Info.Width) ||
                pixGetHeight(pix.get()) != reduced(header.Info.Height))
                ThrowDamagedImage(QStringLiteral("size differs from the header"));
        }
        // The general way decodes the full page and shrinks it afterwards, so for a while both
        // pictures are in memory.
        if (!pix)
            pix = ReducePix(DecodePage(page).get(), reduction);
        pixSetResolution(pix.get(), ReducedResolution(header.Info.XResolution, reduction),
                         ReducedResolution(header.Info.YResolution, reduction));
        return pix;
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

// The pixels are dropped at once; only an exception matters. For JPEG the reduction by 8 saves
// most of the pixel work: a page of 2480 by 3508 becomes 310 by 439.
void CImageFileReader::CheckPage(int32_t page) const
{
    if (m_format == FF_Jpeg)
        DecodeReducedPage(page, 8);
    else
        DecodePage(page);
}

int64_t CImageFileReader::DecodingMemory(int32_t page, int32_t reduction) const
{
    try {
        const CPageHeader header = Header(page);
        // Only JPEG pages are sure to be reduced while they are decoded; others may be decoded whole first.
        const int64_t by = m_format == FF_Jpeg ? std::max(reduction, 1) : 1;
        // The divisor is 64 bits wide, which keeps all of the arithmetic in 64 bits. A page 2481
        // pixels wide at 1 bit takes (2481 + 31) / 32 = 78 words, or 312 bytes, a row; 3508 rows
        // make 1094496 bytes.
        const int64_t width = (header.Info.Width + by - 1) / by;
        const int64_t height = (header.Info.Height + by - 1) / by;
        // Leptonica's rows are padded to whole 32-bit words.
        return (width * header.Bits + 31) / 32 * 4 * height;
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

// Gives the codec's own pixels at full size, not yet normalised. It does not check the page number
// before indexing the page lists, so Header has to accept the page first, as in DecodePage.
CPixPtr CImageFileReader::Decode(int32_t page) const
{
    switch (m_format) {
    case FF_Bmp:
        return DecodeBmp(Data(), Size());
    case FF_Png:
        return DecodePng(Data(), Size());
    case FF_Gif:
        return DecodeGif(Data(), Size());
    case FF_Jpeg:
        return DecodeJpeg(Data(), Size(), 1);
    case FF_Pnm:
        return DecodePnm(Data(), Size());
    case FF_Jpeg2k:
        return DecodeJpeg2k(Data(), Size());
    case FF_Tiff:
        return DecodeTiffPage(Data(), Size(), m_tiffDirectories[page]);
    case FF_Pcx:
        return DecodePcx(Data(), Size());
    case FF_Dcx:
        return DecodePcx(Data() + m_dcxPages[page].Offset, m_dcxPages[page].Size);
    default:
        PY_INTERNAL_ERROR();
    }
}
} // namespace Image
