/*
 * Writes files with the image saver and reads them back to check compression, colour, resolution
 * and page count. The tests follow the order the saver demands: BeginFile, then pages either drawn
 * from an image or taken over in encoded form, then EndFile. After EndFile or Reset the same saver
 * can open another file, and the later tests check this order and what happens when a write fails.
 * A null options pointer stands for saving without options.
 */
#include "Export/ImageSaver.h"
#include "Export/ExportTestSupport.h"
#include "Platform/Image/EncodedPage.h"
#include "Services/Options/ImageSavingOptions.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace
{
class ImageSaverTest : public ExportTest
{
protected:
    QString File(const QString& name) const { return exportFolder + u'/' + name; }

    // Opens the file anew on each call, so it sees what is on disk and not what the saver holds.
    // Pages count from 0.
    static CPtr<Image::IImage> ReadPage(const QString& path, int32_t page = 0)
    {
        return Image::CreateImageServices()->OpenImageFile(path, 0)->GetPage(page);
    }

    // Leptonica names TIFF files by their compression, so this value tells G4 from ZIP, which the
    // file extension cannot.
    static l_int32 LeptonicaFormat(const QString& path)
    {
        l_int32 format = IFF_UNKNOWN;
        findFileFormat(QFile::encodeName(path).constData(), &format);
        return format;
    }

    // Writes a file of one page. The saver must have no file open when this is called, and has
    // none open afterwards.
    void SaveOne(CImageSaver& saver, const QString& path, const CPtr<Image::IImage>& image)
    {
        saver.BeginFile(path);
        saver.SavePage(*image);
        saver.EndFile();
    }
};

// A gray page whose left half is darker and whose right half is lighter than the threshold 127.
CPtr<Image::IImage> TwoLevelGrayImage()
{
    Image::CPixPtr pix(pixCreate(20, 10, 8));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            pixSetPixel(pix.get(), x, y, x < 10 ? 100 : 150);
    pixSetResolution(pix.get(), 300, 300);
    // The image takes over the pix, so the local pointer must not be used after this.
    return Image::CreateImage(std::move(pix));
}
} // namespace

// One saver serves all three types, so the compression has to be chosen for each page and not once
// for the saver.
TEST_F(ImageSaverTest, WithoutOptionsEveryPageGetsTheLosslessTiffCompressionOfItsColour)
{
    const struct
    {
        Image::TColorType type;
        l_int32 format;
    } cases[] = {{Image::CT_BlackWhite, IFF_TIFF_G4}, {Image::CT_Gray, IFF_TIFF_ZIP}, {Image::CT_Color, IFF_TIFF_ZIP}};
    CImageSaver saver(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QString path = File(QStringLiteral("page%1.tif").arg(c.type));
        SaveOne(saver, path, MakeImage(c.type));
        EXPECT_EQ(LeptonicaFormat(path), c.format);
        EXPECT_EQ(ReadPage(path)->GetColorType(), c.type);
    }
}

TEST_F(ImageSaverTest, PagesAreBroughtToTheColourOfTheOptions)
{
    CImageSavingOptions options;
    options.Format = ImageFormat::Tif;
    // LZW can store one-bit, gray and colour pages alike, so the codec does not limit the colour
    // that is read back.
    options.Quality = ImageQuality::Custom;
    options.Codec = ImageCodec::Lzw;
    for (const int32_t wanted : {ImageColor::BlackWhite, ImageColor::Gray, ImageColor::Color}) {
        options.Color = wanted;
        CImageSaver saver(&options);
        for (const Image::TColorType type : {Image::CT_BlackWhite, Image::CT_Gray, Image::CT_Color}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2").arg(type).arg(wanted).toStdString());
            // All nine combinations write to the same path, so each file replaces the one before.
            const QString path = File(QStringLiteral("page.tif"));
            SaveOne(saver, path, MakeImage(type));
            // Compares a value of the options with a colour type of the image, which relies on
            // both using the same numbers.
            EXPECT_EQ(ReadPage(path)->GetColorType(), wanted);
        }
    }
}

