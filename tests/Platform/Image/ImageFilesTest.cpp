/*
 * Writes pages in the supported formats, reads them back and compares pixels, size, resolution and
 * colour kind with the source. The fixture fetches the format manager from the image services; a
 * format found by its code then gives save parameters and a page writer, and the finished file is
 * opened again through the services. PDF can be written but not read by those services, so
 * InspectPdf follows the cross-references in the raw bytes instead, and TagsOfFirstPage asks
 * libtiff directly what a TIFF file holds. The other tests start from encoded, hand-built,
 * shortened or altered bytes and check what is decoded or which exception is raised. Pixel
 * comparisons are exact except for lossy compression, where a mean difference is allowed.
 */
#include "ImageTestSupport.h"

#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTransformationServices.h"
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/MemoryFile.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Support/TempHomeTest.h"

#include <tiffio.h>

#include <QMap>
#include <QRegularExpression>

#include <cerrno>

using namespace Image;
using namespace ImageTest;

namespace
{
// What a PDF file shows of itself when its cross-reference sections are followed from the end.
struct CPdfSummary
{
    QString Problem; // empty when every reference points at its object
    // Stays -1 when the walk stops at a problem, so check Problem before relying on the count or
    // the images.
    int PageCount = -1;
    QList<QByteArray> Images; // the dictionaries of the image objects
};

// Walks the chain of cross-reference sections from the newest to the oldest, checks that each
// entry in use points at the header of its object, and then reads the page count and the image
// dictionaries at the collected offsets. It understands classic xref tables only, not
// cross-reference streams. The first mismatch ends the walk with a text in Problem.
CPdfSummary InspectPdf(const QByteArray& pdf)
{
    CPdfSummary summary;
    if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF")) {
        summary.Problem = QStringLiteral("no header or end");
        return summary;
    }
    QMap<int, qsizetype> objects; // newest offset of each object
    // The last startxref belongs to the newest section. Its keyword and line feed take 10
    // characters, so the offset is the text from there to the next line feed.
    qsizetype at = pdf.lastIndexOf("startxref\n");
    qsizetype section = pdf.mid(at + 10, 20).split('\n').value(0).toLongLong();
    static const QRegularExpression subsection(QStringLiteral("^(\\d+) (\\d+)$"));
    // Offset 0 ends the walk: it stands for a trailer without /Prev, and is also what an
    // unreadable number converts to.
    while (section > 0) {
        if (pdf.mid(section, 5) != "xref\n") {
            summary.Problem = QStringLiteral("no xref at %1").arg(section);
            return summary;
        }
        const QList<QByteArray> lines = pdf.mid(section).split('\n');
        int number = 0;
        qsizetype line = 1;
        for (; line < lines.size() && !lines[line].startsWith("trailer"); ++line) {
            // A line of exactly two numbers opens a subsection and gives the number of its first
            // object; the entries after it count up from there. After "4 2", for example, the next
            // two entries describe objects 4 and 5.
            const auto match = subsection.match(QString::fromLatin1(lines[line]));
            if (match.hasMatch()) {
                number = match.captured(1).toInt();
                continue;
            }
            // An entry has fixed columns: ten digits of offset, a space, five digits of
            // generation, a space, and the kind at column 17. "0000000015 00000 n" is thus an
            // object in use at offset 15, while an entry of kind "f" is free and is only counted.
            const qsizetype offset = lines[line].left(10).toLongLong();
            if (lines[line].mid(17, 1) == "n") {
                if (!pdf.mid(offset).startsWith(QByteArray::number(number) + " 0 obj")) {
                    summary.Problem = QStringLiteral("object %1 is not at %2").arg(number).arg(offset);
                    return summary;
                }
                // Newer sections are visited first, so an offset already stored is the current
                // one. Overwriting it here would bring back the object's state before an update.
                if (!objects.contains(number))
                    objects[number] = offset;
            }
            ++number;
        }
        // The trailer's dictionary is expected on the single line after the keyword, and /Prev is
        // searched for only there.
        const QByteArray trailer = lines.value(line + 1);
        const qsizetype previous = trailer.indexOf("/Prev ");
        section = previous < 0 ? 0 : trailer.mid(previous + 6).split(' ').value(0).toLongLong();
    }
    // Object 2 is taken as the page tree, with its /Count within the first 4096 bytes. A writer
    // that numbers its objects differently needs a change here.
    const QByteArray pages = pdf.mid(objects.value(2), 4096);
    const qsizetype count = pages.indexOf("/Count ");
    summary.PageCount = pages.mid(count + 7).split(' ').value(0).toInt();
    // Only the newest version of an object is looked at. The subtype must appear in the object's
    // first 200 bytes; the stored text ends before the stream keyword, so compressed data cannot
    // match a search for a filter name.
    for (const qsizetype offset : objects)
        if (pdf.mid(offset, 200).contains("/Subtype /Image"))
            summary.Images.append(pdf.mid(offset, pdf.indexOf("stream", offset) - offset));
    return summary;
}

