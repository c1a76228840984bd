// Times the barcode search for the default type set on an A4 page at 300 dots per inch, black and white
// and gray, against zbar (Debian's libzbar0 and zbar-tools) on the same page, in two ways kept apart:
// - the search alone: our library call on the page in memory against zbar's library decode in the same
//   process (with the conversion of the page to the 8-bit rows zbar takes);
// - whole processes: this program started on the page's image file (reading it, searching, printing the
//   values) against zbarimg on the same file.
// Every reading's values are checked: ours must be exactly what was drawn, and zbar's (in process and
// zbarimg) exactly ours of the types zbar reads (it has no patch codes). A difference is printed and makes
// the benchmark fail.

#include "BarcodeDrawing.h"
#include "BestTime.h"
#include "SeparatorSheet.h"
#include "ZBarAlone.h"

#include "Platform/Barcode/BarcodeSearch.h"

#include <leptonica/allheaders.h>
#include <zbar.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace VexaBarcodes;
using namespace Qt::StringLiterals;
namespace Draw = BarcodeDrawing;

namespace
{
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kRepeats = 5;

using Values = std::set<std::string>;

// What the page below carries; zbar reads all of it but the patch code.
const Values kDrawn = {"Patch II", "INV-2024-001", "00123456789012", "DOC-0042-A", "4006381333931"};
const std::string kPatch = "Patch II";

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

Values Search(Pix* page)
{
    Values values;
    for (const CFoundBarcode& found : FindBarcodes(page, {}, DefaultBarcodeTypes, AllBarcodeOrientations, false))
        values.insert(found.Text.toStdString());
    return values;
}

// zbar's own decode of the page in this process, as an application of the library does it: the page as
// 8-bit rows, every symbology zbar has switched on.
Values ZBarDecode(Pix* page)
{
    using namespace zbar;
    Pix* gray = pixConvertTo8(page, 0);
    const int width = int(pixGetWidth(gray));
    const int height = int(pixGetHeight(gray));
    std::vector<unsigned char> rows(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = pixGetData(gray) + size_t(y) * pixGetWpl(gray);
        for (int x = 0; x < width; ++x)
            rows[size_t(y) * size_t(width) + size_t(x)] = (unsigned char)GET_DATA_BYTE(line, x);
    }
    pixDestroy(&gray);
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(width), unsigned(height));
    zbar_image_set_data(image, rows.data(), rows.size(), nullptr);
    Values values;
    if (zbar_scan_image(scanner, image) >= 0)
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol; symbol = zbar_symbol_next(symbol))
            values.insert(zbar_symbol_get_data(symbol));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return values;
}

// The values a process printed, one a line.
Values Lines(const QByteArray& output)
{
    Values values;
    for (const QByteArray& line : output.split('\n'))
        if (!line.isEmpty())
            values.insert(line.toStdString());
    return values;
}

// Runs the program to its end and gives what it printed.
QByteArray Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

std::string Join(const Values& values)
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ", ") + value;
    return text;
}

// Compares a reading with what it should be; prints the difference.
bool Check(const char* page, const char* who, const Values& read, const Values& expected)
{
    if (read == expected)
        return true;
    std::printf("%s page, %s read [%s], expected [%s]\n", page, who, Join(read).c_str(), Join(expected).c_str());
    return false;
}

