#include "Platform/Image/PdfWriter.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Jpeg2kCodec.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace Image
{
namespace
{
constexpr int32_t kCatalog = 1;
constexpr int32_t kPageList = 2;

QByteArray Number(double value)
{
    return QByteArray::number(value, 'f', 2);
}

// Compressed image data from Leptonica; freed on every way out.
struct CCompressedData
{
    L_COMP_DATA* Data = nullptr;
    ~CCompressedData() { l_CIDataDestroy(&Data); }
};
} // namespace

CPdfWriter::CPdfWriter(const CUnicodeString& path) : m_file(path)
{
    m_file.Append(QByteArray("%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"));
    m_objectCount = kPageList;
    WriteObject(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    WriteObject(kPageList, "<< /Type /Pages /Kids [ ] /Count 0 >>");
    WriteCrossReference();
}

void CPdfWriter::BeginObject(int32_t number)
{
    m_written.append({number, m_file.Size()});
    m_file.Append(QByteArray::number(number) + " 0 obj\n");
}

void CPdfWriter::WriteObject(int32_t number, const QByteArray& body)
{
    BeginObject(number);
    m_file.Append(body + "\nendobj\n");
}

void CPdfWriter::AddPage(Pix* pix, TCompression compression, int32_t quality)
{
    QByteArray dictionary;
    QByteArray jpeg2k;
    CCompressedData compressed;
    const uint8_t* stream = nullptr;
    size_t streamSize = 0;
    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    const QByteArray colorSpace = pixGetDepth(pix) == 32 ? "/DeviceRGB" : "/DeviceGray";
    if (compression == TCompression::Jpeg2k) {
        // Our own JP2 file (Leptonica's PDF data for JPEG 2000 fails on small images); JPXDecode takes it whole.
        jpeg2k = EncodeJpeg2k(pix, quality);
        stream = reinterpret_cast<const uint8_t*>(jpeg2k.constData());
        streamSize = size_t(jpeg2k.size());
        dictionary = " /ColorSpace " + colorSpace + " /BitsPerComponent 8 /Filter /JPXDecode";
    } else {
        l_int32 type = L_FLATE_ENCODE;
        if (compression == TCompression::G4)
            type = L_G4_ENCODE;
        else if (compression == TCompression::Jpeg)
            type = L_JPEG_ENCODE;
        else
            PY_ASSERT(compression == TCompression::Zip);
        PY_ASSERT((type == L_G4_ENCODE) == (pixGetDepth(pix) == 1));
        CLibraryMessages messages;
        if (pixGenerateCIData(pix, type, quality, 0, &compressed.Data) != 0 || !compressed.Data)
            ThrowImageFileError(m_file.Path(), QStringLiteral("ERR_IMAGE_WRITE_FAILED"), {messages.Text()});
        const L_COMP_DATA& data = *compressed.Data;
        PY_ASSERT(data.ncolors == 0 && data.w == width && data.h == height);
        stream = data.datacomp;
        streamSize = data.nbytescomp;
        dictionary = " /ColorSpace " + colorSpace + " /BitsPerComponent " + QByteArray::number(data.bps);
        if (type == L_G4_ENCODE) {
            dictionary += " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + QByteArray::number(width) +
                          " /Rows " + QByteArray::number(height) + " >>";
        } else if (type == L_JPEG_ENCODE) {
            dictionary += " /Filter /DCTDecode";
        } else {
            dictionary += " /Filter /FlateDecode";
            if (data.predictor)
                dictionary += " /DecodeParms << /Predictor 14 /Columns " + QByteArray::number(width) + " /Colors " +
                              QByteArray::number(data.spp) + " /BitsPerComponent " + QByteArray::number(data.bps) +
                              " >>";
        }
    }
    dictionary = "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                 QByteArray::number(height) + dictionary + " /Length " + QByteArray::number(qulonglong(streamSize)) +
                 " >>\nstream\n";

    l_int32 xResolution = 0;
    l_int32 yResolution = 0;
    pixGetResolution(pix, &xResolution, &yResolution);
    const double pageWidth = width * 72.0 / (xResolution > 0 ? xResolution : 300);
    const double pageHeight = height * 72.0 / (yResolution > 0 ? yResolution : 300);

    const int32_t image = NewObject();
    BeginObject(image);
    m_file.Append(dictionary);
    m_file.Append(stream, streamSize);
    m_file.Append(QByteArray("\nendstream\nendobj\n"));

    const QByteArray drawing = "q " + Number(pageWidth) + " 0 0 " + Number(pageHeight) + " 0 0 cm /Im0 Do Q";
    const int32_t contents = NewObject();
    WriteObject(contents, "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                              "\nendstream");

    const int32_t page = NewObject();
    WriteObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + Number(pageWidth) + " " + Number(pageHeight) +
                          " ] /Resources << /XObject << /Im0 " + QByteArray::number(image) + " 0 R >> >> /Contents " +
                          QByteArray::number(contents) + " 0 R >>");
    m_pages.append(page);

    QByteArray kids;
    for (const int32_t number : m_pages)
        kids += QByteArray::number(number) + " 0 R ";
    WriteObject(kPageList, "<< /Type /Pages /Kids [ " + kids + "] /Count " + QByteArray::number(m_pages.size()) + " >>");
    WriteCrossReference();
}

void CPdfWriter::WriteCrossReference()
{
    std::sort(m_written.begin(), m_written.end());
    const int64_t start = m_file.Size();
    QByteArray section = "xref\n";
    if (m_previousCrossReference < 0)
        section += "0 1\n0000000000 65535 f\r\n";
    for (qsizetype i = 0; i < m_written.size();) {
        qsizetype run = 1;
        while (i + run < m_written.size() && m_written[i + run].first == m_written[i].first + run)
            ++run;
        section += QByteArray::number(m_written[i].first) + " " + QByteArray::number(run) + "\n";
        for (qsizetype j = i; j < i + run; ++j)
            section += QByteArray::number(qlonglong(m_written[j].second)).rightJustified(10, '0') + " 00000 n\r\n";
        i += run;
    }
    section += "trailer\n<< /Size " + QByteArray::number(m_objectCount + 1) + " /Root 1 0 R";
    if (m_previousCrossReference >= 0)
        section += " /Prev " + QByteArray::number(qlonglong(m_previousCrossReference));
    section += " >>\nstartxref\n" + QByteArray::number(qlonglong(start)) + "\n%%EOF\n";
    m_file.Append(section);
    m_previousCrossReference = start;
    m_written.clear();
}
} // namespace Image
