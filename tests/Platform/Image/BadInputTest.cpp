/*
 * Feeds the image services content that is cut short, altered at random or falsely sized, and
 * entries that are no regular files, and checks that failures come out as the object library's
 * exceptions. Most tests pass their bytes to Survives, which writes them to a file in the
 * temporary home, asks for its kind, opens it and decodes its first pages. That file stays in
 * place after the call, so a test can question it again. Corpus supplies the sound files that are
 * then damaged; the oversized headers are patched or built by hand.
 */
#include "ImageTestSupport.h"

#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Support/TempHomeTest.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

using namespace Image;
using namespace ImageTest;

namespace
{
// A TIFF whose only page claims the size but holds a few bytes.
QByteArray TiffClaiming(uint32_t width, uint32_t height)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const uint16_t entries[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3}, {273, 4}, {278, 4}, {279, 4}};
    const uint32_t values[] = {width, height, 8, 1, 1, 122, height, 16};
    // Two bytes of entry count, eight entries of 12 bytes and four bytes for the next directory's
    // offset, left zero because no page follows.
    QByteArray ifd(2 + 8 * 12 + 4, '\0');
    PutLe(ifd, 0, 8, 2);
    for (int i = 0; i < 8; ++i) {
        PutLe(ifd, 2 + i * 12, entries[i][0], 2);
        PutLe(ifd, 4 + i * 12, entries[i][1], 2);
        PutLe(ifd, 6 + i * 12, 1, 4);
        PutLe(ifd, 10 + i * 12, values[i], entries[i][1] == 3 ? 2 : 4);
    }
    return tiff + ifd + QByteArray(16, '\x55');
}

class BadInputTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        RegisterImageClasses();
        services = CreateObject<IImageServices>(QStringLiteral("Image.ImageServices"));
    }

    // Opens the content and decodes what it claims to hold. Only the object library's exceptions may come
    // out; anything else (or a crash, which the sanitizers report) fails the test. Returns whether it read.
    bool Survives(const QByteArray& content, QString* error = nullptr)
    {
        const QString path = Path(QStringLiteral("input"));
        EXPECT_TRUE(WriteAll(path, content));
        // This stands outside the try block, so an exception from it fails the test: asking for
        // the kind has to work on damaged content too.
        const int32_t kind = services->GetFileKind(path);
        try {
            CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
            EXPECT_NE(kind, FK_NotImage);
            // Stops after four pages, so a damaged page count cannot stretch the run.
            for (int32_t page = 0; page < std::min(document->GetPageCount(), 4); ++page) {
                const CImageInfo info = document->GetPageInfo(page);
                const CPtr<IImage> image = document->GetPage(page);
                EXPECT_EQ(image->GetImageInfo().Width, info.Width);
            }
            return true;
        } catch (const CException& e) {
            if (error)
                *error = e.GetMessage();
            return false;
        }
    }

    CPtr<IImageServices> services;
};