// Our whole process on an image file: read it, search it, print the values one a line.
int ReadFile(const char* path)
{
    Pix* page = pixRead(path);
    if (!page)
        return 2;
    for (const std::string& value : Search(page))
        std::printf("%s\n", value.c_str());
    pixDestroy(&page);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return ReadFile(argv[2]);
    QCoreApplication application(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir folder;
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        std::printf("zbarimg is not installed (Debian package zbar-tools); no process comparison\n");

    Image::CPixPtr blackWhite = MakePage();
    Image::CPixPtr gray = Draw::ToGray(blackWhite.get(), 40, 230);
    const struct
    {
        const char* Name;
        Pix* Page;
    } pages[] = {{"black and white", blackWhite.get()}, {"gray", gray.get()}};
    Values zbarExpected = kDrawn;
    zbarExpected.erase(kPatch);

    std::printf("%-16s %6s | %10s %10s %6s | %11s %11s %6s\n", "A4, 300 dpi", "values", "search ms", "zbar ms", "ratio",
                "process ms", "zbarimg ms", "ratio");
    std::string searchRatios, processRatios;
    bool valuesRight = true;
    for (const auto& page : pages) {
        const QString path = folder.filePath(QStringLiteral("%1.png").arg(page.Name).replace(' ', '-'));
        pixSetResolution(page.Page, 300, 300);
        pixWrite(QFile::encodeName(path).constData(), page.Page, IFF_PNG);

        // The search alone: both libraries on the page in memory.
        Values ours, zbar;
        const double search = BestMilliseconds([&] { ours = Search(page.Page); }, kRepeats);
        const double zbarSearch = BestMilliseconds([&] { zbar = ZBarDecode(page.Page); }, kRepeats);
        valuesRight = Check(page.Name, "the search", ours, kDrawn) && valuesRight;
        valuesRight = Check(page.Name, "zbar", zbar, zbarExpected) && valuesRight;

        // Whole processes on the image file.
        Values oursProcess, zbarimgValues;
        const double process = BestMilliseconds([&] { oursProcess = Lines(Run(self, {u"--read"_s, path})); }, kRepeats);
        valuesRight = Check(page.Name, "our process", oursProcess, kDrawn) && valuesRight;
        double zbarProcess = 0;
        if (!zbarimg.isEmpty()) {
            zbarProcess = BestMilliseconds(
                [&] {
                    zbarimgValues = Lines(Run(zbarimg, {u"-q"_s, u"--raw"_s, u"--nodbus"_s, path}));
                },
                kRepeats);
            valuesRight = Check(page.Name, "zbarimg", zbarimgValues, zbarExpected) && valuesRight;
        }
        std::printf("%-16s %6zu | %10.1f %10.1f %6.2f | %11.1f %11.1f %6.2f\n", page.Name, ours.size(), search,
                    zbarSearch, search / zbarSearch, process, zbarProcess,
                    zbarProcess > 0 ? process / zbarProcess : 0.0);
        char text[160];
        std::snprintf(text, sizeof text, "%s%s %.2f", searchRatios.empty() ? "" : ", ", page.Name, search / zbarSearch);
        searchRatios += text;
        if (zbarProcess > 0) {
            std::snprintf(text, sizeof text, "%s%s %.2f", processRatios.empty() ? "" : ", ", page.Name,
                          process / zbarProcess);
            processRatios += text;
        }
    }
    std::printf("values: %s\n", valuesRight ? "ours are the drawn ones; zbar's and zbarimg's are ours of their types"
                                            : "DIFFERENT (above)");
    std::printf("barcode search / zbar decode, in process: %s\n", searchRatios.c_str());
    if (!processRatios.empty())
        std::printf("barcode search process / zbarimg process: %s\n", processRatios.c_str());

    // The search of document separation by a Code 128 sheet against zbar's own scan of the same page.
    Image::CPixPtr separator = MakeSeparatorSheet("SEP-0001", 7);
    std::string ours, theirs;
    const CPairedSpread separation = AlternatingSpread(
        [&] {
            const auto found = FindBarcodes(separator.get(), {}, BT_Code128, AllBarcodeOrientations, false);
            ours = found.size() == 1 ? found[0].Text.toStdString() : std::string();
        },
        [&] { theirs = ReadCode128WithZBarAlone(separator.get()); }, kRepeats);
    const bool separatorRight = ours == "SEP-0001" && theirs == ours;
    if (!separatorRight)
        std::printf("separator sheet: the search read \"%s\", zbar \"%s\"\n", ours.c_str(), theirs.c_str());
    PrintSpreadRow("separator sheet, Code 128 search", "zbar alone", separation, 2.0);
    return valuesRight && separatorRight ? 0 : 1;
}
