// Times the empty-page test on A4 pages at 300 dots per inch, black and white and gray, with the barcode
// layer's search: a blank page with scanner noise and a scan border, a page with only a barcode, and a
// full page of text. It runs with the default limits, and with one barcode allowed, which makes the test
// search the barcode page. The last line gives the milliseconds per page with the default limits.

#include "BestTime.h"
#include "Platform/Forms/EmptyPageDetectionParams.h"
#include "Platform/Forms/FormAnalyzer.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Objects/ObjectFactory.h"

#include "PageSamples.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace FormAnalyzer;
using namespace FormsTest;

namespace
{
constexpr int kRepeats = 5;

double Milliseconds(const std::function<void()>& work)
{
    work();
    return BestMilliseconds(work, kRepeats);
}

struct CPage
{
    const char* Name;
    std::function<void(Pix*)> Draw;
};
} // namespace

int main()
{
    RegisterFormsClasses();
    CPtr<IFormAnalyzer> analyzer = CreateObject<IFormAnalyzer>(QStringLiteral("FormAnalyzer"));
    CPtr<IEmptyPageDetectionParams> defaults =
        CreateObject<IEmptyPageDetectionParams>(QStringLiteral("EmptyPageDetectionParams"));
    CPtr<IEmptyPageDetectionParams> oneBarcode =
        CreateObject<IEmptyPageDetectionParams>(QStringLiteral("EmptyPageDetectionParams"));
    oneBarcode->SetMaxBarcodesCount(1);

    const CPage pages[] = {
        {"blank, noise and border",
         [](Pix* pix) {
             AddSpeckles(pix, 20000);
             FillRect(pix, {0, 0, 70, kA4Height});
         }},
        {"barcode only",
         [](Pix* pix) {
             AddSpeckles(pix, 5000);
             AddCode128(pix, "SEP-0042", 800, 1500);
         }},
        {"full page of text",
         [](Pix* pix) {
             for (int line = 0; line < 60; ++line)
                 AddText(pix, 250, 250 + line * 50, "The quick brown fox jumps over the lazy dog, 0123456789 times.");
         }},
    };

    std::printf("%-26s %-16s %18s %18s\n", "page", "kind", "defaults: empty ms", "1 barcode: empty ms");
    double total[2] = {0, 0};
    for (const CPage& page : pages) {
        CPixPtr sheet = BlankPage();
        page.Draw(sheet.get());
        for (const bool gray : {false, true}) {
            CPtr<Image::IImage> image = MakeImage(gray ? InGray(sheet.get()).get() : sheet.get());
            bool empty[2] = {false, false};
            const double ms[2] = {
                Milliseconds([&] { empty[0] = analyzer->IsEmptyPage(image.Get(), defaults.Get()); }),
                Milliseconds([&] { empty[1] = analyzer->IsEmptyPage(image.Get(), oneBarcode.Get()); })};
            std::printf("%-26s %-16s %8s %9.1f %8s %9.1f\n", page.Name, gray ? "gray" : "black and white",
                        empty[0] ? "yes" : "no", ms[0], empty[1] ? "yes" : "no", ms[1]);
            total[gray] += ms[0];
        }
    }
    const double count = double(std::size(pages));
    std::printf("milliseconds per page with the default limits: black and white %.1f, gray %.1f\n", total[0] / count,
                total[1] / count);
    return 0;
}