// The zeros remain when the file cannot be opened. The tables expect no zero in these fields, so
// such a failure shows up as a mismatch.
struct CTiffTags
{
    uint16_t Compression = 0;
    uint16_t BitsPerSample = 0;
    uint16_t Samples = 0;
};

CTiffTags TagsOfFirstPage(const QString& path)
{
    CTiffTags tags;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return tags;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &tags.Compression);
    // TIFF files may leave out tags that have their default value. The defaulted call then
    // supplies 1 for the bits or the samples, as for a black and white page.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &tags.BitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &tags.Samples);
    TIFFClose(tiff);
    return tags;
}
} // namespace

class ImageFilesTest : public ImageServicesTest
{
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        // A fatal assertion in the base class only leaves the base SetUp. Without this check the
        // next line could use services that were never created.
        if (HasFatalFailure())
            return;
        formats = services->GetExtensionsManager();
    }

    CPtr<IImageFileFormat> Format(TFileFormat code) { return formats->GetFileFormatByCode(code); }

    // Writes the images as the pages of one file.
    void Write(TFileFormat code, const QString& path, const QList<CPtr<IImage>>& pages, int32_t mode = 0,
               int32_t quality = 75)
    {
        // The parameters are complete before the first page is written and are shared by the pages
        // of the file. The writer is local, so it is let go before the caller opens the path.
        CPtr<IImageSaveParams> params = Format(code)->CreateSaveParams();
        params->SetMode(mode);
        params->SetQuality(quality);
        CPtr<IPageWriter> writer = Format(code)->CreatePageWriter(path);
        for (const CPtr<IImage>& page : pages)
            writer->Write(*page, *params);
    }

    CPtr<IImage> ReadPage(const QString& path, int32_t page = 0)
    {
        // The document is a temporary that is gone when this returns, so the page must stay usable
        // without it. A call opens the file afresh and sees its present content.
        return services->OpenImageFile(path, 0)->GetPage(page);
    }

    CPtr<IExtensionsManager> formats;
};

TEST_F(ImageFilesTest, EveryWritableFormatKeepsPixelsAndResolutionOfEachColourKind)
{
    // The source and read kinds differ in one row: JPEG has no 1-bit samples, so a black and white
    // page comes back gray. JPEG 2000 appears in colour at quality 100, where the pixels must be
    // exact, and at 60, where a loss is allowed.
    const struct
    {
        TFileFormat format;
        int32_t mode;
        TColorType source;
        TColorType read;
        int32_t quality;
        double allowedMeanDifference; // 0: the pixels come back exactly
    } cases[] = {
        {FF_Bmp, 1, CT_BlackWhite, CT_BlackWhite, 75, 0},
        {FF_Bmp, 3, CT_Gray, CT_Gray, 75, 0},
        {FF_Bmp, 6, CT_Color, CT_Color, 75, 0},
        {FF_Dcx, 1, CT_BlackWhite, CT_BlackWhite, 75, 0},
        {FF_Dcx, 4, CT_Gray, CT_Gray, 75, 0},
        {FF_Dcx, 5, CT_Color, CT_Color, 75, 0},
        {FF_Pcx, 1, CT_BlackWhite, CT_BlackWhite, 75, 0},
        {FF_Pcx, 4, CT_Gray, CT_Gray, 75, 0},
        {FF_Pcx, 5, CT_Color, CT_Color, 75, 0},
        {FF_Png, 5, CT_BlackWhite, CT_BlackWhite, 75, 0},
        {FF_Png, 8, CT_Gray, CT_Gray, 75, 0},
        {FF_Png, 12, CT_Color, CT_Color, 75, 0},
        {FF_Tiff, 4, CT_BlackWhite, CT_BlackWhite, 75, 0},
        {FF_Tiff, 12, CT_Gray, CT_Gray, 75, 0},
        {FF_Tiff, 17, CT_Color, CT_Color, 75, 0},
        {FF_Tiff, 16, CT_Color, CT_Color, 90, 6},
        {FF_Jpeg, 1, CT_Gray, CT_Gray, 90, 4},
        {FF_Jpeg, 2, CT_Color, CT_Color, 90, 6},
        {FF_Jpeg, 0, CT_BlackWhite, CT_Gray, 90, 12},
        {FF_Jpeg2k, 1, CT_Gray, CT_Gray, 100, 0},
        {FF_Jpeg2k, 2, CT_Color, CT_Color, 100, 0},
        {FF_Jpeg2k, 2, CT_Color, CT_Color, 60, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " mode " << c.mode << " quality " << c.quality);
        const QString path = Path(QStringLiteral("page"));
        // A width of 61 is no multiple of 8, so black and white rows end inside a byte and padding
        // mistakes become visible. Unequal sides and resolutions reveal swapped axes.
        const CPtr<IImage> source = MakeImage(c.source, 61, 47, 200, 300);
        Write(c.format, path, {source}, c.mode, c.quality);

        CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
        ASSERT_EQ(document->GetPageCount(), 1);
        EXPECT_EQ(document->GetPageInfo(0), (CImageInfo{61, 47, 200, 300}));
        CPtr<IImage> read = document->GetPage(0);
        EXPECT_EQ(read->GetColorType(), c.read);
        EXPECT_EQ(read->GetImageInfo(), (CImageInfo{61, 47, 200, 300}));
        // The source is brought to the colour kind that the file returns, so the black and white
        // page saved as JPEG is compared as gray with gray.
        CPixPtr expected = ToColorType(source->GetPix(), c.read);
        if (c.allowedMeanDifference == 0) {
            EXPECT_EQ(MaxDifference(expected.get(), read->GetPix()), 0);
        } else {
            EXPECT_LT(MeanDifference(expected.get(), read->GetPix()), c.allowedMeanDifference);
        }
    }
}

