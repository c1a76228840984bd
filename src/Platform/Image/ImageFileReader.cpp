#include "Platform/Image/ImageFileReader.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/TiffCodec.h"

#include <leptonica/allheaders.h>

#include <QFile>

#include <cerrno>

namespace Image
{
CImageFileReader::CImageFileReader(const CUnicodeString& path) : m_path(path)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        if (errno != 0)
            ThrowSystemFileError(errno, path);
        ThrowFileException(0, path, file.errorString());
    }
    if (file.size() > kMaxImageFileBytes)
        ThrowImageFileError(path, QStringLiteral("ERR_IMAGE_FILE_TOO_LARGE"),
                            {QString::number(kMaxImageFileBytes >> 20)});
    // One read into a buffer of the file's size: much faster than readAll's growing buffer for page scans.
    m_content = QByteArray(file.size(), Qt::Uninitialized);
    const qint64 read = file.read(m_content.data(), m_content.size());
    if (read < 0)
        ThrowFileException(0, path, file.errorString());
    m_content.truncate(read);
    Examine();
}

CImageFileReader::CImageFileReader(const CUnicodeString& name, QByteArray content)
    : m_path(name), m_content(std::move(content))
{
    Examine();
}

void CImageFileReader::Examine()
{
    m_format = DetectFileFormat(Data(), Size());
    if (m_format == FF_Unknown)
        ThrowImageFileError(m_path, QStringLiteral("ERR_IMAGE_UNKNOWN_FORMAT"));
    try {
        if (m_format == FF_Tiff) {
            m_pageCount = CountTiffPages(Data(), Size());
        } else if (m_format == FF_Dcx) {
            m_dcxPages = ReadDcxPages(Data(), Size());
            m_pageCount = int32_t(m_dcxPages.size());
        } else {
            m_pageCount = 1;
        }
        if (m_pageCount > 0)
            Header(0);
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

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
        return ReadTiffHeader(Data(), Size(), page);
    case FF_Pcx:
        return ReadPcxHeader(Data(), Size());
    case FF_Dcx:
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
        if (pixGetWidth(pix.get()) != header.Info.Width || pixGetHeight(pix.get()) != header.Info.Height)
            ThrowDamagedImage(QStringLiteral("size differs from the header"));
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
        if (m_format == FF_Tiff) {
            pix = DecodePlainTiffPage(Data(), Size(), page, reduction);
        } else if (m_format == FF_Jpeg) {
            // libjpeg scales while it decodes; its sizes are rounded up.
            CLibraryMessages messages;
            l_int32 warnings = 0;
            pix.reset(pixReadMemJpeg(Data(), Size(), 0, reduction, &warnings, 0));
            if (!pix)
                ThrowDamagedImage(messages.Text());
            pix = NormalisePix(std::move(pix));
            const auto reduced = [reduction](int32_t side) { return (side + reduction - 1) / reduction; };
            if (pixGetWidth(pix.get()) != reduced(header.Info.Width) ||
                pixGetHeight(pix.get()) != reduced(header.Info.Height))
                ThrowDamagedImage(QStringLiteral("size differs from the header"));
        }
        if (!pix)
            pix = ReducePix(DecodePage(page).get(), reduction);
        pixSetResolution(pix.get(), ReducedResolution(header.Info.XResolution, reduction),
                         ReducedResolution(header.Info.YResolution, reduction));
        return pix;
    } catch (const CImageDataError& error) {
        Fail(error);
    }
}

CPixPtr CImageFileReader::Decode(int32_t page) const
{
    CLibraryMessages messages;
    Pix* pix = nullptr;
    switch (m_format) {
    case FF_Bmp:
        pix = pixReadMemBmp(Data(), Size());
        break;
    case FF_Png:
        pix = pixReadMemPng(Data(), Size());
        break;
    case FF_Gif:
        pix = pixReadMemGif(Data(), Size());
        break;
    case FF_Jpeg: {
        l_int32 warnings = 0;
        pix = pixReadMemJpeg(Data(), Size(), 0, 1, &warnings, 0);
        break;
    }
    case FF_Pnm:
        pix = pixReadMemPnm(Data(), Size());
        break;
    case FF_Jpeg2k:
        pix = pixReadMemJp2k(Data(), Size(), 1, nullptr, 0, 0);
        break;
    case FF_Tiff:
        if (CPixPtr plain = DecodePlainTiffPage(Data(), Size(), page))
            return plain;
        pix = pixReadMemTiff(Data(), Size(), page);
        break;
    case FF_Pcx:
        return DecodePcx(Data(), Size());
    case FF_Dcx:
        return DecodePcx(Data() + m_dcxPages[page].Offset, m_dcxPages[page].Size);
    default:
        PY_INTERNAL_ERROR();
    }
    if (!pix)
        ThrowDamagedImage(messages.Text());
    return CPixPtr(pix);
}
} // namespace Image