TEST_F(ImageSaverTest, BlackAndWhiteIsCutAtThreshold127AndTheStoredImageStaysAsItWas)
{
    CImageSavingOptions options;
    options.Format = ImageFormat::Png;
    options.Color = ImageColor::BlackWhite;
    CImageSaver saver(&options);
    const CPtr<Image::IImage> gray = TwoLevelGrayImage();
    const QString path = File(QStringLiteral("page.png"));
    SaveOne(saver, path, gray);

    const CPtr<Image::IImage> written = ReadPage(path);
    ASSERT_EQ(written->GetColorType(), Image::CT_BlackWhite);
    l_uint32 dark = 0;
    l_uint32 light = 0;
    // Column 2 lies in the dark half with value 100, column 17 in the light half with 150. In a
    // one-bit pix 1 is black, so the values below and above 127 become 1 and 0.
    pixGetPixel(written->GetPix(), 2, 5, &dark);
    pixGetPixel(written->GetPix(), 17, 5, &light);
    EXPECT_EQ(dark, 1u);
    EXPECT_EQ(light, 0u);
    // The conversion must work on a copy, because the caller's image may still be needed in its
    // own colour.
    EXPECT_EQ(gray->GetColorType(), Image::CT_Gray);
}

// The page box is in points, 72 to the inch. At 200 dpi, 300 by 600 pixels give 300 / 200 * 72 =
// 108 and 600 / 200 * 72 = 216. A resolution of 0 must give the same box as 300, namely 72 by 144.
TEST_F(ImageSaverTest, PdfPagesWithoutResolutionAreWrittenAt300Dpi)
{
    CImageSavingOptions options;
    options.Format = ImageFormat::Pdf;
    CImageSaver saver(&options);
    const struct
    {
        int resolution;
        const char* mediaBox;
    } cases[] = {{0, "[ 0 0 72.00 144.00 ]"}, {200, "[ 0 0 108.00 216.00 ]"}, {300, "[ 0 0 72.00 144.00 ]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        const QString path = File(QStringLiteral("page.pdf"));
        SaveOne(saver, path, MakeImage(Image::CT_BlackWhite, 300, 600, c.resolution));
        // Latin-1 turns each byte into one character, so the binary parts of the PDF do not
        // disturb the search. The capture keeps the brackets, as the expected texts do.
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox (\\[[^\\]]*\\])")).match(QString::fromLatin1(ReadFile(path)));
        EXPECT_EQ(box.captured(1), QString::fromLatin1(c.mediaBox));
    }
}

// A page whose file gives no resolution is exported at the resolution it is shown and placed with, in
// every format, decoded or taken over as it is.
TEST_F(ImageSaverTest, PagesWithoutResolutionAreWrittenAtTheAssumedOneInEveryFormat)
{
    const QString source = File(QStringLiteral("source.tif"));
    {
        // The block destroys this saver before the file is read.
        CImageSaver plain(nullptr);
        SaveOne(plain, source, MakeImage(Image::CT_BlackWhite, 300, 600, 0));
    }
    const std::optional<Image::CEncodedPage> encoded = Image::ReadEncodedPage(source, 0);
    // The cases that take the page over dereference this value, so the test must stop here if
    // there is none.
    ASSERT_TRUE(encoded);

    CImageSavingOptions tiff;
    tiff.Format = ImageFormat::Tif;
    tiff.Color = ImageColor::BlackWhite;
    CImageSavingOptions png;
    png.Format = ImageFormat::Png;
    png.Color = ImageColor::Gray;
    const struct
    {
        const char* name;
        const CImageSavingOptions* options;
        // Chooses between copying the encoded page and saving a decoded one. The source is a
        // black-and-white TIFF page, which fits the TIFF cases; PNG is tested only with a decoded
        // page.
        bool takeOver;
    } cases[] = {{"tif", nullptr, false},
                 {"tif", nullptr, true},
                 {"tif", &tiff, false},
                 {"tif", &tiff, true},
                 {"png", &png, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.options ? " with options" : "") + (c.takeOver ? " taken over" : ""));
        CImageSaver saver(c.options);
        const QString path = File(QStringLiteral("page.") + QLatin1String(c.name));
        saver.BeginFile(path);
        if (c.takeOver) {
            // The result must be true, since false would mean that the page was not taken over and
            // the file would lack it.
            ASSERT_TRUE(saver.SaveEncodedPage(*encoded));
        } else {
            // A colour image, so the cases with options also have to convert it, and the assumed
            // resolution must survive that.
            saver.SavePage(*MakeImage(Image::CT_Color, 300, 600, 0));
        }
        saver.EndFile();
        const Image::CImageInfo info = ReadPage(path)->GetImageInfo();
        EXPECT_EQ(info.XResolution, Image::AssumedResolution);
        EXPECT_EQ(info.YResolution, Image::AssumedResolution);
    }
}

