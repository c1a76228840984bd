// Times decoding and encoding of an A4 page at 300 dots per inch (black and white, gray, colour) through
// the image library and through Leptonica's own calls, the growth of a 100-page G4 TIFF, and reading all
// pages of TIFF documents of up to 10,000 pages in order. The last line is the ratio of the layer's time to
// Leptonica's over all pairs.

#include "BestTime.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/ObjectFactory.h"

#include <leptonica/allheaders.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Image;

namespace
{
// Each row of the format table gets a freshly drawn page that the layer and Leptonica both encode,
// each to its own file in a temporary folder. Both then decode the file the layer wrote, so
// encoding has to run first. The times of these pairs add up to two totals, whose quotient is the
// closing ratio. The long TIFF runs come afterwards, time the layer alone and stay out of that
// ratio.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kRepeats = 3;

// A page that compresses like a scan: lines of words, a photo-like area with noise.
Pix* MakePage(TColorType type)
{
    // In a 32-bit Pix red is the top byte, then green, then blue, so 0xf8f4f000 is a light paper
    // tone. The caller owns the returned Pix and must destroy it.
    Pix* pix = pixCreate(kWidth, kHeight, 32);
    pixSetAllArbitrary(pix, 0xf8f4f000);
    // The fixed seed makes each call draw the same page, so the gray and black-and-white pages are
    // conversions of the very same colour drawing.
    uint32_t seed = 12345;
    // The multiplication wraps modulo 2^32 by design; the shift drops the low bits, which repeat
    // with short periods, and leaves 0 to 65535.
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int line = 0; line < 90; ++line)
        for (int word = 0; word < 14; ++word) {
            // Boxes stay on the page: the last word ends by 2150 + 29 + 129 = 2308 of 2480, and
            // the last line at 3415 + 22 = 3437 of 3508.
            BOX* box = boxCreate(200 + word * 150 + int(next() % 30), 300 + line * 35, 60 + int(next() % 70), 22);
            pixSetInRectArbitrary(pix, box, 0x20202000);
            boxDestroy(&box);
        }
    for (int y = 1200; y < 2000; ++y)
        for (int x = 400; x < 2000; ++x) {
            const uint32_t noise = next() % 24;
            // The modulo keeps each component within its byte, so sums past 255 wrap to dark. For
            // x = 800, y = 1600 and noise 10 the pixel is red 110, green 410 % 256 = 154, blue
            // 150.
            pixSetPixel(pix, x, y,
                        ((x / 8 + noise) % 256) << 24 | ((y / 4 + noise) % 256) << 16 | ((x + y) / 16 % 256) << 8);
        }
    pixSetSpp(pix, 3);
    pixSetResolution(pix, 300, 300);
    Pix* result = nullptr;
    if (type == CT_Color)
        return pix;
    Pix* gray = pixConvertRGBToGray(pix, 0.299f, 0.587f, 0.114f);
    pixDestroy(&pix);
    if (type == CT_Gray)
        return gray;
    // Values below 128 become black: text at gray 32 turns black, paper at about 245 turns white,
    // and the photo area breaks up into dots.
    result = pixThresholdToBinary(gray, 128);
    pixCopyResolution(result, gray);
    pixDestroy(&gray);
    return result;
}

// Both sides of a pair go through here, so they get the same number of repeats. The work must bear
// repeating; the encoders simply write to the same path again.
double Milliseconds(const std::function<void()>& work)
{
    return BestMilliseconds(work, kRepeats);
}

struct CCase
{
    const char* name;
    TFileFormat format;
    int32_t mode;
    // Reaches only the layer's parameters; Leptonica's setting sits inside leptonicaWrite. The two
    // must be kept equal by hand: 75 is also what pixWrite uses for JPEG.
    int32_t quality;
    TColorType type;
    std::function<void(Pix*, const char*)> leptonicaWrite;
};
} // namespace

