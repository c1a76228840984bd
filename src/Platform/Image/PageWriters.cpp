/*
 * Puts pages into image files of several formats behind one interface. CreatePageWriter picks the
 * writer for a format, and CreateSaveParams makes the matching settings. CPageWriter's Write and
 * WriteEncoded fix the order for all of them: check the writer and the mode, hand the page to the
 * derived class, and count it only once that has succeeded. WriteEncoded answers false when the
 * compressed data does not suit the mode or the file, and the page can then still go through
 * Write.
 */
#include "Platform/Image/PageWriters.h"

#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Jpeg2kCodec.h"
#include "Platform/Image/OutputFile.h"
#include "Platform/Image/PcxCodec.h"
#include "Platform/Image/PdfWriter.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/PngCodec.h"
#include "Platform/Image/SaveModes.h"
#include "Platform/Image/TiffCodec.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace Image
{
namespace
{
class CSaveParams : public virtual IImageSaveParams
{
public:
    explicit CSaveParams(TFileFormat format) : m_format(format) {}

    TFileFormat GetFormat() const override { return m_format; }
    int32_t GetMode() const override { return m_mode; }
    void SetMode(int32_t code) override
    {
        // Accepting only codes of this format lets CheckedMode rely on finding the mode later.
        PY_ASSERT(code == 0 || FindSaveMode(m_format, code));
        m_mode = code;
    }
    int32_t GetQuality() const override { return m_quality; }
    // Values out of range are pulled to the nearest limit and not refused: 0 becomes 1 and 150
    // becomes 100.
    void SetQuality(int32_t percent) override { m_quality = std::clamp(percent, 1, 100); }

private:
    TFileFormat m_format;
    // 0 means that no mode was chosen; CheckedMode then takes the format's default for the colour
    // type of each page.
    int32_t m_mode = 0;
    int32_t m_quality = 75;
};

// The compression code and the mode are one value here, so setting either changes both.
class CTiffSaveParams final : public CSaveParams, public ITiffImageSaveParams
{
public:
    CTiffSaveParams() : CSaveParams(FF_Tiff) {}
    int32_t GetCompression() const override { return GetMode(); }
    void SetCompression(int32_t code) override { SetMode(code); }
};

// What every writer shares: the checks, the conversion to the mode's colour kind, and refusing further
// pages once a write has failed (the file is damaged then).
class CPageWriter : public IPageWriter
{
public:
    CPageWriter(TFileFormat format, const CUnicodeString& name, const CUnicodeString& path)
        : m_format(format), m_name(name), m_path(path)
    {
    }

    int32_t Write(const IImage& image, const IImageSaveParams& params) final
    {
        // Stays outside the try block: a page refused by the checks has not touched the file, so
        // the writer remains usable.
        const CSaveMode* mode = CheckedMode(params, image.GetColorType());
        // Owns the converted picture until the page is written; pix only points to it or to the
        // image's own picture.
        CPixPtr converted;
        Pix* pix = image.GetPix();
        if (image.GetColorType() != mode->ColorType) {
            converted = ToColorType(pix, mode->ColorType);
            pix = converted.get();
        }
        try {
            WritePage(pix, *mode, params.GetQuality());
        } catch (...) {
            // Part of the page may already be in the file, so the writer is marked before the
            // exception goes on.
            m_failed = true;
            throw;
        }
        // Returns the page's number counted from 1. The count rises only after WritePage, so
        // PageCount() inside WritePage is the page's index from 0, which CDcxPageWriter relies on.
        return ++m_pageCount;
    }

    bool WriteEncoded(const CEncodedPage& page, const IImageSaveParams& params) final
    {
        const CSaveMode* mode = CheckedMode(params, page.ColorType);
        // The data is copied without recoding, so its colour type and compression must be exactly
        // those of the mode. Returning here leaves the file and the page count as they were.
        if (mode->ColorType != page.ColorType || mode->Compression != page.Compression || !TakesEncoded(page))
            return false;
        try {
            WriteEncodedPage(page);
        } catch (...) {
            m_failed = true;
            throw;
        }
        ++m_pageCount;
        return true;
    }

protected:
    virtual void WritePage(Pix* pix, const CSaveMode& mode, int32_t quality) = 0;
    // Whether the file can hold the compressed data as it is.
    virtual bool TakesEncoded(const CEncodedPage&) const { return false; }
    // Reached only if a derived class accepts data in TakesEncoded without overriding this as
    // well.
    virtual void WriteEncodedPage(const CEncodedPage&) { PY_INTERNAL_ERROR(); }
    virtual int32_t MaxPages() const { return INT32_MAX; }
    int32_t PageCount() const { return m_pageCount; }
    const CUnicodeString& Path() const { return m_path; }

private:
    // The mode the page goes into the file with, once the writer may take another page.
    const CSaveMode* CheckedMode(const IImageSaveParams& params, TColorType colorType) const
    {
        PY_ASSERT(params.GetFormat() == m_format);
        if (m_failed)
            ThrowImageFileError(m_path, QStringLiteral("ERR_IMAGE_WRITER_DAMAGED"));
        // Formats that hold one page get a message of their own; the others name their limit.
        if (m_pageCount >= MaxPages()) {
            if (MaxPages() == 1)
                GenerateCheck(QStringLiteral("ERR_IMAGE_SINGLE_PAGE_FORMAT"), m_name);
            GenerateCheck(QStringLiteral("ERR_IMAGE_TOO_MANY_PAGES"), m_name, QString::number(MaxPages()));
        }
        const CSaveMode* mode =
            params.GetMode() == 0 ? &DefaultSaveMode(m_format, colorType) : FindSaveMode(m_format, params.GetMode());
        PY_ASSERT(mode);
        return mode;
    }

    TFileFormat m_format;
    CUnicodeString m_name;
    CUnicodeString m_path;
    int32_t m_pageCount = 0;
    // Never cleared: after one failed write this writer refuses every further page.
    bool m_failed = false;
};

// Leptonica's encoded bytes, freed on every way out.
struct CEncoded
{
    // Null until an encoder fills it, which Encode also uses to detect a failure.
    l_uint8* Data = nullptr;
    size_t Size = 0;
    ~CEncoded() { lept_free(Data); }
    // A copy, so the bytes outlive this struct and its buffer.
    QByteArray Bytes() const { return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)); }
};

