/*
 * Writes each page as three PDF objects (image, drawing commands, page) followed by a fresh end
 * that completes the document. AddPage compresses an image and AddEncodedPage takes finished data;
 * both lead to AddImagePage, which cuts off the previous end at m_endStart, writes the page and
 * calls WriteEnd. m_written gathers objects for the next cross-reference section: a section
 * written after full lists stays in the file and empties it, while the one in the end is replaced
 * with each page. An open list keeps its object number however often its body is rewritten.
 */
#include "Platform/Image/PdfWriter.h"

#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Jpeg2kCodec.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace Image
{
namespace
{
constexpr int32_t kCatalog = 1;
constexpr int32_t kRoot = 2;

QByteArray Number(double value)
{
    return QByteArray::number(value, 'f', 2);
}

QByteArray Reference(int32_t object)
{
    return QByteArray::number(object) + " 0 R";
}

// The count is of pages below the list, not of its kids: two full lists of 32 pages give /Count
// 64. The root passes parent 0 and gets no /Parent.
QByteArray PageListBody(const QList<int32_t>& kids, int64_t count, int32_t parent)
{
    QByteArray body = "<< /Type /Pages";
    if (parent > 0)
        body += " /Parent " + Reference(parent);
    body += " /Kids [ ";
    for (const int32_t kid : kids)
        body += Reference(kid) + ' ';
    return body + "] /Count " + QByteArray::number(qlonglong(count)) + " >>";
}

// 32 pages for height 1, 1024 for height 2, 32768 for height 3.
int64_t Capacity(int32_t height)
{
    int64_t capacity = 1;
    for (int32_t i = 0; i < height; ++i)
        capacity *= CPdfWriter::kPageListSize;
    return capacity;
}

// Compressed image data from Leptonica; freed on every way out.
struct CCompressedData
{
    L_COMP_DATA* Data = nullptr;
    ~CCompressedData() { l_CIDataDestroy(&Data); }
};

QByteArray ColorSpace(bool color)
{
    return color ? "/DeviceRGB" : "/DeviceGray";
}

QByteArray G4Filter(int32_t width, int32_t height)
{
    return " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
           QByteArray::number(width) + " /Rows " + QByteArray::number(height) + " >>";
}
} // namespace

CPdfWriter::CPdfWriter(const CUnicodeString& path) : m_file(path)
{
    m_file.Append(QByteArray("%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"));
    // Numbers 1 and 2 belong to the catalog and the root, so NewObject starts at 3. WriteEnd then
    // sets m_endStart, which the first page needs.
    m_objectCount = kRoot;
    WriteEnd();
}

void CPdfWriter::BeginObject(int32_t number)
{
    // The offset is taken before anything is appended, as the cross-reference entry must point at
    // the object's number.
    m_written.append({number, m_file.Size()});
    m_file.Append(QByteArray::number(number) + " 0 obj\n");
}

void CPdfWriter::WriteObject(int32_t number, const QByteArray& body)
{
    BeginObject(number);
    m_file.Append(body + "\nendobj\n");
}

// Compression comes before the file is touched, so an image that fails there leaves the document
// of the earlier pages in place. The stream pointer leads into jpeg2k or compressed, which must
// both live until AddImagePage returns.
void CPdfWriter::AddPage(Pix* pix, TCompression compression, int32_t quality)
{
    QByteArray filter;
    QByteArray jpeg2k;
    CCompressedData compressed;
    const uint8_t* stream = nullptr;
    size_t streamSize = 0;
    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    const QByteArray colorSpace = ColorSpace(pixGetDepth(pix) == 32);
    if (compression == TCompression::Jpeg2k) {
        // Our own JP2 file (Leptonica's PDF data for JPEG 2000 fails on small images); JPXDecode takes it whole.
        jpeg2k = EncodeJpeg2k(pix, quality);
        stream = reinterpret_cast<const uint8_t*>(jpeg2k.constData());
        streamSize = size_t(jpeg2k.size());
        filter = " /ColorSpace " + colorSpace + " /BitsPerComponent 8 /Filter /JPXDecode";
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
        // A palette would need an indexed colour space, while the filters here name only gray or
        // RGB.
        PY_ASSERT(data.ncolors == 0 && data.w == width && data.h == height);
        stream = data.datacomp;
        streamSize = data.nbytescomp;
        if (type == L_G4_ENCODE) {
            filter = G4Filter(width, height);
        } else {
            filter = " /ColorSpace " + colorSpace + " /BitsPerComponent " + QByteArray::number(data.bps);
            if (type == L_JPEG_ENCODE) {
                filter += " /Filter /DCTDecode";
            } else {
                filter += " /Filter /FlateDecode";
                // Undoing the predictor takes the row length: 1000 columns of 3 colours at 8 bits
                // are 3000 bytes.
                if (data.predictor)
                    filter += " /DecodeParms << /Predictor 14 /Columns " + QByteArray::number(width) + " /Colors " +
                              QByteArray::number(data.spp) + " /BitsPerComponent " + QByteArray::number(data.bps) +
                              " >>";
            }
        }
    }
    l_int32 xResolution = 0;
    l_int32 yResolution = 0;
    pixGetResolution(pix, &xResolution, &yResolution);
    AddImagePage(width, height, xResolution, yResolution, filter, stream, streamSize);
}

void CPdfWriter::AddEncodedPage(const CEncodedPage& page)
{
    QByteArray filter;
    if (page.Compression == TCompression::G4) {
        PY_ASSERT(page.ColorType == CT_BlackWhite);
        filter = G4Filter(page.Width, page.Height);
    } else {
        PY_ASSERT(page.Compression == TCompression::Jpeg && page.ColorType != CT_BlackWhite);
        filter = " /ColorSpace " + ColorSpace(page.ColorType == CT_Color) + " /BitsPerComponent 8 /Filter /DCTDecode";
    }
    // The image object has one stream, so several strips could not be stored.
    PY_ASSERT(page.Strips.size() == 1);
    const QByteArray& data = page.Strips[0];
    AddImagePage(page.Width, page.Height, page.XResolution, page.YResolution, filter,
                 reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}

void CPdfWriter::AddImagePage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                              const QByteArray& filter, const uint8_t* stream, size_t streamSize)
{
    // Pixels become points of 1/72 inch: 2480 pixels at 300 per inch are 595.2 points.
    const double pageWidth = width * 72.0 / EffectiveResolution(xResolution);
    const double pageHeight = height * 72.0 / EffectiveResolution(yResolution);

    // The open page lists and the cross-reference section behind them give way to the page.
    m_file.Truncate(m_endStart);
    // This reference leads into m_open, so no further list may be opened while it is in use.
    CPageList& list = ListForNextPage();

    const int32_t image = NewObject();
    BeginObject(image);
    m_file.Append("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                  QByteArray::number(height) + filter + " /Length " + QByteArray::number(qulonglong(streamSize)) +
                  " >>\nstream\n");
    m_file.Append(stream, streamSize);
    m_file.Append(QByteArray("\nendstream\nendobj\n"));

    // PDF draws an image in a square of side 1, which this matrix stretches over the page.
    const QByteArray drawing = "q " + Number(pageWidth) + " 0 0 " + Number(pageHeight) + " 0 0 cm /Im0 Do Q";
    const int32_t contents = NewObject();
    WriteObject(contents,
                "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");

    const int32_t page = NewObject();
    WriteObject(page, "<< /Type /Page /Parent " + Reference(list.Object) + " /MediaBox [ 0 0 " + Number(pageWidth) +
                          " " + Number(pageHeight) + " ] /Resources << /XObject << /Im0 " + Reference(image) +
                          " >> >> /Contents " + Reference(contents) + " >>");
    list.Kids.append(page);
    // The open lists are all ancestors of the new page, so each counts it.
    for (CPageList& open : m_open)
        ++open.Count;
    ++m_pageCount;

    // Full lists are written for good, and with them the cross-reference section of everything since
    // the last one.
    bool closed = false;
    // A list that fills up may fill the one above it, so the check moves upwards. Page 64 closes
    // just a list of height 1; page 1056 (32 + 1024) also closes the list of height 2 above it.
    while (!m_open.empty() && m_open.back().Count == Capacity(m_open.back().Height)) {
        WritePageList(m_open.back());
        m_open.pop_back();
        closed = true;
    }
    if (closed)
        WriteCrossReference(false);
    // Must come last, so that the lists and section just written lie before m_endStart and outlast
    // the next Truncate.
    WriteEnd();
}

CPdfWriter::CPageList& CPdfWriter::ListForNextPage()
{
    if (m_open.empty()) {
        CPageList top;
        top.Object = NewObject();
        top.Parent = kRoot;
        // Taken before the list joins m_rootKids: the first list gets height 1 for pages 1 to 32,
        // the second height 2 for pages 33 to 1056.
        top.Height = int32_t(m_rootKids.size()) + 1;
        m_rootKids.append(top.Object);
        m_open.push_back(top);
    }
    // After a full list was closed, this starts at the lowest list still open and gives it a new
    // child.
    while (m_open.back().Height > 1) {
        CPageList child;
        child.Object = NewObject();
        child.Parent = m_open.back().Object;
        child.Height = m_open.back().Height - 1;
        m_open.back().Kids.append(child.Object);
        m_open.push_back(child);
    }
    return m_open.back();
}

void CPdfWriter::WritePageList(const CPageList& list)
{
    WriteObject(list.Object, PageListBody(list.Kids, list.Count, list.Parent));
}

// Writes the end that the next page replaces. Its objects go into its own cross-reference section,
// and m_written is then cut back, because their offsets are void once the end is truncated.
void CPdfWriter::WriteEnd()
{
    m_endStart = m_file.Size();
    const qsizetype written = m_written.size();
    WriteObject(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    WriteObject(kRoot, PageListBody(m_rootKids, m_pageCount, 0));
    for (const CPageList& list : m_open)
        WritePageList(list);
    WriteCrossReference(true);
    m_written.resize(written);
}

void CPdfWriter::WriteCrossReference(bool last)
{
    QList<QPair<int32_t, int64_t>> entries = m_written;
    // The catalog, root and open lists are written after objects with higher numbers. After the
    // first page the order 4, 5, 6, 1, 2, 3 becomes one run from 1 to 6.
    std::sort(entries.begin(), entries.end());
    const int64_t start = m_file.Size();
    QByteArray section = "xref\n";
    if (m_previousCrossReference < 0)
        section += "0 1\n0000000000 65535 f\r\n";
    for (qsizetype i = 0; i < entries.size();) {
        qsizetype run = 1;
        while (i + run < entries.size() && entries[i + run].first == entries[i].first + run)
            ++run;
        section += QByteArray::number(entries[i].first) + " " + QByteArray::number(run) + "\n";
        // Each entry must take 20 bytes, as readers find entries by counting: 10 digits, a blank,
        // 5 digits, a blank, the letter and two line end bytes.
        for (qsizetype j = i; j < i + run; ++j)
            section += QByteArray::number(qlonglong(entries[j].second)).rightJustified(10, '0') + " 00000 n\r\n";
        i += run;
    }
    section += "trailer\n<< /Size " + QByteArray::number(m_objectCount + 1) + " /Root 1 0 R";
    if (m_previousCrossReference >= 0)
        section += " /Prev " + QByteArray::number(qlonglong(m_previousCrossReference));
    section += " >>\n";
    // Only a section that stays may become the target of /Prev; the last one disappears with the
    // end, so it leaves m_previousCrossReference alone.
    if (last) {
        section += "startxref\n" + QByteArray::number(qlonglong(start)) + "\n%%EOF\n";
    } else {
        m_previousCrossReference = start;
        m_written.clear();
    }
    m_file.Append(section);
}
} // namespace Image