TEST_F(ImageFilesTest, TiffCodesChooseCompressionAndColourKind)
{
    const struct
    {
        int32_t code;
        uint16_t compression;
        uint16_t bitsPerSample;
        uint16_t samples;
    } cases[] = {
        {1, COMPRESSION_NONE, 1, 1},
        {4, COMPRESSION_CCITTFAX4, 1, 1},
        {5, COMPRESSION_LZW, 1, 1},
        {6, COMPRESSION_ADOBE_DEFLATE, 1, 1},
        {7, COMPRESSION_PACKBITS, 1, 1},
        {8, COMPRESSION_NONE, 8, 1},
        {9, COMPRESSION_LZW, 8, 1},
        {10, COMPRESSION_JPEG, 8, 1},
        {12, COMPRESSION_ADOBE_DEFLATE, 8, 1},
        {13, COMPRESSION_PACKBITS, 8, 1},
        {14, COMPRESSION_NONE, 8, 3},
        {15, COMPRESSION_LZW, 8, 3},
        {16, COMPRESSION_JPEG, 8, 3},
        {17, COMPRESSION_ADOBE_DEFLATE, 8, 3},
        {18, COMPRESSION_PACKBITS, 8, 3},
    };
    const QString path = Path(QStringLiteral("coded.tif"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CPtr<IImageSaveParams> params = Format(FF_Tiff)->CreateSaveParams();
        // The compression code is set through the interface that only TIFF parameters offer; the
        // other tests pass their codes through SetMode.
        CPtr<ITiffImageSaveParams> tiffParams(dynamic_cast<ITiffImageSaveParams*>(params.Get()));
        ASSERT_TRUE(tiffParams);
        tiffParams->SetCompression(c.code);
        // The source is always colour: the code decides what the file holds.
        Format(FF_Tiff)->CreatePageWriter(path)->Write(*MakeImage(CT_Color, 40, 30), *params);
        const CTiffTags tags = TagsOfFirstPage(path);
        EXPECT_EQ(tags.Compression, c.compression);
        EXPECT_EQ(tags.BitsPerSample, c.bitsPerSample);
        EXPECT_EQ(tags.Samples, c.samples);
        // The expected kind follows from the same two tags. Code 10 has 8 bits and 1 sample and so
        // reads as gray; code 16 has 8 bits and 3 samples and reads as colour.
        EXPECT_EQ(ReadPage(path)->GetColorType(), c.bitsPerSample == 1 ? CT_BlackWhite
                                                  : c.samples == 1     ? CT_Gray
                                                                       : CT_Color);
    }
    CPtr<IImageSaveParams> params = Format(FF_Tiff)->CreateSaveParams();
    // The values 2, 3 and 11 are gaps in the table above, and 19 and -1 lie just outside it. An
    // unknown code must be refused when it is set, before a writer sees it.
    for (int32_t unknown : {2, 3, 11, 19, -1})
        EXPECT_THROW(params->SetMode(unknown), CInternalError) << unknown;
}

TEST_F(ImageFilesTest, PdfCodesChooseFilterAndColourSpace)
{
    // The source is always a colour image, so a gray colour space shows that the code, not the
    // picture, chose the conversion. Codes 3 and 5, and likewise 4 and 6, expect the same pair, so
    // this table cannot tell them apart.
    const struct
    {
        int32_t code;
        const char* filter;
        const char* colorSpace;
    } cases[] = {
        {1, "/DCTDecode", "/DeviceRGB"},    {2, "/DCTDecode", "/DeviceGray"},  {3, "/FlateDecode", "/DeviceRGB"},
        {4, "/FlateDecode", "/DeviceGray"}, {5, "/FlateDecode", "/DeviceRGB"}, {6, "/FlateDecode", "/DeviceGray"},
        {7, "/JPXDecode", "/DeviceRGB"},    {8, "/JPXDecode", "/DeviceGray"},  {9, "/CCITTFaxDecode", "/DeviceGray"},
    };
    const QString path = Path(QStringLiteral("coded.pdf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Unequal resolutions turn 60 by 30 pixels into a square page. With the axes of the
        // resolution swapped the page would measure 43.2 by 10.8 points instead.
        Write(FF_Pdf, path, {MakeImage(CT_Color, 60, 30, 200, 100)}, c.code);
        const CPdfSummary pdf = InspectPdf(ReadAll(path));
        ASSERT_TRUE(pdf.Problem.isEmpty()) << qPrintable(pdf.Problem);
        EXPECT_EQ(pdf.PageCount, 1);
        ASSERT_EQ(pdf.Images.size(), 1);
        EXPECT_TRUE(pdf.Images[0].contains(c.filter)) << pdf.Images[0].constData();
        EXPECT_TRUE(pdf.Images[0].contains(c.colorSpace)) << pdf.Images[0].constData();
        // 60 by 30 pixels at 200 by 100 dots per inch: 21.6 by 21.6 points.
        EXPECT_TRUE(ReadAll(path).contains("/MediaBox [ 0 0 21.60 21.60 ]"));
    }
}

TEST_F(ImageFilesTest, MultipageFilesAreCompleteAfterEveryPage)
{
    // The pages differ in colour kind, size and resolution, so a value carried over from the page
    // before is noticed. The last one has resolution 0, which must come back as it was.
    const QList<CPtr<IImage>> pages = {MakeImage(CT_BlackWhite, 50, 70, 300, 300), MakeImage(CT_Gray, 40, 20, 150, 150),
                                       MakeImage(CT_Color, 33, 44, 0, 0)};
    for (const TFileFormat format : {FF_Tiff, FF_Dcx, FF_Pdf}) {
        SCOPED_TRACE(format);
        const QString path = Path(QStringLiteral("document"));
        CPtr<IImageSaveParams> params = Format(format)->CreateSaveParams();
        CPtr<IPageWriter> writer = Format(format)->CreatePageWriter(path);
        for (int written = 0; written < pages.size(); ++written) {
            // Write returns the number of pages in the file so far, the new one included.
            EXPECT_EQ(writer->Write(*pages[written], *params), written + 1);
            if (format == FF_Pdf) {
                // The file is inspected after each page while the writer is still open, so its
                // cross-references must already be whole at that point and not only after the
                // release.
                const CPdfSummary pdf = InspectPdf(ReadAll(path));
                EXPECT_TRUE(pdf.Problem.isEmpty()) << qPrintable(pdf.Problem);
                EXPECT_EQ(pdf.PageCount, written + 1);
                continue;
            }
            // Read while the writer still holds the file.
            EXPECT_EQ(services->GetFileKind(path), written == 0 ? FK_SingleImage : FK_MultiPage);
            CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
            ASSERT_EQ(document->GetPageCount(), written + 1);
            // Earlier pages are compared again in each round, because adding a page must not
            // disturb the ones before it.
            for (int i = 0; i <= written; ++i) {
                const CImageInfo expected = pages[i]->GetImageInfo();
                EXPECT_EQ(document->GetPageInfo(i), expected) << i;
                EXPECT_EQ(MaxDifference(document->GetPage(i)->GetPix(), pages[i]->GetPix()), 0) << i;
            }
            // The flag limits the document to one page however many the file holds.
            EXPECT_EQ(services->OpenImageFile(path, OF_SingleImage)->GetPageCount(), 1);
        }
        writer.Release();
        if (format != FF_Pdf) {
            // Pages count from 0, so index 3 is the first one beyond the three written.
            EXPECT_THROW(services->OpenImageFile(path, 0)->GetPage(3), CFileException);
        }
    }
}

TEST_F(ImageFilesTest, OnePageFormatsRefuseASecondPageAndKeepTheFirst)
{
    for (const TFileFormat format : {FF_Bmp, FF_Jpeg, FF_Jpeg2k, FF_Pcx, FF_Png}) {
        SCOPED_TRACE(format);
        const QString path = Path(QStringLiteral("single"));
        CPtr<IImageSaveParams> params = Format(format)->CreateSaveParams();
        CPtr<IPageWriter> writer = Format(format)->CreatePageWriter(path);
        // The two pages differ in width, 20 against 30, so the width read at the end tells which
        // one the file kept.
        writer->Write(*MakeImage(CT_Gray, 20, 10), *params);
        // A second page is a wrong use of the format and not a failure of the disk, hence a check
        // exception here and file exceptions in the next test.
        EXPECT_THROW(writer->Write(*MakeImage(CT_Gray, 30, 10), *params), CCheckException);
        writer.Release();
        EXPECT_EQ(ReadPage(path)->GetImageInfo().Width, 20);
    }
}

TEST_F(ImageFilesTest, FailedWritesRaiseFileErrors)
{
    const CPtr<IImage> image = MakeImage(CT_Color, 64, 64);
    for (int i = 0; i < formats->GetFileFormatCount(); ++i) {
        CPtr<IImageFileFormat> format = formats->GetFileFormat(i);
        // GIF and PNM can only be read, so they have no writer to try.
        if (!format->CanWrite())
            continue;
        SCOPED_TRACE(qPrintable(format->GetName()));
        CPtr<IImageSaveParams> params = format->CreateSaveParams();
        // A missing folder is reported when the writer is created, before there is any page to
        // write.
        EXPECT_THROW(format->CreatePageWriter(Path(QStringLiteral("missing/folder/page"))), CFileException);
        try {
            // On Linux this device can be opened but answers writes with "no space left". The
            // error may surface only when buffered data is flushed, so a writer that ignores the
            // result of its last flush would pass for successful.
            format->CreatePageWriter(QStringLiteral("/dev/full"))->Write(*image, *params);
            ADD_FAILURE() << "a write to a full disk looked like success";
        } catch (const CFileException& error) {
            // The system's error code has to survive the cleanup between the failed write and the
            // exception.
            EXPECT_EQ(error.ErrorCode(), ENOSPC);
        }
    }
}

namespace
{
// A bare JPEG 2000 code stream, without the JP2 boxes around it.
QByteArray Jpeg2kCodeStream(Pix* pix)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    pixWriteStreamJp2k(stream, pix, 0, 3, L_J2K_CODEC, 0, 0);
    // The buffer and its size are valid only after the stream is flushed or closed, so closing
    // comes before the copy. The memory belongs to the caller and is freed once QByteArray has
    // copied it.
    std::fclose(stream);
    QByteArray bytes(data, qsizetype(size));
    std::free(data);
    return bytes;
}
} // namespace

TEST_F(ImageFilesTest, KindAndFormatComeFromTheContentNotTheName)
{
    CPixPtr gray = MakePix(CT_Gray, 30, 20);
    // The extensions of the images contradict their content on purpose. The last row is a bare PNG
    // signature: recognising the first bytes is not enough when no header follows.
    const struct
    {
        const char* name;
        QByteArray content;
        int32_t kind;
    } cases[] = {
        {"jpeg-inside.tif", Encode(gray.get(), IFF_JFIF_JPEG), FK_SingleImage},
        {"png-inside.txt", Encode(gray.get(), IFF_PNG), FK_SingleImage},
        {"gif-inside.bmp", Encode(gray.get(), IFF_GIF), FK_SingleImage},
        {"pnm-inside.jpg", Encode(gray.get(), IFF_PNM), FK_SingleImage},
        {"tiff-inside.png", Encode(gray.get(), IFF_TIFF_LZW), FK_SingleImage},
        {"jp2-inside.pcx", Encode(gray.get(), IFF_JP2), FK_SingleImage},
        {"codestream.j2k", Jpeg2kCodeStream(gray.get()), FK_SingleImage},
        {"text.png", QByteArray("not an image at all"), FK_NotImage},
        {"empty.tif", QByteArray(), FK_NotImage},
        {"short.png", QByteArray("\x89PNG\r\n\x1a\n", 8), FK_NotImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteAll(path, c.content));
        EXPECT_EQ(services->GetFileKind(path), c.kind);
        // The two calls must agree: what is reported as no image must also fail to open.
        if (c.kind == FK_NotImage) {
            EXPECT_THROW(services->OpenImageFile(path, 0), CFileException);
            continue;
        }
        CPtr<IImage> image = ReadPage(path);
        EXPECT_EQ(image->GetImageInfo().Width, 30);
        EXPECT_EQ(image->GetColorType(), CT_Gray);
    }
    // A missing file is answered with a kind, not with an exception.
    EXPECT_EQ(services->GetFileKind(Path(QStringLiteral("no-such-file"))), FK_NotImage);
    Write(FF_Pdf, Path(QStringLiteral("document.pdf")), {MakeImage(CT_Gray, 10, 10)});
    // PDF is written but not read, so even a valid file of this program counts as no image.
    EXPECT_EQ(services->GetFileKind(Path(QStringLiteral("document.pdf"))), FK_NotImage);
    Write(FF_Dcx, Path(QStringLiteral("two.dcx")), {MakeImage(CT_Gray, 10, 10), MakeImage(CT_Gray, 10, 10)});
    EXPECT_EQ(services->GetFileKind(Path(QStringLiteral("two.dcx"))), FK_MultiPage);
}

TEST_F(ImageFilesTest, ReadsWhatOtherProgramsWrite)
{
    CPixPtr black = MakePix(CT_BlackWhite, 45, 31);
    CPixPtr gray = MakePix(CT_Gray, 45, 31);
    CPixPtr color = MakePix(CT_Color, 45, 31);
    CPixPtr palette(pixConvertRGBToColormap(color.get(), 1));
    CPixPtr grayPalette(pixConvertGrayToColormap(gray.get()));
    CPixPtr invertedBlack(pixCopy(nullptr, black.get()));
    {
        // Black and white with 0 for black, as many scanners write it.
        PIXCMAP* colormap = pixcmapCreate(1);
        pixcmapAddColor(colormap, 0, 0, 0);
        pixcmapAddColor(colormap, 255, 255, 255);
        // Bits and palette are swapped together: the inverted bits with entry 0 black show the
        // same picture as the original, in which 1 is black without a palette.
        pixInvert(invertedBlack.get(), invertedBlack.get());
        // The image takes ownership of the colour map, so it is not destroyed here.
        pixSetColormap(invertedBlack.get(), colormap);
    }
    const struct
    {
        const char* what;
        Pix* pix;
        int format;
        TColorType read;
    } cases[] = {
        {"tiff g3", black.get(), IFF_TIFF_G3, CT_BlackWhite},
        {"tiff g4", black.get(), IFF_TIFF_G4, CT_BlackWhite},
        {"tiff rle", black.get(), IFF_TIFF_RLE, CT_BlackWhite},
        {"tiff packbits", gray.get(), IFF_TIFF_PACKBITS, CT_Gray},
        {"tiff zip colour", color.get(), IFF_TIFF_ZIP, CT_Color},
        {"tiff palette", palette.get(), IFF_TIFF_LZW, CT_Color},
        {"tiff gray palette", grayPalette.get(), IFF_TIFF, CT_Gray},
        {"tiff black is zero", invertedBlack.get(), IFF_TIFF_G4, CT_BlackWhite},
        {"png palette", palette.get(), IFF_PNG, CT_Color},
        {"png black is zero", invertedBlack.get(), IFF_PNG, CT_BlackWhite},
        {"bmp palette", palette.get(), IFF_BMP, CT_Color},
        {"gif gray", gray.get(), IFF_GIF, CT_Gray},
        {"gif palette", palette.get(), IFF_GIF, CT_Color},
        {"gif black and white", black.get(), IFF_GIF, CT_BlackWhite},
        {"pnm bitmap", black.get(), IFF_PNM, CT_BlackWhite},
        {"pnm gray", gray.get(), IFF_PNM, CT_Gray},
        {"pnm colour", color.get(), IFF_PNM, CT_Color},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("foreign"));
        ASSERT_TRUE(WriteAll(path, Encode(c.pix, c.format)));
        CPtr<IImage> image = ReadPage(path);
        EXPECT_EQ(image->GetColorType(), c.read);
        // The expected picture goes through the same normalisation as a page that was read. It
        // works on a copy because several rows share one source and the pointer owns what it is
        // given.
        CPixPtr expected = NormalisePix(CPixPtr(pixCopy(nullptr, c.pix)));
        EXPECT_EQ(MaxDifference(image->GetPix(), expected.get()), 0);
    }
}

