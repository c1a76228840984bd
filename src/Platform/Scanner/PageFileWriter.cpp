/*
 * Turns the rows of one scanned page into a newly created TIFF file. The constructor claims an
 * unused file name, hands the descriptor to the TIFF library and sets the tags that follow from
 * kind, width and compression. WriteRow gathers rows in a strip buffer and passes a full one to
 * WriteStrip; Finish writes the shorter rest, flushes, closes and returns the path. When the
 * library fails, ThrowWriteError removes the file before it throws. The writer is used up after a
 * successful Finish: further rows or a second Finish trip the assertions.
 */
#include "Platform/Scanner/PageFileWriter.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/ScanSettings.h"

#include <QDir>
#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Imbrel
{
namespace
{
// Page numbers of the process: names are tried from the next number on until one is free.
std::atomic<uint32_t> g_nextPageNumber{1};

// About 64 KiB a strip, in whole multiples of 16 rows (JPEG needs multiples of 8 or 16).
uint32_t RowsPerStrip(int32_t rowBytes)
{
    // The inner maximum prevents a division by zero. A row of 310 bytes gives 65536 / 310 = 211
    // rows, cut to 208; one of 7440 bytes gives 8, which rounds down to 0 and is lifted to 16.
    const uint32_t rows = uint32_t(std::max<int32_t>(1, 65536 / std::max<int32_t>(1, rowBytes)));
    return std::max<uint32_t>(16, rows / 16 * 16);
}

constexpr int JpegQuality = 80;
} // namespace

CPageFileWriter::CPageFileWriter(const CUnicodeString& folder, TPageKind kind, int32_t width, int32_t xResolution,
                                 int32_t yResolution, int32_t compression)
{
    PY_ASSERT(width > 0);
    uint16_t tiffCompression = COMPRESSION_NONE;
    switch (compression) {
    case CO_None:
        break;
    case CO_Group3:
    case CO_Group4:
        PY_ASSERT(kind == TPageKind::BlackWhite);
        tiffCompression = compression == CO_Group3 ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4;
        break;
    case CO_Jpeg:
        PY_ASSERT(kind != TPageKind::BlackWhite);
        tiffCompression = COMPRESSION_JPEG;
        break;
    default:
        PY_INTERNAL_ERROR();
    }

    int fd = -1;
    for (;;) {
        const uint32_t number = g_nextPageNumber.fetch_add(1);
        m_path = QDir(folder).filePath(QStringLiteral("Page%1.tif").arg(number, 6, 10, QLatin1Char('0')));
        // O_EXCL makes the creation fail with EEXIST when the name is taken, even by another
        // process, so the loop moves on to the next number. Another error ends it with an
        // exception.
        fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            break;
        if (errno != EEXIST) {
            // Copied at once, because the calls that build the exception may change errno.
            const int error = errno;
            ThrowFileException(error, m_path, AnsiToUnicode(std::strerror(error)));
        }
    }

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The error handler gets this writer, so that the library's text is kept for ThrowWriteError.
    // Warnings get a null writer and are dropped.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &CPageFileWriter::OnLibraryError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &CPageFileWriter::OnLibraryError, nullptr);
    // Cleared first, so that an old value is not taken for the cause of a failure in the library.
    errno = 0;
    m_tiff = TIFFFdOpenExt(fd, QFile::encodeName(m_path).constData(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff) {
        // Until the open succeeds the descriptor belongs to this code and has to be closed here.
        // The destructor does not run for a constructor that throws, so the file is removed
        // through ThrowWriteError.
        const int error = errno;
        ::close(fd);
        ThrowWriteError(error);
    }

    const bool blackWhite = kind == TPageKind::BlackWhite;
    const uint16_t samples = kind == TPageKind::Colour ? 3 : 1;
    // Packed rows are rounded up to whole bytes: 2481 pixels take 311 bytes, the last of them
    // partly unused.
    m_rowBytes = blackWhite ? (width + 7) / 8 : width * samples;
    TIFFSetField(m_tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(blackWhite ? 1 : 8));
    TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, tiffCompression);
    const bool jpeg = tiffCompression == COMPRESSION_JPEG;
    if (blackWhite)
        TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    else if (samples == 1)
        TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    else
        TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    if (jpeg) {
        TIFFSetField(m_tiff, TIFFTAG_JPEGQUALITY, JpegQuality);
        // The coder turns colour rows into luminance and chrominance itself.
        if (samples == 3)
            TIFFSetField(m_tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    m_rowsPerStrip = int32_t(RowsPerStrip(m_rowBytes));
    m_strip.resize(qsizetype(m_rowsPerStrip) * m_rowBytes);
    TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(m_rowsPerStrip));
    if (xResolution > 0 && yResolution > 0) {
        TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, float(xResolution));
        TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, float(yResolution));
    }
}