// Valid small files of every readable format, as this layer and other programs write them.
QList<QPair<QString, QByteArray>> Corpus(const QString& folder, IImageServices& services)
{
    CPixPtr black = MakePix(CT_BlackWhite, 37, 21);
    CPixPtr gray = MakePix(CT_Gray, 37, 21);
    CPixPtr color = MakePix(CT_Color, 37, 21);
    CPixPtr palette(pixConvertRGBToColormap(color.get(), 1));
    QList<QPair<QString, QByteArray>> corpus = {
        {"bmp", Encode(color.get(), IFF_BMP)},
        {"bmp palette", Encode(palette.get(), IFF_BMP)},
        {"png", Encode(gray.get(), IFF_PNG)},
        {"png palette", Encode(palette.get(), IFF_PNG)},
        {"jpeg", Encode(color.get(), IFF_JFIF_JPEG)},
        {"gif", Encode(palette.get(), IFF_GIF)},
        {"jpeg 2000", Encode(color.get(), IFF_JP2)},
        {"pnm", Encode(gray.get(), IFF_PNM)},
        {"pbm", Encode(black.get(), IFF_PNM)},
        {"tiff g4", Encode(black.get(), IFF_TIFF_G4)},
        {"tiff lzw", Encode(color.get(), IFF_TIFF_LZW)},
        {"tiff jpeg", Encode(gray.get(), IFF_TIFF_JPEG)},
    };
    // PCX in its three forms and a DCX file of three pages, as this layer writes them.
    CPtr<IExtensionsManager> formats = services.GetExtensionsManager();
    const QString pcx = folder + QStringLiteral("/corpus.pcx");
    const QString dcx = folder + QStringLiteral("/corpus.dcx");
    CPtr<IPageWriter> dcxWriter = formats->GetFileFormatByCode(FF_Dcx)->CreatePageWriter(dcx);
    CPtr<IImageSaveParams> dcxParams = formats->GetFileFormatByCode(FF_Dcx)->CreateSaveParams();
    for (Pix* pix : {black.get(), gray.get(), color.get()}) {
        const CPtr<IImage> image = CreateImage(CPixPtr(pixCopy(nullptr, pix)));
        // The PCX writer is a temporary that is gone at the end of this statement, before the file
        // is read; each round then writes the same path anew.
        formats->GetFileFormatByCode(FF_Pcx)->CreatePageWriter(pcx)->Write(
            *image, *formats->GetFileFormatByCode(FF_Pcx)->CreateSaveParams());
        corpus.append({QStringLiteral("pcx %1").arg(pixGetDepth(pix)), ReadAll(pcx)});
        dcxWriter->Write(*image, *dcxParams);
    }
    corpus.append({QStringLiteral("dcx"), ReadAll(dcx)});
    return corpus;
}
} // namespace

TEST_F(BadInputTest, TruncatedAndMutatedFilesOfEveryFormatGiveExceptions)
{
    std::mt19937 random(20240611);
    for (const auto& [name, valid] : Corpus(Root(), *services)) {
        SCOPED_TRACE(qPrintable(name));
        ASSERT_FALSE(valid.isEmpty());
        ASSERT_TRUE(Survives(valid));
        int read = 0;
        int refused = 0;
        for (const qsizetype length :
             {qsizetype(0), qsizetype(1), qsizetype(4), qsizetype(9), qsizetype(20), qsizetype(60), qsizetype(130),
              valid.size() / 2, valid.size() - 17, valid.size() - 1}) {
            // Drops lengths that are negative or not shorter than the file: with 100 valid bytes,
            // 130 is skipped while 83 and 99 are tried.
            if (length >= 0 && length < valid.size())
                (Survives(valid.left(length)) ? read : refused)++;
        }
        for (int round = 0; round < 150; ++round) {
            QByteArray mutated = valid;
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; ++i) {
                // Mostly near the start, where the headers are.
                const qsizetype span = random() % 3 == 0 ? mutated.size() : std::min<qsizetype>(mutated.size(), 160);
                // A position may be drawn twice or receive the byte it already had, so a round can
                // leave the file valid; that is why reading it is allowed.
                mutated[qsizetype(random() % quint64(span))] = char(random() % 256);
            }
            (Survives(mutated) ? read : refused)++;
        }
        EXPECT_GT(refused, 0);
    }
}

