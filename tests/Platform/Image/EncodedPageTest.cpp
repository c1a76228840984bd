/*
 * Checks the path on which a page's compressed data goes from one file to another without being
 * decoded. ReadEncodedPage hands out a CEncodedPage with the strips as stored, or nothing; the
 * first test tries it on files from Leptonica, libtiff and the project's own writer, the last on
 * directories laid out by hand. G4 pages taken over go back into a TIFF through WriteG4Page, and
 * the decoded pixels must agree with the source. The middle test hands pages to the writers'
 * WriteEncoded, where a PDF must contain the raw bytes and a writer that refuses must still accept
 * a decoded page.
 */
#include "ImageTestSupport.h"

#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/PageWriters.h"
#include "Platform/Image/TiffCodec.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Support/TempHomeTest.h"

#include <tiffio.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace Image;
using namespace ImageTest;

namespace
{
// A G4 page written by libtiff itself, with the photometric interpretation, bit order and orientation given;
// the mode chooses the byte order ("wb": most significant first) or BigTIFF ("w8"), and rowsPerStrip
// (0: the page's height) the strips.
void WriteG4WithLibtiff(const QString& path, Pix* pix, uint16_t photometric, uint16_t fillOrder,
                        uint16_t orientation = ORIENTATION_TOPLEFT, const char* mode = "w", uint32_t rowsPerStrip = 0)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), mode);
    ASSERT_TRUE(tiff);
    const uint32_t width = uint32_t(pixGetWidth(pix));
    const uint32_t height = uint32_t(pixGetHeight(pix));
    // These values pass through variable arguments, so each must have the type libtiff expects for
    // its tag. No resolution is set, which is why the cases built here expect 0.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    // A 90-row page with 40 rows a strip gives strips of 40, 40 and 10 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip > 0 ? rowsPerStrip : height);
    std::vector<uint8_t> row((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // A set bit means a black pixel whatever the photometric tag says, so under MINISBLACK the
        // file shows the picture inverted. The pixel at x = 10 sets 0x20 in byte 1.
        for (uint32_t x = 0; x < width; ++x) {
            l_uint32 value = 0;
            pixGetPixel(pix, l_int32(x), l_int32(y), &value);
            if (value)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        // Compressed rows have to go in from top to bottom, as the encoder codes each one against
        // the row before.
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

// A JPEG file of the picture; with an orientation, its EXIF data says how to turn it; cut: the end is
// missing.
void WriteJpeg(const QString& path, Pix* pix, int orientation, bool cut)
{
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMemJpeg(&data, &size, pix, 80, 0), 0);
    QByteArray jpeg(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    if (orientation != 1) {
        // APP1 "Exif": a little-endian TIFF structure with one entry, Orientation (274), a SHORT.
        QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
        // The orientation is the low byte of the value. The seven zeros fill up the four-byte
        // value field and give a next-directory offset of 0, which brings the block to 32 bytes.
        exif += char(orientation);
        exif += QByteArray(7, '\0');
        // The segment length counts its own two bytes but not the marker: 32 + 2 = 34. The segment
        // goes in at 2, right after the start-of-image marker.
        const int length = int(exif.size()) + 2;
        jpeg.insert(2, QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + exif);
    }
    // The last two bytes are the end-of-image marker; the picture data before them stays complete.
    if (cut)
        jpeg.chop(2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
}
} // namespace

using EncodedPageTest = ImageServicesTest;

// Only data that a writer can take as it stands is handed out; everything else is left to decoding.
TEST_F(EncodedPageTest, OnlyPagesStoredAsWritersWriteThemAreTakenOver)
{
    const CPixPtr text = MakePix(CT_BlackWhite, 120, 90, 200, 200);
    const CPixPtr wide = MakePix(CT_BlackWhite, 3000, 800);
    const CPixPtr gray = MakePix(CT_Gray, 64, 48, 150, 150);
    const CPixPtr colour = MakePix(CT_Color, 64, 48, 96, 96);
    const struct
    {
        const char* name;
        std::function<void(const QString&)> write;
        int32_t page;
        std::optional<TCompression> compression; // none: not taken over
        // From here on the values are compared just for pages taken over; the other cases leave
        // them empty. In strips, -1 stands for two or more.
        TColorType colorType;
        int width, height, resolution, strips;
    } cases[] = {
        {"G4 by Leptonica",
         [&](const QString& path) { pixWriteTiff(QFile::encodeName(path).constData(), text.get(), IFF_TIFF_G4, "w"); },
         0, TCompression::G4, CT_BlackWhite, 120, 90, 200, 1},
        {"G4 in strips by our writer",
         [&](const QString& path) { CTiffWriter(path).WritePage(wide.get(), TCompression::G4, 75); }, 0,
         TCompression::G4, CT_BlackWhite, 3000, 800, 300, -1},
        {"second page of a TIFF",
         [&](const QString& path) {
             // Mode w starts the file with the ZIP page and mode a appends the G4 page, which so
             // becomes page 1.
             pixWriteTiff(QFile::encodeName(path).constData(), gray.get(), IFF_TIFF_ZIP, "w");
             pixWriteTiff(QFile::encodeName(path).constData(), text.get(), IFF_TIFF_G4, "a");
         },
         1, TCompression::G4, CT_BlackWhite, 120, 90, 200, 1},
        {"first page of that TIFF, ZIP",
         [&](const QString& path) {
             // The same file as in the case before, now asked for page 0: the decision falls for
             // each page and not for the whole file.
             pixWriteTiff(QFile::encodeName(path).constData(), gray.get(), IFF_TIFF_ZIP, "w");
             pixWriteTiff(QFile::encodeName(path).constData(), text.get(), IFF_TIFF_G4, "a");
         },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"black and white in LZW",
         [&](const QString& path) { pixWriteTiff(QFile::encodeName(path).constData(), text.get(), IFF_TIFF_LZW, "w"); },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"G4 with white as 1",
         [&](const QString& path) { WriteG4WithLibtiff(path, text.get(), PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB); },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"G4 with the bits reversed",
         [&](const QString& path) { WriteG4WithLibtiff(path, text.get(), PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB); },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"G4 as libtiff writes it plainly",
         [&](const QString& path) { WriteG4WithLibtiff(path, text.get(), PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB); },
         0, TCompression::G4, CT_BlackWhite, 120, 90, 0, 1},
        {"G4 in uneven strips, most significant byte first",
         [&](const QString& path) {
             WriteG4WithLibtiff(path, text.get(), PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, ORIENTATION_TOPLEFT, "wb",
                                40);
         },
         0, TCompression::G4, CT_BlackWhite, 120, 90, 0, 3},
        {"G4 in strips of a BigTIFF",
         [&](const QString& path) {
             // BigTIFF has 64-bit offsets and directory entries of 20 bytes instead of 12, so the
             // directory has to be read in another layout than in the cases before.
             WriteG4WithLibtiff(path, text.get(), PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, ORIENTATION_TOPLEFT, "w8",
                                40);
         },
         0, TCompression::G4, CT_BlackWhite, 120, 90, 0, 3},
        {"G4 upside down",
         [&](const QString& path) {
             // The data would have to be turned by 180 degrees to stand upright, which cannot be
             // done without decoding it.
             WriteG4WithLibtiff(path, text.get(), PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, ORIENTATION_BOTRIGHT);
         },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"JPEG to be turned",
         [&](const QString& path) { WriteJpeg(path, colour.get(), 6, false); },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"JPEG that says it is upright", [&](const QString& path) { WriteJpeg(path, colour.get(), 1, false); }, 0,
         TCompression::Jpeg, CT_Color, 64, 48, 96, 1},
        {"JPEG cut short",
         [&](const QString& path) { WriteJpeg(path, colour.get(), 1, true); },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"gray JPEG",
         [&](const QString& path) { pixWriteJpeg(QFile::encodeName(path).constData(), gray.get(), 80, 0); }, 0,
         TCompression::Jpeg, CT_Gray, 64, 48, 150, 1},
        {"colour JPEG",
         [&](const QString& path) { pixWriteJpeg(QFile::encodeName(path).constData(), colour.get(), 80, 1); }, 0,
         TCompression::Jpeg, CT_Color, 64, 48, 96, 1},
        {"PNG",
         [&](const QString& path) { pixWritePng(QFile::encodeName(path).constData(), text.get(), 0); },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"damaged TIFF",
         [](const QString& path) {
             // The header points to a directory at 8, where the letters ga read as a count of
             // 24935 entries, far more than the 5 bytes left can hold.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("II*\0\x08\0\0\0garbage", 15));
         },
         0,
         std::nullopt,
         {},
         0,
         0,
         0,
         0},
        {"no file", [](const QString&) {}, 0, std::nullopt, {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case gives each its own file, so the one that writes nothing cannot
        // find a file left by another.
        const QString path = Path(QStringLiteral("page-%1").arg(&c - cases));
        c.write(path);
        const std::optional<CEncodedPage> page = ReadEncodedPage(path, c.page);
        ASSERT_EQ(page.has_value(), c.compression.has_value());
        if (!page)
            continue;
        EXPECT_EQ(page->Compression, *c.compression);
        EXPECT_EQ(page->ColorType, c.colorType);
        EXPECT_EQ(page->Width, c.width);
        EXPECT_EQ(page->Height, c.height);
        EXPECT_EQ(page->XResolution, c.resolution);
        EXPECT_EQ(page->YResolution, c.resolution);
        if (c.strips > 0) {
            EXPECT_EQ(page->Strips.size(), c.strips);
        } else {
            EXPECT_GE(page->Strips.size(), 2);
        }
        // Taken over by a TIFF page, G4 data shows the same pixels as the file it came from.
        if (page->Compression == TCompression::G4) {
            const QString copy = Path(QStringLiteral("copy.tif"));
            // The writer is a temporary that is destroyed with this statement, before the copy is
            // opened for comparison.
            CTiffWriter(copy).WriteG4Page(*page);
            EXPECT_EQ(MaxDifference(services->OpenImageFile(copy, 0)->GetPage(0)->GetPix(),
                                    services->OpenImageFile(path, 0)->GetPage(c.page)->GetPix()),
                      0);
        }
    }
}

// A writer takes compressed data only where the file would hold the page in just that compression and
// colour kind; otherwise it writes nothing and the page is decoded.
TEST_F(EncodedPageTest, WritersTakeDataOnlyInTheirOwnModeAndKeepItUnchanged)
{
    const QString g4Path = Path(QStringLiteral("text.tif"));
    pixWriteTiff(QFile::encodeName(g4Path).constData(), MakePix(CT_BlackWhite, 120, 90, 200, 200).get(), IFF_TIFF_G4,
                 "w");
    const QString stripsPath = Path(QStringLiteral("wide.tif"));
    // Gives a page of several strips, the form that the cases below let into TIFF but not into
    // PDF.
    CTiffWriter(stripsPath).WritePage(MakePix(CT_BlackWhite, 3000, 800).get(), TCompression::G4, 75);
    const QString colourPath = Path(QStringLiteral("colour.jpg"));
    pixWriteJpeg(QFile::encodeName(colourPath).constData(), MakePix(CT_Color, 64, 48).get(), 80, 1);
    const QString grayPath = Path(QStringLiteral("gray.jpg"));
    pixWriteJpeg(QFile::encodeName(grayPath).constData(), MakePix(CT_Gray, 64, 48).get(), 80, 0);

    // G4 coding starts afresh in each strip, so several strips cannot simply be joined into the
    // single stream of a PDF image, while a TIFF page can list them as they are.
    const struct
    {
        const char* name;
        QString source;
        TFileFormat format;
        // The number belongs to the format: 4 is gray in the PDF cases but G4 in the TIFF one.
        int32_t mode;
        bool taken;
        const char* filter;
    } cases[] = {
        {"G4 into PDF G4", g4Path, FF_Pdf, 9, true, "/CCITTFaxDecode"},
        {"G4 into PDF by default", g4Path, FF_Pdf, 0, true, "/CCITTFaxDecode"},
        {"G4 into PDF gray", g4Path, FF_Pdf, 4, false, nullptr},
        {"G4 of several strips into PDF", stripsPath, FF_Pdf, 9, false, nullptr},
        {"colour JPEG into PDF JPEG", colourPath, FF_Pdf, 1, true, "/DCTDecode"},
        {"colour JPEG into PDF ZIP", colourPath, FF_Pdf, 3, false, nullptr},
        {"colour JPEG into PDF gray JPEG", colourPath, FF_Pdf, 2, false, nullptr},
        {"gray JPEG into PDF gray JPEG", grayPath, FF_Pdf, 2, true, "/DCTDecode"},
        {"G4 of several strips into TIFF G4", stripsPath, FF_Tiff, 4, true, nullptr},
        {"G4 into TIFF LZW", g4Path, FF_Tiff, 5, false, nullptr},
        {"colour JPEG into TIFF JPEG", colourPath, FF_Tiff, 16, false, nullptr},
        {"G4 into PNG", g4Path, FF_Png, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CEncodedPage> page = ReadEncodedPage(c.source, 0);
        // Each source can be taken over as such, so a refusal below comes from the writer and its
        // mode.
        ASSERT_TRUE(page);
        const QString path = Path(QStringLiteral("written"));
        const CPtr<IImageSaveParams> params = CreateSaveParams(c.format);
        params->SetMode(c.mode);
        {
            const CPtr<IPageWriter> writer = CreatePageWriter(c.format, QStringLiteral("format"), path);
            // Write returns the number of the page written: 1 after a refusal, which shows that no
            // page was counted, and 2 after a page taken over.
            EXPECT_EQ(writer->WriteEncoded(*page, *params), c.taken);
            // The writer goes on as before: the next page is its first or its second.
            EXPECT_EQ(writer->Write(*MakeImage(page->ColorType, 8, 8), *params), c.taken ? 2 : 1);
        }
        if (!c.taken)
            continue;
        const QByteArray written = ReadAll(path);
        if (c.format == FF_Pdf) {
            // Looking for the first strip is enough: the pages the PDF cases accept have just one.
            EXPECT_TRUE(written.contains(page->Strips[0])) << "the data is in the file unchanged";
            EXPECT_TRUE(written.contains(c.filter));
            continue;
        }
        EXPECT_EQ(MaxDifference(services->OpenImageFile(path, 0)->GetPage(0)->GetPix(),
                                services->OpenImageFile(c.source, 0)->GetPage(0)->GetPix()),
                  0);
    }
}

namespace
{
// An entry of a hand-made directory: its tag, its type (3 SHORT, 4 LONG, 5 RATIONAL) and its values, a
// RATIONAL's numerator and denominator in turn.
struct CEntrySpec
{
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};

// A little-endian TIFF file of one page laid out as some scanners write it: the header, the page's
// directory of the entries given, the values that do not fit in their entries, then the strips. The values
// of StripOffsets become where the strips lie (as many as it has).
QByteArray HandMadeTiff(std::vector<CEntrySpec> entries, const QList<QByteArray>& strips)
{
    // A RATIONAL counts as 4 because its two halves are separate values: 300 and 1 give 2 times 4
    // = 8 bytes.
    const auto typeSize = [](uint16_t type) { return type == 3 ? 2 : 4; };
    // Where the directory ends: with 12 entries, 8 + 2 + 144 + 4 = 158. Values too long for their
    // entries are then added behind it.
    uint32_t end = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    std::vector<uint32_t> places;
    for (const CEntrySpec& entry : entries) {
        const uint32_t size = uint32_t(typeSize(entry.type)) * uint32_t(entry.values.size());
        // Up to 4 bytes stay in the entry, marked by 0, which is no possible place since the
        // header lies there. Three SHORTs take 6 bytes and move out.
        places.push_back(size > 4 ? end : 0);
        end += size > 4 ? size : 0;
    }
    for (CEntrySpec& entry : entries) {
        if (entry.tag != TIFFTAG_STRIPOFFSETS)
            continue;
        // The strips can be placed now that the values before them are counted: 158 bytes of
        // header and directory and 6 + 12 + 8 + 8 of values put the first strip of the unchanged
        // page at 192.
        uint32_t at = end;
        for (size_t i = 0; i < entry.values.size(); ++i) {
            entry.values[i] = at;
            at += i < size_t(strips.size()) ? uint32_t(strips[qsizetype(i)].size()) : 0;
        }
    }
    // The zeros also serve as the offset after the last entry, which says that no further page
    // follows.
    QByteArray file(qsizetype(end), '\0');
    file[0] = file[1] = 'I';
    PutLe(file, 2, 42, 2);
    PutLe(file, 4, 8, 4);
    PutLe(file, 8, uint32_t(entries.size()), 2);
    for (size_t e = 0; e < entries.size(); ++e) {
        const CEntrySpec& entry = entries[e];
        const uint32_t at = 10 + 12 * uint32_t(e);
        const int size = typeSize(entry.type);
        PutLe(file, at, entry.tag, 2);
        PutLe(file, at + 2, entry.type, 2);
        PutLe(file, at + 4, uint32_t(entry.values.size() / (entry.type == 5 ? 2 : 1)), 4);
        qsizetype values = places[e] ? places[e] : at + 8;
        if (places[e])
            PutLe(file, at + 8, places[e], 4);
        for (const uint32_t value : entry.values) {
            // Offsets given as SHORT hold only while the strips start below 65536, as the higher
            // bytes are not written.
            PutLe(file, values, value, size);
            values += size;
        }
    }
    // No gaps may come between the strips, since the offsets above were summed from their sizes
    // alone.
    for (const QByteArray& strip : strips)
        file += strip;
    return file;
}
} // namespace

// A page is taken over from the entries of its directory, however its writer laid them out, only when every
// strip it names lies whole in the file; anything else is decoded, where a damaged page is told.
TEST_F(EncodedPageTest, PagesOfOtherWritersAreTakenOverOnlyWhenWhole)
{
    const CPixPtr text = MakePix(CT_BlackWhite, 120, 90, 200, 200);
    const QString source = Path(QStringLiteral("strips.tif"));
    // Real G4 strips of 40, 40 and 10 rows, taken from a file of libtiff's, so that the hand-made
    // files can also be decoded.
    WriteG4WithLibtiff(source, text.get(), PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, ORIENTATION_TOPLEFT, "w", 40);
    const std::optional<CEncodedPage> strips = ReadEncodedPage(source, 0);
    ASSERT_TRUE(strips);
    ASSERT_EQ(strips->Strips.size(), 3);
    // Byte counts that differ from the true ones by the numbers given. The last strip ends the
    // file, so one byte more there already runs past the end.
    const auto sizes = [&](int first, int second, int third) {
        return std::vector<uint32_t>{uint32_t(strips->Strips[0].size() + first),
                                     uint32_t(strips->Strips[1].size() + second),
                                     uint32_t(strips->Strips[2].size() + third)};
    };
    // Width and height as SHORT, the offsets as SHORT and the byte counts as LONG, at 300 dots per inch.
    const auto entries = [&](std::vector<CEntrySpec> changes, std::vector<uint16_t> without = {}) {
        std::vector<CEntrySpec> all = {{TIFFTAG_IMAGEWIDTH, 3, {120}},
                                       {TIFFTAG_IMAGELENGTH, 3, {90}},
                                       {TIFFTAG_BITSPERSAMPLE, 3, {1}},
                                       {TIFFTAG_COMPRESSION, 3, {COMPRESSION_CCITTFAX4}},
                                       {TIFFTAG_PHOTOMETRIC, 3, {PHOTOMETRIC_MINISWHITE}},
                                       {TIFFTAG_STRIPOFFSETS, 3, {0, 0, 0}},
                                       {TIFFTAG_SAMPLESPERPIXEL, 3, {1}},
                                       {TIFFTAG_ROWSPERSTRIP, 4, {40}},
                                       {TIFFTAG_STRIPBYTECOUNTS, 4, sizes(0, 0, 0)},
                                       {TIFFTAG_XRESOLUTION, 5, {300, 1}},
                                       {TIFFTAG_YRESOLUTION, 5, {300, 1}},
                                       {TIFFTAG_RESOLUTIONUNIT, 3, {RESUNIT_INCH}}};
        for (const CEntrySpec& change : changes) {
            // A change replaces the entry with the same tag or is added at the end; removal
            // follows, so a tag named in both lists ends up absent.
            auto same = std::find_if(all.begin(), all.end(), [&](const CEntrySpec& e) { return e.tag == change.tag; });
            if (same != all.end())
                *same = change;
            else
                all.push_back(change);
        }
        for (const uint16_t tag : without)
            all.erase(std::remove_if(all.begin(), all.end(), [&](const CEntrySpec& e) { return e.tag == tag; }),
                      all.end());
        return all;
    };
    // The page needs its 90 rows divided by the rows per strip, rounded up: 3 strips at 40, but 2
    // at 45 and 5 at 20, which do not match the three listed.
    const struct
    {
        const char* name;
        std::vector<CEntrySpec> entries;
        int cut; // bytes missing at the end of the file
        bool taken;
        // Expected in both directions. 11811 / 100 per centimetre times 2.54 is 299.9994, rounded
        // to 300; a horizontal denominator of 0 makes both values 0, though the vertical one is
        // sound.
        int resolution;
    } cases[] = {
        {"as the scanner wrote it", entries({}), 0, true, 300},
        {"resolution in centimetres",
         entries({{TIFFTAG_XRESOLUTION, 5, {11811, 100}},
                  {TIFFTAG_YRESOLUTION, 5, {11811, 100}},
                  {TIFFTAG_RESOLUTIONUNIT, 3, {RESUNIT_CENTIMETER}}}),
         0, true, 300},
        {"resolution of no value", entries({{TIFFTAG_XRESOLUTION, 5, {300, 0}}}), 0, true, 0},
        {"a strip more than the rows need", entries({{TIFFTAG_ROWSPERSTRIP, 4, {45}}}), 0, false, 0},
        {"strips too few for the rows", entries({{TIFFTAG_ROWSPERSTRIP, 4, {20}}}), 0, false, 0},
        {"last strip cut off by the end of the file", entries({}), 5, false, 0},
        {"last strip said to run past the end", entries({{TIFFTAG_STRIPBYTECOUNTS, 4, sizes(0, 0, 1)}}), 0, false, 0},
        {"a strip of no bytes", entries({{TIFFTAG_STRIPBYTECOUNTS, 4, sizes(0, -int(strips->Strips[1].size()), 0)}}), 0,
         false, 0},
        {"without byte counts", entries({}, {TIFFTAG_STRIPBYTECOUNTS}), 0, false, 0},
        {"without a photometric interpretation", entries({}, {TIFFTAG_PHOTOMETRIC}), 0, false, 0},
        {"in tiles", entries({{TIFFTAG_TILEWIDTH, 4, {128}}, {TIFFTAG_TILELENGTH, 4, {48}}}), 0, false, 0},
        {"with uncompressed runs allowed", entries({{TIFFTAG_GROUP4OPTIONS, 4, {GROUP4OPT_UNCOMPRESSED}}}), 0, false,
         0},
        {"two bits a pixel", entries({{TIFFTAG_BITSPERSAMPLE, 3, {2}}}), 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("hand-made-%1.tif").arg(&c - cases));
        // Cutting happens after the layout, so the directory still names the full length of the
        // last strip.
        ASSERT_TRUE(WriteAll(path, HandMadeTiff(c.entries, strips->Strips).chopped(c.cut)));
        const std::optional<CEncodedPage> page = ReadEncodedPage(path, 0);
        ASSERT_EQ(page.has_value(), c.taken);
        // A page cut short is decoded instead, which tells the damage.
        if (c.cut > 0) {
            EXPECT_THROW(services->OpenImageFile(path, 0)->GetPage(0), CException);
        }
        if (!page)
            continue;
        EXPECT_EQ(page->Strips, strips->Strips);
        EXPECT_EQ(page->RowsPerStrip, 40);
        EXPECT_EQ(page->XResolution, c.resolution);
        EXPECT_EQ(page->YResolution, c.resolution);
        const QString copy = Path(QStringLiteral("copy.tif"));
        CTiffWriter(copy).WriteG4Page(*page);
        // Compared with the picture as drawn and not with the hand-made file, so an error shared
        // by both readings would show.
        EXPECT_EQ(MaxDifference(services->OpenImageFile(copy, 0)->GetPage(0)->GetPix(), text.get()), 0);
    }
}
