#include "ImageTestSupport.h"

#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/JpegCodec.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Support/TempHomeTest.h"
#include "Support/TestChildren.h"

#include <QProcess>
#include <QStandardPaths>

#include <cctype>

using namespace Image;
using namespace ImageTest;

// Files as operators get them from other programs, made by the tools of Debian (ImageMagick, netpbm,
// libtiff's tools, OpenJPEG's tools, exiftool): each opens with the pixels that those programs decode.
namespace
{
// A picture as a reference decoder gives it: 8-bit red, green and blue samples, rows top down.
struct CReference
{
    int Width = 0;
    int Height = 0;
    QByteArray Rgb;
};

// Reads a binary pixmap as ImageMagick and netpbm write it ("P6", the size, 255, one white-space byte).
CReference ReadPixmap(const QByteArray& file)
{
    CReference picture;
    QList<QByteArray> fields;
    qsizetype at = 0;
    auto space = [&](qsizetype i) { return std::isspace(uint8_t(file[i])) != 0; };
    while (fields.size() < 4 && at < file.size()) {
        while (at < file.size() && space(at))
            ++at;
        const qsizetype start = at;
        while (at < file.size() && !space(at))
            ++at;
        fields.append(file.mid(start, at - start));
    }
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255")
        return picture;
    picture.Width = fields[1].toInt();
    picture.Height = fields[2].toInt();
    picture.Rgb = file.mid(at + 1, qsizetype(picture.Width) * picture.Height * 3);
    return picture;
}

CReference RgbOf(Pix* pix)
{
    CReference picture{pixGetWidth(pix), pixGetHeight(pix), {}};
    CPixPtr color(pixConvertTo32(pix));
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            l_int32 r = 0, g = 0, b = 0;
            l_uint32 value = 0;
            pixGetPixel(color.get(), x, y, &value);
            extractRGBValues(value, &r, &g, &b);
            picture.Rgb.append(char(r)).append(char(g)).append(char(b));
        }
    return picture;
}

// The largest difference of one sample; -1 when the sizes differ.
int Difference(const CReference& a, const CReference& b)
{
    if (a.Width != b.Width || a.Height != b.Height || a.Rgb.size() != b.Rgb.size() || a.Rgb.isEmpty())
        return -1;
    int worst = 0;
    for (qsizetype i = 0; i < a.Rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(a.Rgb[i])) - int(uint8_t(b.Rgb[i]))));
    return worst;
}

// An 8 by 4 bitmap of 16 colours coded RLE4, rows from the bottom: a run of alternating indexes, an
// absolute stretch of 5 (padded to a word) and a run, then a jump that leaves pixels at index 0, a run
// and the end of the bitmap. No program in Debian writes this coding.
QByteArray Rle4Bitmap()
{
    const uint8_t runs[] = {0x08, 0x12, 0x00, 0x00,                                     // row 0
                            0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x03, 0xff, 0x00, 0x00, // row 1
                            0x00, 0x02, 0x03, 0x01, 0x05, 0xab, 0x00, 0x01};            // to row 3, x 3
    QByteArray bmp(14 + 40 + 64, '\0');
    bmp[0] = 'B', bmp[1] = 'M';
    PutLe(bmp, 2, uint32_t(bmp.size() + sizeof runs), 4);
    PutLe(bmp, 10, uint32_t(bmp.size()), 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, 8, 4);
    PutLe(bmp, 22, 4, 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, 4, 2);
    PutLe(bmp, 30, 2, 4); // RLE4
    PutLe(bmp, 34, sizeof runs, 4);
    for (int i = 0; i < 16; ++i) {
        bmp[54 + 4 * i] = char((i * 37) & 0xff);  // blue
        bmp[54 + 4 * i + 1] = char(255 - 16 * i); // green
        bmp[54 + 4 * i + 2] = char(16 * i);       // red
    }
    return bmp.append(reinterpret_cast<const char*>(runs), sizeof runs);
}

QString DamagedText()
{
    return Messages::Text(QStringLiteral("ERR_IMAGE_DAMAGED")).section(QLatin1Char('%'), 0, 0).trimmed();
}