CPageFileWriter::~CPageFileWriter()
{
    if (!m_finished)
        Discard();
}

void CPageFileWriter::WriteRow(const uint8_t* row)
{
    PY_ASSERT(m_tiff && !m_finished);
    // The caller's row must hold at least m_rowBytes bytes. The buffer has room because a full
    // strip is written, and m_stripRows reset, before the next row comes.
    std::memcpy(m_strip.data() + qsizetype(m_stripRows) * m_rowBytes, row, size_t(m_rowBytes));
    ++m_stripRows;
    ++m_rows;
    if (m_stripRows == m_rowsPerStrip)
        WriteStrip();
}

// The page is as long as the rows so far; the library encodes the strip with that height.
void CPageFileWriter::WriteStrip()
{
    errno = 0;
    if (!TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, uint32_t(m_rows)) ||
        TIFFWriteEncodedStrip(m_tiff, uint32_t(m_strips), m_strip.data(), tmsize_t(m_stripRows) * m_rowBytes) < 0)
        ThrowWriteError(errno);
    ++m_strips;
    m_stripRows = 0;
}

CUnicodeString CPageFileWriter::Finish()
{
    PY_ASSERT(m_tiff && !m_finished && m_rows > 0);
    if (m_stripRows > 0)
        WriteStrip();
    errno = 0;
    // Flushed separately because TIFFClose returns no result, so a failure while closing could not
    // be noticed.
    const bool written = TIFFFlush(m_tiff) == 1;
    const int error = errno;
    // Only a hint: the page's data starts for the disk now, so that the durable save that names the page
    // later waits little for it.
    if (written)
        ::sync_file_range(TIFFFileno(m_tiff), 0, 0, SYNC_FILE_RANGE_WRITE);
    TIFFClose(m_tiff);
    // Keeps Discard, called by ThrowWriteError below, from closing the file a second time.
    m_tiff = nullptr;
    if (!written)
        ThrowWriteError(error);
    // From here on the destructor leaves the file in place.
    m_finished = true;
    return m_path;
}

int CPageFileWriter::OnLibraryError(tiff*, void* writer, const char*, const char* format, va_list args)
{
    if (writer) {
        char text[512];
        // Longer messages are cut to 511 characters and the closing zero.
        std::vsnprintf(text, sizeof text, format, args);
        static_cast<CPageFileWriter*>(writer)->m_libraryMessage = text;
    }
    // Handled: nothing reaches the process-wide handlers.
    return 1;
}

// A full or failing disk is told by the system's error; anything else by the library's text.
void CPageFileWriter::ThrowWriteError(int error)
{
    // The error number comes as a parameter, so closing and removing the file cannot overwrite it.
    Discard();
    if (error == ENOSPC || error == EDQUOT || error == EIO || error == EACCES)
        ThrowFileException(error, m_path, AnsiToUnicode(std::strerror(error)));
    GenerateCheck(QStringLiteral("ERR_SCANNER_PAGE_WRITE_FAILED"), m_path, QString::fromUtf8(m_libraryMessage));
}

void CPageFileWriter::Discard()
{
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
    // After a failed write the destructor calls this again; the flag keeps that call from removing
    // a file that has taken the name in the meantime.
    if (!m_removed)
        ::unlink(QFile::encodeName(m_path).constData());
    m_removed = true;
}
} // namespace Imbrel