// Encodes the page in memory and appends it in one go. The constructor has already created or
// emptied the file by then, so a failed encoding leaves an empty file behind.
class CSingleImageWriter final : public CPageWriter
{
public:
    CSingleImageWriter(TFileFormat format, const CUnicodeString& name, const CUnicodeString& path)
        : CPageWriter(format, name, path), m_file(path), m_format(format)
    {
    }

protected:
    void WritePage(Pix* pix, const CSaveMode&, int32_t quality) override { m_file.Append(Encode(pix, quality)); }
    int32_t MaxPages() const override { return 1; }

private:
    QByteArray Encode(Pix* pix, int32_t quality) const
    {
        // These three encoders return a byte array of their own and leave before the buffer
        // handling below, which is for the formats that Leptonica writes directly.
        if (m_format == FF_Pcx)
            return EncodePcx(pix);
        if (m_format == FF_Jpeg2k)
            return EncodeJpeg2k(pix, quality);
        if (m_format == FF_Png)
            return EncodePng(pix);
        CLibraryMessages messages;
        CEncoded encoded;
        // Starts as a failure, since 0 is Leptonica's success.
        l_ok status = 1;
        switch (m_format) {
        case FF_Bmp:
            status = pixWriteMemBmp(&encoded.Data, &encoded.Size, pix);
            break;
        case FF_Jpeg:
            // The final 0 asks for a baseline file, not a progressive one.
            status = pixWriteMemJpeg(&encoded.Data, &encoded.Size, pix, quality, 0);
            break;
        default:
            PY_INTERNAL_ERROR();
        }
        if (status != 0 || !encoded.Data)
            ThrowImageFileError(Path(), QStringLiteral("ERR_IMAGE_WRITE_FAILED"), {messages.Text()});
        return encoded.Bytes();
    }

    COutputFile m_file;
    TFileFormat m_format;
};