TEST_F(BadInputTest, HugeSizesInHeadersAreRefusedBeforeDecoding)
{
    CPixPtr gray = MakePix(CT_Gray, 16, 8);
    QByteArray bmp = Encode(gray.get(), IFF_BMP);
    PutLe(bmp, 18, 90000, 4);
    PutLe(bmp, 22, 90000, 4);
    QByteArray png = Encode(gray.get(), IFF_PNG);
    // The PNG signature takes 8 bytes and the length and type of IHDR 8 more, so width and height
    // lie at 16 and 20, high byte first. The chunk's checksum is left as it was, yet the size
    // error is the one expected.
    PutBe(png, 16, 90000, 4);
    PutBe(png, 20, 90000, 4);
    QByteArray gif = Encode(gray.get(), IFF_GIF);
    // The search starts behind the 13 header bytes and a colour table of 256 entries of 3 bytes,
    // at 781, so that a colour value equal to the comma is not taken for the image descriptor.
    const qsizetype descriptor = gif.indexOf(',', 13 + 3 * 256);
    PutLe(gif, descriptor + 5, 65000, 2);
    PutLe(gif, descriptor + 7, 65000, 2);
    QByteArray jpeg = Encode(gray.get(), IFF_JFIF_JPEG);
    // In the frame header the marker and length take 4 bytes and the sample precision 1, which
    // puts the height at 5 and the width at 7.
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    PutBe(jpeg, frame + 5, 65000, 2);
    PutBe(jpeg, frame + 7, 65000, 2);
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0a, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3;
    PutLe(pcx, 8, 64999, 2);
    PutLe(pcx, 10, 64999, 2);
    PutLe(pcx, 66, 65000, 2);
    pcx.append(QByteArray(64, '\xff'));
    QByteArray dcx(8, '\0');
    PutLe(dcx, 0, 987654321, 4);
    // The table has one entry, 12, and a zero to end it: 8 bytes so far plus the 4 appended below
    // put the PCX page at exactly 12.
    PutLe(dcx, 4, 12, 4);
    dcx.append(QByteArray(4, '\0')).append(pcx);

    // The 200000 by 1 TIFF has few pixels in all, so its refusal must come from the length of a
    // side and not from the area.
    const struct
    {
        const char* what;
        QByteArray content;
        const char* width;
        const char* height;
    } cases[] = {
        {"bmp", bmp, "90000", "90000"},
        {"png", png, "90000", "90000"},
        {"gif", gif, "65000", "65000"},
        {"jpeg", jpeg, "65000", "65000"},
        {"pcx", pcx, "65000", "65000"},
        {"dcx", dcx, "65000", "65000"},
        {"tiff", TiffClaiming(90000, 90000), "90000", "90000"},
        {"tiff too wide", TiffClaiming(200000, 1), "200000", "1"},
        {"pnm", QByteArray("P5\n90000 90000\n255\n").append(QByteArray(64, '\x10')), "90000", "90000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(Survives(c.content, &error));
        EXPECT_TRUE(error.contains(Messages::Format(QStringLiteral("ERR_IMAGE_TOO_LARGE"),
                                                    {QString::fromLatin1(c.width), QString::fromLatin1(c.height)})))
            << qPrintable(error);
        // Survives left the content under this name; a picture refused for its size is not
        // reported as an image either.
        EXPECT_EQ(services->GetFileKind(Path(QStringLiteral("input"))), FK_NotImage);
    }
}

// A folder, a pipe or a device under a name is no image, and reading it never waits: a pipe would hold an
// open until a writer comes.
TEST_F(BadInputTest, EntriesThatAreNoFilesAreRefusedAtOnce)
{
    const QString folder = Path(QStringLiteral("folder.tif"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = Path(QStringLiteral("pipe.tif"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {folder, pipe, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        // Runs in a child process, so that a blocked open ends with the child killed by the alarm
        // signal, which is not the exit code 0 expected, and the test run itself goes on.
        EXPECT_EXIT(
            {
                // Ends the child if it waits.
                ::alarm(20);
                const bool notImage = services->GetFileKind(path) == FK_NotImage;
                bool refused = false;
                try {
                    services->OpenImageFile(path, 0);
                } catch (const CFileException& e) {
                    refused = e.GetMessage().contains(path);
                }
                std::_Exit(notImage && refused ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(BadInputTest, DcxTablesPointingOutsideTheFileAreRefused)
{
    QByteArray dcx(12, '\0');
    PutLe(dcx, 0, 987654321, 4);
    PutLe(dcx, 4, 0x7fffffff, 4);
    EXPECT_FALSE(Survives(dcx));
    // A table without a terminator, filling the whole file, is not read past its end.
    QByteArray endless(4 + 4 * 2000, '\x01');
    // The entries all read 0x01010101, or 16843009, which lies outside the 8004 bytes of the file
    // and is not the zero that ends a table.
    PutLe(endless, 0, 987654321, 4);
    EXPECT_FALSE(Survives(endless));
}
