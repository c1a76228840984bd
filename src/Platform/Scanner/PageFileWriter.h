#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QByteArray>

#include <cstdint>

struct tiff;

namespace Imbrel
{
// The forms of a page's rows: black and white packed 8 pixels a byte from the most significant bit with 1
// for black; grey one byte a pixel (0 black); colour three bytes a pixel (red, green, blue).
enum class TPageKind
{
    BlackWhite,
    Grey,
    Colour,
};

// Writes one scanned page as a single-page TIFF file, strip by strip, as the rows arrive; the page length
// need not be known in advance. The file gets a fresh name in the folder and is never written over
// another. Until Finish succeeds the file is incomplete, and destroying the writer removes it.
class CPageFileWriter
{
public:
    // Creates the file. The compression (TCompression) must suit the kind (CompressionsOfColourMode).
    CPageFileWriter(const CUnicodeString& folder, TPageKind kind, int32_t width, int32_t xResolution,
                    int32_t yResolution, int32_t compression);
    ~CPageFileWriter();
    CPageFileWriter(const CPageFileWriter&) = delete;
    CPageFileWriter& operator=(const CPageFileWriter&) = delete;

    // Bytes of one row in the kind's form.
    int32_t RowBytes() const { return m_rowBytes; }
    int32_t Rows() const { return m_rows; }
    const CUnicodeString& Path() const { return m_path; }

    void WriteRow(const uint8_t* row);
    // Completes the file and gives its path; the writer then keeps it.
    CUnicodeString Finish();

private:
    static int OnLibraryError(tiff* file, void* writer, const char* module, const char* format, va_list args);
    // Encodes the rows gathered for the current strip.
    void WriteStrip();
    [[noreturn]] void ThrowWriteError(int error);
    void Discard();

    CUnicodeString m_path;
    tiff* m_tiff = nullptr;
    int32_t m_rowBytes = 0;
    int32_t m_rows = 0;
    // Rows are encoded a strip at a time, once the strip's height is known: the JPEG coder needs it.
    int32_t m_rowsPerStrip = 0;
    int32_t m_stripRows = 0;
    int32_t m_strips = 0;
    QByteArray m_strip;
    bool m_finished = false;
    bool m_removed = false;
    QByteArray m_libraryMessage;
};
} // namespace Imbrel
