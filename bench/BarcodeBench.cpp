// Times the barcode search for the default type set on an A4 page at 300 dots per inch, black and white
// and gray, and zbarimg (Debian's zbar-tools) on the same pages as image files. The last two lines give the
// ratio of the search (with reading the file, as zbarimg does) to zbarimg and the milliseconds per page.

#include "BarcodeDrawing.h"
#include "BestTime.h"
#include "SeparatorSheet.h"
#include "ZBarAlone.h"

#include "Platform/Barcode/BarcodeSearch.h"

#include <leptonica/allheaders.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;

namespace
{
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kRepeats = 5;

// A separator-like page: a patch code along the top, lines of text, and four linear symbols.
Image::CPixPtr MakePage()
{
    Image::CPixPtr page = Draw::Page(kWidth, kHeight);
    Image::CPixPtr patch = Draw::DrawLinear(Draw::Patch("Patch II"), 24, 750, 72);
    Draw::Place(page.get(), patch.get(), 200, 60, BO_TopToDown);
    Draw::AddTextLikeStrokes(page.get(), {200, 600, 2280, 2700}, 4);
    Image::CPixPtr code39 = Draw::DrawLinear(Draw::Code39("INV-2024-001"), 4, 150, 60);
    Draw::Place(page.get(), code39.get(), 200, 2800);
    Image::CPixPtr itf = Draw::DrawLinear(Draw::Interleaved25("00123456789012"), 4, 150, 60);
    Draw::Place(page.get(), itf.get(), 1300, 2800);
    Image::CPixPtr code128 = Draw::DrawWithZXing("Code128", "DOC-0042-A", 600, 150, 40);
    Draw::Place(page.get(), code128.get(), 200, 3150);
    Image::CPixPtr ean = Draw::DrawWithZXing("EAN13", "4006381333931", 450, 150, 40);
    Draw::Place(page.get(), ean.get(), 1300, 3150);
    Draw::AddSpeckles(page.get(), 0.0005, 9);
    return page;
}

double Milliseconds(const std::function<void()>& work)
{
    return BestMilliseconds(work, kRepeats);
}
} // namespace

int main()
{
    QTemporaryDir folder;
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        std::printf("zbarimg is not installed (Debian package zbar-tools); no comparison\n");

    Image::CPixPtr blackWhite = MakePage();
    Image::CPixPtr gray = Draw::ToGray(blackWhite.get(), 40, 230);
    const struct
    {
        const char* Name;
        Pix* Page;
    } pages[] = {{"black and white", blackWhite.get()}, {"gray", gray.get()}};

    std::printf("%-16s %6s %12s %12s %12s\n", "A4, 300 dpi", "found", "search ms", "+ file ms", "zbarimg ms");
    std::string summary, ratios;
    for (const auto& page : pages) {
        const std::string path = folder.filePath(QStringLiteral("%1.png").arg(page.Name).replace(' ', '-')).toStdString();
        pixSetResolution(page.Page, 300, 300);
        pixWrite(path.c_str(), page.Page, IFF_PNG);

        size_t found = 0;
        const double search = Milliseconds([&] {
            found = FindBarcodes(page.Page, {}, DefaultBarcodeTypes, AllBarcodeOrientations, false).size();
        });
        const double withFile = Milliseconds([&] {
            Pix* read = pixRead(path.c_str());
            FindBarcodes(read, {}, DefaultBarcodeTypes, AllBarcodeOrientations, false);
            pixDestroy(&read);
        });
        double zbar = 0;
        if (!zbarimg.isEmpty())
            zbar = Milliseconds([&] {
                QProcess process;
                process.setStandardOutputFile(QProcess::nullDevice());
                process.setStandardErrorFile(QProcess::nullDevice());
                process.start(zbarimg, {QStringLiteral("-q"), QStringLiteral("--nodbus"), QString::fromStdString(path)});
                process.waitForFinished(-1);
            });
        std::printf("%-16s %6zu %12.1f %12.1f %12.1f\n", page.Name, found, search, withFile, zbar);
        char text[160];
        std::snprintf(text, sizeof text, "%s%s %.1f", summary.empty() ? "" : ", ", page.Name, search);
        summary += text;
        if (zbar > 0) {
            std::snprintf(text, sizeof text, "%s%s %.2f", ratios.empty() ? "" : ", ", page.Name, withFile / zbar);
            ratios += text;
        }
    }
    if (!ratios.empty())
        std::printf("barcode search / zbarimg (with reading the file): %s\n", ratios.c_str());
    std::printf("barcode search, ms per page: %s\n", summary.c_str());

    // The search of document separation by a Code 128 sheet against zbar's own scan of the same page.
    Image::CPixPtr separator = MakeSeparatorSheet("SEP-0001", 7);
    std::string ours, theirs;
    const CPairedTimes separation = BestAlternating(
        [&] {
            const auto found = FindBarcodes(separator.get(), {}, BT_Code128, AllBarcodeOrientations, false);
            ours = found.size() == 1 ? found[0].Text.toStdString() : std::string();
        },
        [&] { theirs = ReadCode128WithZBarAlone(separator.get()); }, kRepeats);
    if (ours != "SEP-0001" || theirs != ours)
        std::printf("separator sheet: the search read \"%s\", zbar \"%s\"\n", ours.c_str(), theirs.c_str());
    PrintPairedRow("separator sheet, Code 128 search", "zbar alone", separation, 2.0);
    return 0;
}