TEST_F(ImageFilesTest, HandMadeFilesOfOtherProgramsAreDecoded)
{
    // A 4 by 2 picture in 16 colours (4 bit planes) and the same in 256 colours with a palette at the end.
    QByteArray planar(128, '\0');
    // Bytes 8 and 10 hold the last column and the last row, not the size: 3 and 1 make a picture
    // of 4 by 2.
    planar[0] = 0x0a, planar[1] = 5, planar[2] = 1, planar[3] = 1;
    planar[8] = 3, planar[10] = 1, planar[65] = 4, planar[66] = 2;
    const uint8_t egaPalette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int i = 0; i < 12; ++i)
        planar[16 + i] = char(egaPalette[i]);
    // Colour indexes 0 1 2 3 / 3 2 1 0: plane 0 holds bit 0, plane 1 bit 1, each line padded to 2 bytes;
    // the byte 0xc0 must be run-coded.
    const uint8_t planes[] = {0x50, 0, 0x30, 0, 0, 0, 0, 0, 0xa0, 0, 0xc1, 0xc0, 0, 0, 0, 0, 0};
    // In the first row 0x50 gives the bits 0 1 0 1 and 0x30 gives 0 0 1 1, which combine to the
    // indexes 0 1 2 3. In the second row plane 1 is 1 1 0 0, the byte 0xc0; its two high bits
    // would read as a run mark, so it is stored as a run of one, 0xc1 0xc0.
    planar.append(reinterpret_cast<const char*>(planes), sizeof planes);

    QByteArray indexed(128, '\0');
    indexed[0] = 0x0a, indexed[1] = 5, indexed[2] = 1, indexed[3] = 8;
    indexed[8] = 3, indexed[10] = 1, indexed[65] = 1, indexed[66] = 4;
    // A run of four 3s, then 0 1 2 and 0xc0 (which must be run-coded).
    indexed.append(QByteArray("\xc4\x03\x00\x01\x02\xc1\xc0", 7));
    // The value 12 announces the 256 colours that make up the last 768 bytes of the file.
    indexed.append(char(12));
    for (int i = 0; i < 256; ++i) {
        const uint8_t rgb[] = {uint8_t(i == 1 ? 255 : 0), uint8_t(i == 2 ? 255 : 0),
                               uint8_t(i == 3 || i == 0xc0 ? 255 : 0)};
        indexed.append(reinterpret_cast<const char*>(rgb), 3);
    }

    const struct
    {
        const char* what;
        QByteArray content;
        l_uint32 top[4];
    } cases[] = {
        {"planar", planar, {0x000000ff, 0xff0000ff, 0x00ff00ff, 0x0000ffff}},
        {"palette", indexed, {0x0000ffff, 0x0000ffff, 0x0000ffff, 0x0000ffff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("picture.pcx"));
        ASSERT_TRUE(WriteAll(path, c.content));
        CPtr<IImage> image = ReadPage(path);
        ASSERT_EQ(image->GetColorType(), CT_Color);
        // The low byte is set on both sides before comparing, so only red, green and blue count.
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(*image, x, 0) | 0xff, c.top[x] | 0xff) << x;
    }
    // The file still holds the last case, the one with the palette. Its second row is 0 1 2 0xc0,
    // and entry 0xc0 is blue; in the planar picture this pixel would be black.
    EXPECT_EQ(PixelAt(*ReadPage(Path(QStringLiteral("picture.pcx"))), 3, 1) | 0xff, 0x0000ffffu);

    // A Windows black and white bitmap: palette entry 0 black, 1 white; rows from the bottom; 300 by 200 dpi.
    QByteArray bmp(62, '\0');
    auto put32 = [&](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((value >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B', bmp[1] = 'M', bmp[26] = 1, bmp[28] = 1;
    // The headers take 14 and 40 bytes and the two palette entries 8, so the pixels start at 62
    // and the file ends at 70. Resolution is stored in pixels per metre: 11811 times 0.0254 is
    // about 300 dots per inch, and 7874 gives 200.
    put32(2, 70), put32(10, 62), put32(14, 40), put32(18, 8), put32(22, 2), put32(38, 11811), put32(42, 7874);
    bmp[58] = bmp[59] = bmp[60] = char(255);
    bmp.append(QByteArray("\xff\0\0\0\x80\0\0\0", 8));
    ASSERT_TRUE(WriteAll(Path(QStringLiteral("scan.bmp")), bmp));
    CPtr<IImage> image = ReadPage(Path(QStringLiteral("scan.bmp")));
    ASSERT_EQ(image->GetColorType(), CT_BlackWhite);
    EXPECT_EQ(image->GetImageInfo(), (CImageInfo{8, 2, 300, 200}));
    // The second stored row, 0x80, is the top one. Only its first bit selects entry 1, white, and
    // since pages use 1 for black the values read are the inverse of the file's bits.
    EXPECT_EQ(PixelAt(*image, 0, 0), 0u); // white
    EXPECT_EQ(PixelAt(*image, 1, 0), 1u); // black
    EXPECT_EQ(PixelAt(*image, 1, 1), 0u);
}

TEST_F(ImageFilesTest, PageInformationNeedsNoDecoding)
{
    QByteArray png = Encode(MakePix(CT_Gray, 64, 48, 150, 150).get(), IFF_PNG);
    // The first half keeps the header with size and resolution but not the whole pixel data, so
    // asking for the kind and the page information must work while decoding the page fails.
    png.chop(png.size() / 2);
    const QString path = Path(QStringLiteral("cut.png"));
    ASSERT_TRUE(WriteAll(path, png));
    EXPECT_EQ(services->GetFileKind(path), FK_SingleImage);
    CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
    EXPECT_EQ(document->GetPageInfo(0), (CImageInfo{64, 48, 150, 150}));
    EXPECT_THROW(document->GetPage(0), CFileException);
}

TEST_F(ImageFilesTest, FormatListNamesWhatIsReadAndWritten)
{
    QList<int32_t> readable;
    QList<int32_t> writable;
    for (int i = 0; i < formats->GetFileFormatCount(); ++i) {
        CPtr<IImageFileFormat> format = formats->GetFileFormat(i);
        EXPECT_FALSE(format->GetExtensions().isEmpty());
        if (format->CanRead())
            readable.append(format->GetCode());
        if (format->CanWrite())
            writable.append(format->GetCode());
    }
    // The lists are compared in order, so the order in which the formats are registered is part of
    // what is expected here.
    EXPECT_EQ(readable, (QList<int32_t>{FF_Bmp, FF_Dcx, FF_Gif, FF_Pnm, FF_Jpeg, FF_Jpeg2k, FF_Pcx, FF_Png, FF_Tiff}));
    EXPECT_EQ(writable, (QList<int32_t>{FF_Bmp, FF_Dcx, FF_Jpeg, FF_Jpeg2k, FF_Pcx, FF_Pdf, FF_Png, FF_Tiff}));
    EXPECT_TRUE(dynamic_cast<ITiffImageFileFormat*>(Format(FF_Tiff).Get()));
    EXPECT_TRUE(dynamic_cast<IPngImageFileFormat*>(Format(FF_Png).Get()));
    EXPECT_TRUE(dynamic_cast<IPdfImageFileFormat*>(Format(FF_Pdf).Get()));
    EXPECT_TRUE(dynamic_cast<IDcxImageFileFormat*>(Format(FF_Dcx).Get()));
    // Callers find out by this cast whether a format has TIFF options, so the parameters of other
    // formats must not answer to it.
    EXPECT_FALSE(dynamic_cast<ITiffImageSaveParams*>(Format(FF_Png)->CreateSaveParams().Get()));
    EXPECT_EQ(Format(FF_Jpeg2k)->GetExtensions().value(0), QStringLiteral("jp2"));
    EXPECT_THROW(formats->GetFileFormatByCode(11), CCheckException);
}

TEST_F(ImageFilesTest, ArchivedImageComesBackOrIsReportedDamaged)
{
    const CPtr<IImage> image = MakeImage(CT_Color, 21, 13, 96, 72);
    CMemoryFile file;
    {
        CArchive out(file, CArchive::Store);
        services->WriteImage(out, *image);
        // The archive is closed before the bytes are taken, so that nothing it still buffers is
        // missing from them.
        out.Close();
    }
    const QByteArray archive = file.GetData();
    CMemoryFile in(archive, QStringLiteral("thumbnail"));
    CArchive loading(in, CArchive::Load);
    CPtr<IImage> read = services->ReadImage(loading);
    // Reading must use up exactly what was written; otherwise data stored after an image in the
    // same archive would be read from the wrong place.
    EXPECT_TRUE(loading.IsAtEnd());
    EXPECT_EQ(read->GetImageInfo(), image->GetImageInfo());
    EXPECT_EQ(MaxDifference(read->GetPix(), image->GetPix()), 0);

    QByteArray wrongTag = archive;
    wrongTag[0] = 'X';
    QByteArray damagedPixels = archive;
    // Inverting a byte changes it whatever its value. The archive's structure stays readable, so
    // the damage must be reported with the image's own message and not as a bad archive.
    damagedPixels[30] = char(~damagedPixels[30]);
    const struct
    {
        const char* what;
        QByteArray content;
        const char* messageId;
    } cases[] = {
        {"cut short", archive.left(archive.size() - 9), "ERR_BAD_ARCHIVE"},
        {"empty", QByteArray(), "ERR_BAD_ARCHIVE"},
        {"another archive", wrongTag, "ERR_BAD_ARCHIVE"},
        {"damaged pixels", damagedPixels, "ERR_IMAGE_ARCHIVE_DAMAGED"},
    };
    for (const auto& c : cases) {
        CMemoryFile damaged(c.content, QStringLiteral("thumbnail"));
        CArchive stream(damaged, CArchive::Load);
        try {
            services->ReadImage(stream);
            ADD_FAILURE() << c.what << ": damaged archive read";
        } catch (const CCheckException& error) {
            EXPECT_EQ(error.MessageId(), QLatin1String(c.messageId)) << c.what;
        }
    }
}

TEST_F(ImageFilesTest, EveryClassIsMadeByItsName)
{
    EXPECT_TRUE(CreateObject<IImageServices>(QStringLiteral("Image.ImageServices")));
    EXPECT_TRUE(CreateObject<IImageTransformationServices>(QStringLiteral("Image.ImageTransformationServices")));
    EXPECT_TRUE(CreateObject<IImageModification>(QStringLiteral("Image.ImageModification")));
    EXPECT_TRUE(CreateObject<IRegion>(QStringLiteral("Image.Region")));
    EXPECT_TRUE(CreateObject<ICreateDocumentMode>(QStringLiteral("Image.CreateDocumentMode")));
    CPtr<IExtensionsManager> manager = CreateObject<IExtensionsManager>(QStringLiteral("Image.ExtensionsManager"));
    ASSERT_TRUE(manager);
    manager->LoadExtensions();
    // Loading a second time must not register the formats twice: the count stays at 10, the nine
    // readable formats and PDF.
    manager->LoadExtensions();
    EXPECT_EQ(manager->GetFileFormatCount(), 10);
}