// SavePage returns the number of the page within the open file, so counting starts again at 1 for
// the second file. That file also mixes black-and-white and colour pages.
TEST_F(ImageSaverTest, EachFileHoldsThePagesSavedWhileItWasOpen)
{
    CImageSaver saver(nullptr);
    saver.BeginFile(File(QStringLiteral("one.tif")));
    EXPECT_EQ(saver.SavePage(*MakeImage(Image::CT_Gray)), 1);
    saver.EndFile();
    saver.BeginFile(File(QStringLiteral("two.tif")));
    saver.SavePage(*MakeImage(Image::CT_BlackWhite));
    EXPECT_EQ(saver.SavePage(*MakeImage(Image::CT_Color)), 2);
    saver.EndFile();

    EXPECT_EQ(PageCount(File(QStringLiteral("one.tif"))), 1);
    EXPECT_EQ(PageCount(File(QStringLiteral("two.tif"))), 2);
    EXPECT_EQ(ReadPage(File(QStringLiteral("two.tif")), 1)->GetColorType(), Image::CT_Color);
}

// Reset is called here on a file without pages, where EndFile is not used. The second call shows
// that it may also be made when no file is open.
TEST_F(ImageSaverTest, ResetClosesTheFileSoThatAnotherCanBeOpened)
{
    CImageSaver saver(nullptr);
    saver.BeginFile(File(QStringLiteral("broken.tif")));
    saver.Reset();
    EXPECT_FALSE(saver.IsFileOpen());
    saver.Reset();
    SaveOne(saver, File(QStringLiteral("next.tif")), MakeImage(Image::CT_Gray));
    EXPECT_EQ(PageCount(File(QStringLiteral("next.tif"))), 1);
}

// Saving or ending needs an open file, and beginning needs that none is open. The last line fails
// because page.tif is still open.
TEST_F(ImageSaverTest, CallsOutOfOrderAreInternalErrors)
{
    const CPtr<Image::IImage> image = MakeImage(Image::CT_Gray);
    CImageSaver saver(nullptr);
    EXPECT_THROW(saver.SavePage(*image), CInternalError);
    EXPECT_THROW(saver.EndFile(), CInternalError);
    saver.BeginFile(File(QStringLiteral("page.tif")));
    EXPECT_THROW(saver.BeginFile(File(QStringLiteral("other.tif"))), CInternalError);
}

TEST_F(ImageSaverTest, AWriteThatFailsRaises)
{
    const CPtr<Image::IImage> image = MakeImage(Image::CT_Color, 400, 400);
    CImageSaver saver(nullptr);
    // The device /dev/full can be opened but refuses every write for lack of space, while the
    // other path lies in a folder that does not exist.
    for (const QString& path : {QStringLiteral("/dev/full"), File(QStringLiteral("missing/page.tif"))}) {
        SCOPED_TRACE(path.toStdString());
        // Both calls stand in one block because the failure may show on opening or only when the
        // page is written.
        EXPECT_THROW(
            {
                saver.BeginFile(path);
                saver.SavePage(*image);
            },
            CException);
        // A failed write can leave the file open, and then the next BeginFile would throw for the
        // wrong order and not for the path under test.
        saver.Reset();
    }
}