class ForeignFilesTest : public ImageServicesTest
{
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* tool : {"convert", "tiffcp", "tiffset", "pcxtoppm", "ppmtopcx", "pamdepth", "pnmtoplainpnm",
                                 "opj_compress", "exiftool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is missing: scripts/install-deps.sh installs it";
        // The sources: Leptonica's PNG files of the test patterns.
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("color.png")), Encode(MakePix(CT_Color, 45, 31).get(), IFF_PNG)));
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("gray.png")), Encode(MakePix(CT_Gray, 45, 31).get(), IFF_PNG)));
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("bw.png")), Encode(MakePix(CT_BlackWhite, 45, 31).get(), IFF_PNG)));
        ASSERT_TRUE(Run(QStringLiteral("convert %color -alpha set -channel A -fx '(i*5+j*3)/(w*5+h*3)' +channel "
                                       "png:%dir/rgba.png")));
    }

    // Runs a shell command in which %dir, %color, %gray, %bw and %rgba stand for the folder and the
    // sources, %out and %tmp for files of the case.
    bool Run(QString command)
    {
        command.replace(QStringLiteral("%color"), QStringLiteral("%dir/color.png"))
            .replace(QStringLiteral("%gray"), QStringLiteral("%dir/gray.png"))
            .replace(QStringLiteral("%bw"), QStringLiteral("%dir/bw.png"))
            .replace(QStringLiteral("%rgba"), QStringLiteral("%dir/rgba.png"))
            .replace(QStringLiteral("%out"), QStringLiteral("%dir/case.out"))
            .replace(QStringLiteral("%tmp"), QStringLiteral("%dir/case.tmp"))
            .replace(QStringLiteral("%dir"), Root());
        QProcess shell;
        EndWithTheTest(shell);
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        // An upper bound for a hung tool, not a pause: the wait ends when the tool does.
        const bool finished = shell.waitForFinished(120000);
        EXPECT_TRUE(finished && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0)
            << qPrintable(command) << "\n"
            << shell.readAllStandardError().constData();
        return finished && shell.exitCode() == 0;
    }

    // What ImageMagick shows of a file's page, upright and on white.
    CReference MagickDecodes(const QString& path, int page = 0)
    {
        const QString reference = Path(QStringLiteral("reference.ppm"));
        Run(QStringLiteral("convert '%1[%2]' -auto-orient -background white -alpha remove -alpha off -depth 8 ppm:%3")
                .arg(path)
                .arg(page)
                .arg(reference));
        return ReadPixmap(ReadAll(reference));
    }

    // The error that opening the file and decoding its first page gives; empty when it opens.
    QString OpenError(const QByteArray& content)
    {
        const QString path = Path(QStringLiteral("hostile"));
        EXPECT_TRUE(WriteAll(path, content));
        try {
            services->OpenImageFile(path, 0)->GetPage(0);
            return {};
        } catch (const CException& error) {
            return error.GetMessage();
        }
    }
};
} // namespace