class CTiffPageWriter final : public CPageWriter
{
public:
    CTiffPageWriter(const CUnicodeString& name, const CUnicodeString& path)
        : CPageWriter(FF_Tiff, name, path), m_writer(path)
    {
    }

protected:
    void WritePage(Pix* pix, const CSaveMode& mode, int32_t quality) override
    {
        m_writer.WritePage(pix, mode.Compression, quality);
    }
    // WriteEncoded has compared the compression with the mode's before asking, so G4 data is taken
    // only for a G4 mode.
    bool TakesEncoded(const CEncodedPage& page) const override { return page.Compression == TCompression::G4; }
    void WriteEncodedPage(const CEncodedPage& page) override { m_writer.WriteG4Page(page); }

private:
    CTiffWriter m_writer;
};

// Writes PCX images one after another behind a header that lists their offsets. The header is
// reserved at full size first and each entry is filled in once its page is in place.
class CDcxPageWriter final : public CPageWriter
{
public:
    CDcxPageWriter(const CUnicodeString& name, const CUnicodeString& path)
        : CPageWriter(FF_Dcx, name, path), m_file(path)
    {
        // The zeros matter: an entry that stays 0 marks the end of the page list.
        QByteArray header(qsizetype(kDcxHeaderSize), '\0');
        PutLe32(header.data(), kDcxMagic);
        m_file.Append(header);
    }

protected:
    void WritePage(Pix* pix, const CSaveMode&, int32_t) override
    {
        // Encoded before the file is touched, so a failure here adds no bytes to it.
        const QByteArray page = EncodePcx(pix);
        // Taken before the append, when the end of the file is where the page will start.
        const int64_t offset = m_file.Size();
        m_file.Append(page);
        char entry[4];
        PutLe32(entry, uint32_t(offset));
        // The entries follow the 4 bytes of the magic number: the first page's goes to offset 4,
        // the third's, with PageCount() at 2, to 12. Writing it after the page means that the list
        // does not point to data that failed to be written.
        m_file.WriteAt(4 + 4 * int64_t(PageCount()), entry, sizeof entry);
    }

    // The offset list lies in a fixed space ahead of the first page, so the number of pages has to
    // be bounded.
    int32_t MaxPages() const override { return kDcxMaxPages; }

private:
    static void PutLe32(char* p, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = char((value >> (8 * i)) & 0xff);
    }

    COutputFile m_file;
};

class CPdfPageWriter final : public CPageWriter
{
public:
    CPdfPageWriter(const CUnicodeString& name, const CUnicodeString& path)
        : CPageWriter(FF_Pdf, name, path), m_writer(path)
    {
    }

protected:
    void WritePage(Pix* pix, const CSaveMode& mode, int32_t quality) override
    {
        m_writer.AddPage(pix, mode.Compression, quality);
    }
    // An image's CCITT data is one stream.
    bool TakesEncoded(const CEncodedPage& page) const override { return page.Strips.size() == 1; }
    void WriteEncodedPage(const CEncodedPage& page) override { m_writer.AddEncodedPage(page); }

private:
    CPdfWriter m_writer;
};
} // namespace

// For the single-image formats and DCX the file is created or emptied right here, when the writer
// is constructed, and not at the first page.
CPtr<IPageWriter> CreatePageWriter(TFileFormat format, const CUnicodeString& name, const CUnicodeString& path)
{
    switch (format) {
    case FF_Bmp:
    case FF_Jpeg:
    case FF_Jpeg2k:
    case FF_Pcx:
    case FF_Png:
        // One class serves all five formats and needs the format to choose its encoder.
        return MakeObject<CSingleImageWriter>(format, name, path);
    case FF_Tiff:
        return MakeObject<CTiffPageWriter>(name, path);
    case FF_Dcx:
        return MakeObject<CDcxPageWriter>(name, path);
    case FF_Pdf:
        return MakeObject<CPdfPageWriter>(name, path);
    default:
        PY_INTERNAL_ERROR();
    }
}

CPtr<IImageSaveParams> CreateSaveParams(TFileFormat format)
{
    PY_ASSERT(HasSaveModes(format));
    // TIFF gets the class that also offers the compression interface; the other formats have only
    // mode and quality.
    if (format == FF_Tiff)
        return MakeObject<CTiffSaveParams>();
    return MakeObject<CSaveParams>(format);
}
} // namespace Image