int main()
{
    RegisterImageClasses();
    CPtr<IImageServices> services = CreateObject<IImageServices>(QStringLiteral("Image.ImageServices"));
    CPtr<IExtensionsManager> formats = services->GetExtensionsManager();
    formats->LoadExtensions();
    QTemporaryDir folder;

    auto leptonicaFile = [](int format) {
        // Captured by value, because the returned function outlives this call's parameter.
        return [format](Pix* pix, const char* path) { pixWrite(path, pix, format); };
    };
    auto leptonicaPdf = [](int type, int quality) {
        return [type, quality](Pix* pix, const char* path) {
            l_uint8* data = nullptr;
            size_t size = 0;
            // Leptonica allocates the PDF buffer and the caller must free it, hence lept_free
            // after the write.
            pixConvertToPdfData(pix, type, quality, &data, &size, 0, 0, 300, nullptr, nullptr, 0);
            l_binaryWrite(path, "w", data, size);
            lept_free(data);
        };
    };
    const CCase cases[] = {
        {"TIFF G4", FF_Tiff, 4, 75, CT_BlackWhite, leptonicaFile(IFF_TIFF_G4)},
        {"TIFF ZIP", FF_Tiff, 12, 75, CT_Gray, leptonicaFile(IFF_TIFF_ZIP)},
        {"TIFF ZIP", FF_Tiff, 17, 75, CT_Color, leptonicaFile(IFF_TIFF_ZIP)},
        {"TIFF LZW", FF_Tiff, 15, 75, CT_Color, leptonicaFile(IFF_TIFF_LZW)},
        {"PNG", FF_Png, 5, 75, CT_BlackWhite, leptonicaFile(IFF_PNG)},
        {"PNG", FF_Png, 8, 75, CT_Gray, leptonicaFile(IFF_PNG)},
        {"PNG", FF_Png, 12, 75, CT_Color, leptonicaFile(IFF_PNG)},
        {"BMP", FF_Bmp, 1, 75, CT_BlackWhite, leptonicaFile(IFF_BMP)},
        {"BMP", FF_Bmp, 6, 75, CT_Color, leptonicaFile(IFF_BMP)},
        {"JPEG", FF_Jpeg, 1, 75, CT_Gray, leptonicaFile(IFF_JFIF_JPEG)},
        {"JPEG", FF_Jpeg, 2, 75, CT_Color, leptonicaFile(IFF_JFIF_JPEG)},
        // Quality 40 makes the same 34 dB that Leptonica's default aims at.
        {"JPEG 2000", FF_Jpeg2k, 2, 40, CT_Color, leptonicaFile(IFF_JP2)},
        {"PDF G4", FF_Pdf, 9, 75, CT_BlackWhite, leptonicaPdf(L_G4_ENCODE, 0)},
        {"PDF JPEG", FF_Pdf, 1, 75, CT_Color, leptonicaPdf(L_JPEG_ENCODE, 75)},
        {"PDF Flate", FF_Pdf, 4, 75, CT_Gray, leptonicaPdf(L_FLATE_ENCODE, 0)},
    };
    // Indexed by TColorType, so the order must follow the values of that enumeration.
    const char* kinds[] = {"black and white", "gray", "colour"};

    std::printf("%-10s %-16s %-7s %10s %10s %7s\n", "format", "kind", "work", "layer ms", "lept. ms", "ratio");
    double layerTotal = 0;
    double leptonicaTotal = 0;
    for (const CCase& c : cases) {
        Pix* pix = MakePage(c.type);
        // The clone is a second reference to the same pixels, so both sides encode identical data
        // and pix stays valid for Leptonica until it is destroyed at the end of the round.
        CPtr<IImage> image = CreateImage(CPixPtr(pixClone(pix)));
        CPtr<IImageFileFormat> format = formats->GetFileFormatByCode(c.format);
        CPtr<IImageSaveParams> params = format->CreateSaveParams();
        params->SetMode(c.mode);
        params->SetQuality(c.quality);
        const QByteArray layerPath = folder.filePath(QStringLiteral("layer")).toLocal8Bit();
        const QByteArray leptonicaPath = folder.filePath(QStringLiteral("leptonica")).toLocal8Bit();

        // A new writer is made for every repeat, so creating and releasing it counts as encoding
        // time.
        const double layerWrite =
            Milliseconds([&] { format->CreatePageWriter(QString::fromLocal8Bit(layerPath))->Write(*image, *params); });
        const double leptonicaWrite = Milliseconds([&] { c.leptonicaWrite(pix, leptonicaPath.constData()); });
        std::printf("%-10s %-16s %-7s %10.1f %10.1f %7.2f\n", c.name, kinds[c.type], "encode", layerWrite,
                    leptonicaWrite, layerWrite / leptonicaWrite);
        layerTotal += layerWrite;
        leptonicaTotal += leptonicaWrite;

        // Leptonica cannot read PDF, so those rows add only their encoding times to the totals.
        if (c.format != FF_Pdf) {
            const double layerRead =
                Milliseconds([&] { services->OpenImageFile(QString::fromLocal8Bit(layerPath), 0)->GetPage(0); });
            const double leptonicaRead = Milliseconds([&] {
                // Reads the layer's file, not Leptonica's own, so both decoders work on the same
                // bytes.
                Pix* read = pixRead(layerPath.constData());
                pixDestroy(&read);
            });
            std::printf("%-10s %-16s %-7s %10.1f %10.1f %7.2f\n", c.name, kinds[c.type], "decode", layerRead,
                        leptonicaRead, layerRead / leptonicaRead);
            // Milliseconds are summed, not ratios, so slow formats weigh more in the final figure
            // than fast ones.
            layerTotal += layerRead;
            leptonicaTotal += leptonicaRead;
        }
        pixDestroy(&pix);
    }

    // A long G4 document: the time per page stays the same as the file grows.
    Pix* page = MakePage(CT_BlackWhite);
    CPtr<IImage> image = CreateImage(CPixPtr(pixClone(page)));
    CPtr<IImageFileFormat> tiff = formats->GetFileFormatByCode(FF_Tiff);
    CPtr<IImageSaveParams> params = tiff->CreateSaveParams();
    params->SetMode(4);
    for (const int pages : {10, 50, 100}) {
        const double total = Milliseconds([&] {
            // The writer lives inside the timed function, so whatever it does on release is part
            // of the total.
            CPtr<IPageWriter> writer = tiff->CreatePageWriter(folder.filePath(QStringLiteral("long.tif")));
            for (int i = 0; i < pages; ++i)
                writer->Write(*image, *params);
        });
        std::printf("G4 TIFF of %3d pages: %8.1f ms, %6.2f ms a page\n", pages, total, total / pages);
    }
    pixDestroy(&page);

    // Reading a long document page after page: each page is found from where its directory lies, so the
    // time per page stays the same however many pages come before it.
    CPtr<IImage> small = CreateImage(CPixPtr(pixCreate(200, 100, 1)));
    for (const int pages : {1000, 5000, 10000}) {
        const QString path = folder.filePath(QStringLiteral("pages.tif"));
        {
            // The inner block releases the writer before the file is opened for reading.
            CPtr<IPageWriter> writer = tiff->CreatePageWriter(path);
            for (int i = 0; i < pages; ++i)
                writer->Write(*small, *params);
        }
        const double total = BestMilliseconds(
            [&] {
                CPtr<IImageDocument> document = services->OpenImageFile(path, 0);
                // A wrong page count stops the program, since dividing by pages would then give a
                // false time per page.
                if (document->GetPageCount() != pages)
                    std::abort();
                for (int i = 0; i < pages; ++i) {
                    document->GetPageInfo(i);
                    document->GetPage(i);
                }
            },
            1);
        std::printf("TIFF of %5d pages read in order: %9.1f ms, %6.3f ms a page\n", pages, total, total / pages);
    }

    std::printf("layer/leptonica time ratio: %.3f\n", layerTotal / leptonicaTotal);
    return 0;
}