TEST_F(ForeignFilesTest, FilesOfOtherProgramsOpenWithTheirPixels)
{
    // Entry 0 white and entry 1 black, and two colours, in the header palette of 1-bit PCX files.
    ASSERT_TRUE(WriteAll(Path(QStringLiteral("white-black.ppm")), "P3\n2 1\n255\n255 255 255 0 0 0\n"));
    ASSERT_TRUE(WriteAll(Path(QStringLiteral("red-blue.ppm")), "P3\n2 1\n255\n0 0 255 255 0 0\n"));
    ASSERT_TRUE(WriteAll(Path(QStringLiteral("rle4.bmp")), Rle4Bitmap()));
    const QString tiled = QStringLiteral("tiffcp -t -w 16 -l 16");
    // ImageMagick misreads samples of maximum values other than 255 and 65535, and comments before the
    // maximum.
    const QString netpbm = QStringLiteral("pamdepth 255 %out | ppmtoppm > %dir/reference.ppm");
    const QString pcx = QStringLiteral("pcxtoppm %out > %dir/reference.ppm");
    const struct
    {
        const char* what;
        QString command;
        TColorType type;
        int tolerance; // the largest difference of a sample
        // The command that decodes the reference into %dir/reference.ppm where ImageMagick does not.
        QString reference = {};
    } cases[] = {
        {"bmp rle8", "convert %color -colors 200 -compress RLE bmp3:%out", CT_Color, 0},
        {"bmp rle4", "cp %dir/rle4.bmp %out", CT_Color, 0},
        {"bmp 5-6-5", "convert %color -define bmp:subtype=RGB565 bmp:%out", CT_Color, 0},
        {"bmp 5-5-5", "convert %color -define bmp:subtype=RGB555 bmp:%out", CT_Color, 0},
        {"bmp 32-bit bit fields with alpha", "convert %rgba -define bmp:subtype=ARGB8888 bmp:%out", CT_Color, 1},
        {"bmp os/2", "convert %color -colors 16 bmp2:%out", CT_Color, 0},
        {"bmp os/2 black and white", "convert %bw -type bilevel bmp2:%out", CT_BlackWhite, 0},
        {"tiff tiled g4", "convert %bw -compress group4 tif:%tmp && " + tiled + " -c g4 %tmp %out", CT_BlackWhite, 0},
        {"tiff tiled lzw", "convert %color -depth 8 tif:%tmp && " + tiled + " -c lzw %tmp %out", CT_Color, 0},
        {"tiff tiled deflate gray", "convert %gray -depth 8 tif:%tmp && " + tiled + " -c zip %tmp %out", CT_Gray, 0},
        {"tiff tiled jpeg", "convert %color -depth 8 tif:%tmp && " + tiled + " -c jpeg:90 %tmp %out", CT_Color, 2},
        {"tiff planes", "convert %color -depth 8 tif:%tmp && tiffcp -p separate %tmp %out", CT_Color, 0},
        {"tiff rgba", "convert %rgba -depth 8 tif:%out", CT_Color, 1},
        {"tiff rgba associated", "convert %rgba -depth 8 -define tiff:alpha=associated tif:%out", CT_Color, 1},
        {"tiff gray alpha", "convert %rgba -colorspace gray -depth 8 tif:%out", CT_Gray, 1},
        {"tiff orientation 2", "convert %bw -compress group4 tif:%out && tiffset -s 274 2 %out", CT_BlackWhite, 0},
        {"tiff orientation 3", "convert %bw -compress group4 tif:%out && tiffset -s 274 3 %out", CT_BlackWhite, 0},
        {"tiff orientation 4", "convert %bw -compress group4 tif:%out && tiffset -s 274 4 %out", CT_BlackWhite, 0},
        {"tiff orientation 5", "convert %bw -compress group4 tif:%out && tiffset -s 274 5 %out", CT_BlackWhite, 0},
        {"tiff orientation 6", "convert %bw -compress group4 tif:%out && tiffset -s 274 6 %out", CT_BlackWhite, 0},
        {"tiff orientation 7", "convert %bw -compress group4 tif:%out && tiffset -s 274 7 %out", CT_BlackWhite, 0},
        {"tiff orientation 8", "convert %bw -compress group4 tif:%out && tiffset -s 274 8 %out", CT_BlackWhite, 0},
        {"tiff gray orientation 6", "convert %gray -depth 8 tif:%out && tiffset -s 274 6 %out", CT_Gray, 0},
        {"tiff tiled orientation 5",
         "convert %color -depth 8 tif:%tmp && " + tiled + " -c lzw %tmp %out && tiffset -s 274 5 %out", CT_Color, 0},
        {"tiff tiled orientation 7",
         "convert %color -depth 8 tif:%tmp && " + tiled + " -c lzw %tmp %out && tiffset -s 274 7 %out", CT_Color, 0},
        {"tiff tiled orientation 8",
         "convert %color -depth 8 tif:%tmp && " + tiled + " -c lzw %tmp %out && tiffset -s 274 8 %out", CT_Color, 0},
        {"pgm 16 bits", "convert %gray -depth 16 -evaluate multiply 0.93 pgm:%out", CT_Gray, 0, netpbm},
        {"pgm maximum 40000", "convert %gray pgm:- | pamdepth 40000 > %out", CT_Gray, 0, netpbm},
        {"pgm plain maximum 1000", "convert %gray pgm:- | pamdepth 1000 | pnmtoplainpnm > %out", CT_Gray, 0, netpbm},
        {"ppm plain", "convert %color ppm:- | pnmtoplainpnm > %out", CT_Color, 0, netpbm},
        {"pbm plain", "convert %bw pbm:- | pnmtoplainpnm > %out", CT_BlackWhite, 0, netpbm},
        {"pgm comments before the maximum",
         "{ printf 'P5\\n# by hand\\n45 31\\n# the maximum follows\\n255\\n'; convert %gray -depth 8 gray:-; } > %out",
         CT_Gray, 0, netpbm},
        {"gif transparent colour", "convert %gray -transparent '#141414' gif:%out", CT_Gray, 0},
        {"png gray alpha", "convert %rgba -colorspace gray -define png:color-type=4 png:%out", CT_Gray, 1},
        {"pcx black and white, entry 0 white", "convert %bw ppm:- | ppmtopcx -palette=%dir/white-black.ppm > %out",
         CT_BlackWhite, 0, pcx},
        {"pcx two colours",
         "convert %bw -type truecolor -fill red -opaque black -fill blue -opaque white ppm:- | ppmtopcx -palette=%dir/red-blue.ppm > %out",
         CT_Color, 0, pcx},
        {"jpeg progressive", "convert %color -quality 95 -interlace JPEG jpg:%out", CT_Color, 0},
        {"jpeg orientation 2", "convert %color -quality 95 jpg:%tmp && exiftool -q -n -Orientation=2 -o %out %tmp",
         CT_Color, 0},
        {"jpeg orientation 3", "convert %color -quality 95 jpg:%tmp && exiftool -q -n -Orientation=3 -o %out %tmp",
         CT_Color, 0},
        {"jpeg orientation 5", "convert %gray -quality 95 jpg:%tmp && exiftool -q -n -Orientation=5 -o %out %tmp",
         CT_Gray, 0},
        {"jpeg orientation 6", "convert %color -quality 95 jpg:%tmp && exiftool -q -n -Orientation=6 -o %out %tmp",
         CT_Color, 0},
        {"jpeg orientation 7", "convert %color -quality 95 jpg:%tmp && exiftool -q -n -Orientation=7 -o %out %tmp",
         CT_Color, 0},
        {"jpeg orientation 8", "convert %color -quality 95 jpg:%tmp && exiftool -q -n -Orientation=8 -o %out %tmp",
         CT_Color, 0},
        {"jpeg 2000 code stream in tiles",
         "convert %color ppm:%tmp.ppm && opj_compress -t 16,16 -n 3 -i %tmp.ppm -o %tmp.j2k >/dev/null && mv %tmp.j2k %out",
         CT_Color, 0},
        {"jp2 in tiles",
         "convert %gray pgm:%tmp.pgm && opj_compress -t 16,16 -n 3 -i %tmp.pgm -o %tmp.jp2 >/dev/null && mv %tmp.jp2 %out",
         CT_Gray, 0},
    };
    const QString path = Path(QStringLiteral("case.out"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(Run(c.command));
        CReference expected;
        if (!c.reference.isEmpty()) {
            ASSERT_TRUE(Run(c.reference));
            expected = ReadPixmap(ReadAll(Path(QStringLiteral("reference.ppm"))));
        } else {
            expected = MagickDecodes(path);
        }
        ASSERT_GT(expected.Width, 0);
        try {
            CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
            const CImageInfo info = document->GetPageInfo(0);
            EXPECT_EQ(info.Width, expected.Width);
            EXPECT_EQ(info.Height, expected.Height);
            CPtr<IImage> image = document->GetPage(0);
            EXPECT_EQ(image->GetColorType(), c.type);
            const int difference = Difference(RgbOf(image->GetPix()), expected);
            EXPECT_GE(difference, 0);
            EXPECT_LE(difference, c.tolerance);
            // Previews shrink while decoding where they can: upright as well.
            const CImageInfo preview = document->GetPreview(0, expected.Width / 3, expected.Height / 3)->GetImageInfo();
            EXPECT_EQ(preview.Width, expected.Width / 3);
            EXPECT_EQ(preview.Height, expected.Height / 3);
        } catch (const CException& error) {
            ADD_FAILURE() << qPrintable(error.GetMessage());
        }
    }
}

// Each page of a long document is read from its own directory: in any order, each page is the right one.
TEST_F(ForeignFilesTest, PagesOfMultipageTiffReadInAnyOrder)
{
    ASSERT_TRUE(Run(QStringLiteral("convert %bw -compress group4 tif:%dir/1.tif && "
                                   "convert %gray -depth 8 -compress lzw tif:%dir/2.tif && "
                                   "convert %color -depth 8 tif:%tmp && tiffcp -t -w 16 -l 16 %tmp %dir/3.tif && "
                                   "convert %color -depth 8 -rotate 90 -compress zip tif:%dir/4.tif && "
                                   "tiffset -s 274 8 %dir/4.tif && "
                                   "tiffcp %dir/1.tif %dir/2.tif %dir/3.tif %dir/4.tif %dir/2.tif %out")));
    const QString path = Path(QStringLiteral("case.out"));
    QList<CReference> expected;
    for (int page = 0; page < 5; ++page)
        expected.append(MagickDecodes(path, page));
    CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
    ASSERT_EQ(document->GetPageCount(), 5);
    for (const int page : {3, 0, 4, 1, 2, 3, 2}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(document->GetPageInfo(page).Width, expected[page].Width);
        EXPECT_EQ(Difference(RgbOf(document->GetPage(page)->GetPix()), expected[page]), 0);
    }
    // A chain of directories that comes back to an earlier one ends there.
    QByteArray loop = ReadAll(Path(QStringLiteral("1.tif")));
    const uint32_t first = uint32_t(uint8_t(loop[4]) | uint8_t(loop[5]) << 8 | uint8_t(loop[6]) << 16);
    const uint16_t entries = uint16_t(uint8_t(loop[first]) | uint8_t(loop[first + 1]) << 8);
    PutLe(loop, first + 2 + 12 * entries, first, 4);
    ASSERT_TRUE(WriteAll(path, loop));
    EXPECT_EQ(services->OpenImageFile(path, 0)->GetPageCount(), 1);
}

// Tiny files that declare huge pictures are refused from their headers, before anything is allocated for
// the picture: in the layer's pixel limit, counted with what the decoder holds besides it, or because the
// data cannot fill the picture.
TEST_F(ForeignFilesTest, HugePicturesDeclaredByTinyStreamsAreRefusedBeforeDecoding)
{
    ASSERT_TRUE(Run(QStringLiteral("convert %color -resize 16x16! -interlace JPEG jpg:%dir/color.jpg && "
                                   "convert %gray -resize 16x16! -interlace JPEG jpg:%dir/gray.jpg && "
                                   "convert %color -resize 16x16! ppm:%tmp.ppm && "
                                   "opj_compress -n 3 -i %tmp.ppm -o %dir/color.j2k >/dev/null && "
                                   "opj_compress -t 8,8 -n 3 -i %tmp.ppm -o %dir/tiles.j2k >/dev/null")));
    auto progressive = [&](const char* name, int side) {
        QByteArray jpeg = ReadAll(Path(QLatin1String(name)));
        const qsizetype frame = jpeg.indexOf("\xff\xc2");
        PutBe(jpeg, frame + 5, uint32_t(side), 2);
        PutBe(jpeg, frame + 7, uint32_t(side), 2);
        return jpeg;
    };
    // The code stream's image size (and the tile size, when it has one tile).
    auto codeStream = [&](const char* name, int side, bool tile) {
        QByteArray j2k = ReadAll(Path(QLatin1String(name)));
        PutBe(j2k, 8, uint32_t(side), 4);
        PutBe(j2k, 12, uint32_t(side), 4);
        if (tile) {
            PutBe(j2k, 24, uint32_t(side), 4);
            PutBe(j2k, 28, uint32_t(side), 4);
        }
        return j2k;
    };
    const QString tooLarge =
        Messages::Format(QStringLiteral("ERR_IMAGE_TOO_LARGE"), {QStringLiteral("16000"), QStringLiteral("16000")});
    const struct
    {
        const char* what;
        QByteArray content;
        QString error;
    } cases[] = {
        {"progressive colour jpeg", progressive("color.jpg", 16000), tooLarge},
        {"progressive gray jpeg", progressive("gray.jpg", 16000), DamagedText()},
        {"jpeg 2000, one tile", codeStream("color.j2k", 16000, true), tooLarge},
        {"jpeg 2000, tiles missing", codeStream("tiles.j2k", 4000, false), DamagedText()},
        {"jpeg 2000 cut short", ReadAll(Path(QStringLiteral("tiles.j2k"))).chopped(40), DamagedText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.content.size(), 2000);
        const QString path = Path(QStringLiteral("hostile"));
        ASSERT_TRUE(WriteAll(path, c.content));
        // Opening reads the header only.
        try {
            services->OpenImageFile(path, 0);
            ADD_FAILURE() << "opened";
        } catch (const CFileException& error) {
            EXPECT_TRUE(error.GetMessage().contains(c.error)) << qPrintable(error.GetMessage());
        }
        EXPECT_EQ(services->GetFileKind(path), FK_NotImage);
    }
}

// JPEG data that libjpeg finds truncated or corrupt is damaged, never a picture with a gray fill; whether a
// file is complete is told from its end alone.
TEST_F(ForeignFilesTest, TruncatedOrCorruptJpegIsDamaged)
{
    // With this seed the picture's last scan data is complete without the end marker, so libjpeg notices
    // the cut only in its last step.
    ASSERT_TRUE(Run(QStringLiteral("convert -seed 3 -size 300x200 plasma:fractal -quality 90 jpg:%dir/whole.jpg && "
                                   "convert -seed 3 -size 300x200 plasma:fractal -quality 90 -interlace JPEG "
                                   "jpg:%dir/progressive.jpg")));
    const QByteArray whole = ReadAll(Path(QStringLiteral("whole.jpg")));
    const QByteArray progressive = ReadAll(Path(QStringLiteral("progressive.jpg")));
    ASSERT_GT(whole.size(), 4000);
    QByteArray corrupt = whole;
    const qsizetype scan = corrupt.indexOf("\xff\xda");
    for (qsizetype i = scan + 400; i < scan + 440; ++i)
        corrupt[i] = char(i % 7 == 0 ? 0xff : corrupt[i] ^ 0x5a);
    const struct
    {
        const char* what;
        QByteArray content;
        bool damaged;
        bool complete;
    } cases[] = {
        {"whole", whole, false, true},
        {"padded with zeros", whole + QByteArray(300, '\0'), false, true},
        {"without the end marker", whole.chopped(2), true, false},
        {"cut in half", whole.left(whole.size() / 2), true, false},
        {"progressive cut after some scans", progressive.left(progressive.size() * 2 / 3), true, false},
        {"corrupt scan data", corrupt, true, true},
        {"not a jpeg", QByteArray("\x89PNG\r\n\x1a\n....\xff\xd9"), false, false},
        {"empty", QByteArray(), false, false},
    };
    const QString path = Path(QStringLiteral("page.jpg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(path, c.content));
        EXPECT_EQ(JpegFileIsComplete(path), c.complete);
        EXPECT_EQ(JpegDataIsComplete(reinterpret_cast<const uint8_t*>(c.content.constData()), size_t(c.content.size())),
                  c.complete);
        if (!c.content.startsWith("\xff\xd8"))
            continue;
        const QString error = OpenError(c.content);
        if (c.damaged) {
            EXPECT_TRUE(error.contains(DamagedText())) << qPrintable(error);
        } else {
            EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        }
        // The reduced decoding for previews refuses the same data.
        if (c.damaged) {
            EXPECT_THROW(services->OpenImageFile(path, 0)->GetPreview(0, 75, 50), CFileException);
        }
    }
    EXPECT_FALSE(JpegFileIsComplete(Path(QStringLiteral("no-such-file.jpg"))));
}

// PCX and DCX hold the last column and row in 16 bits: larger pages are refused, not cut, and a DCX file
// keeps the pages before.
TEST_F(ForeignFilesTest, PcxPagesBeyondTheFormatsSizeAreRefused)
{
    CPtr<IExtensionsManager> formats = services->GetExtensionsManager();
    const struct
    {
        int width;
        int height;
        bool fits;
    } sizes[] = {{1200, 70000, false}, {70000, 20, false}, {65535, 3, true}, {3, 65535, true}};
    for (const TFileFormat code : {FF_Pcx, FF_Dcx}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << code << " " << s.width << " by " << s.height);
            const QString path = Path(QStringLiteral("large"));
            CPtr<IImageFileFormat> format = formats->GetFileFormatByCode(code);
            CPtr<IImageSaveParams> params = format->CreateSaveParams();
            CPtr<IPageWriter> writer = format->CreatePageWriter(path);
            if (code == FF_Dcx)
                writer->Write(*MakeImage(CT_BlackWhite, 30, 20), *params);
            const CPtr<IImage> page = CreateImage(CPixPtr(pixCreate(s.width, s.height, 1)));
            try {
                writer->Write(*page, *params);
                EXPECT_TRUE(s.fits);
            } catch (const CCheckException& error) {
                EXPECT_FALSE(s.fits);
                EXPECT_EQ(error.MessageId(), QStringLiteral("ERR_IMAGE_TOO_LARGE_FOR_FORMAT"));
            }
            writer.Release();
            const int32_t pages = (code == FF_Dcx ? 1 : 0) + (s.fits ? 1 : 0);
            if (pages == 0) {
                EXPECT_EQ(services->GetFileKind(path), FK_NotImage);
                continue;
            }
            CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
            ASSERT_EQ(document->GetPageCount(), pages);
            if (s.fits) {
                EXPECT_EQ(document->GetPageInfo(pages - 1), (CImageInfo{s.width, s.height, 0, 0}));
            }
        }
    }
}
