#pragma once

#include "Platform/Barcode/BarcodeClasses.h"
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/PixPtr.h"
#include "Platform/Image/Rect.h"
#include "Services/Log/Log.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Support/PageDrawing.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"
#include "Workspace/PageImages/PageAnalysis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <leptonica/allheaders.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

// Pages drawn for the separation tests and written as the files of a page, and a fixture that keeps each
// test's files and analysis classes apart.
namespace PageAnalysisTest
{
using Image::CPixPtr;
using Image::CRect;

constexpr int kDpi = 300;

inline CPixPtr WhitePage(int width = 1240, int height = 1754, int dpi = kDpi)
{
    CPixPtr pix(pixCreate(width, height, 1));
    pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

using PageDrawing::AddText;
using PageDrawing::FillRect;

// A patch code read from left to right: four bars of 0.08 inch (narrow) or 0.20 inch (wide), narrow
// spaces, 2.5 inches long. `wide` has the first bar in its highest of four bits (Patch II: 0b1001).
inline void AddPatch(Pix* pix, unsigned wide, int x, int y)
{
    const int narrow = 24;
    for (int k = 0; k < 4; ++k) {
        const int width = (wide >> (3 - k)) & 1u ? narrow * 5 / 2 : narrow;
        FillRect(pix, {x, y, x + width, y + 31 * narrow});
        x += width + narrow;
    }
}

// A symbol of zxing-cpp's writer with `module` pixels per module; a linear one `height` pixels high.
inline CRect AddSymbol(Pix* pix, ZXing::BarcodeFormat format, const std::string& text, int x, int y, int module = 3,
                       int height = 200)
{
    const ZXing::BitMatrix symbol = ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0);
    const bool linear = symbol.height() == 1;
    const int rows = linear ? 1 : symbol.height();
    const int rowHeight = linear ? height : module;
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < symbol.width(); ++i)
            if (symbol.get(i, row))
                FillRect(pix, {x + i * module, y + row * rowHeight, x + (i + 1) * module, y + (row + 1) * rowHeight});
    return {x, y, x + symbol.width() * module, y + rows * rowHeight};
}

// Specks of 1 to 2 pixels, as a scanner leaves them.
inline void AddSpeckles(Pix* pix, int count, uint32_t seed = 11)
{
    PageDrawing::AddSpeckles(pix, count, seed, 2);
}

inline CPixPtr InGray(Pix* pix)
{
    CPixPtr gray(pixConvert1To8(nullptr, pix, 255, 0));
    pixCopyResolution(gray.get(), pix);
    return gray;
}

// Writes the pages as one file: TIFF (G4 for black and white), several pages in order. One page without a
// resolution is written as PNG, because Leptonica gives every TIFF page one.
inline void WriteImageFile(const QString& path, std::initializer_list<Pix*> pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    if (pages.size() == 1 && pixGetXRes(*pages.begin()) == 0) {
        if (pixWrite(name.constData(), *pages.begin(), IFF_PNG) != 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        return;
    }
    const char* mode = "w";
    for (Pix* page : pages) {
        const int format = pixGetDepth(page) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP;
        if (pixWriteTiff(name.constData(), page, format, mode) != 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        mode = "a";
    }
}

inline void WritePageFile(int32_t id, TPageFileKind kind, std::initializer_list<Pix*> pages)
{
    WriteImageFile(GetWorkspaceItemFilePath(id, kind), pages);
}

inline void WriteTextFile(int32_t id, TPageFileKind kind, const QByteArray& bytes)
{
    const QString path = GetWorkspaceItemFilePath(id, kind);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The text of the application log.
inline QString LogText()
{
    QFile file(GetLogFolderFilePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// Each test starts with an empty application-data folder, the library's own analysis classes and the
// two-dimensional codes switched off; classes that a test replaces are put back afterwards.
class CPageAnalysisTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Image::RegisterImageClasses();
        RestoreClasses();
    }
    void TearDown() override
    {
        RestoreClasses();
        TempHomeTest::TearDown();
    }

    static void RestoreClasses()
    {
        VexaBarcodes::RegisterBarcodeClasses();
        FormAnalyzer::RegisterFormsClasses();
        FormAnalyzer::CreateGlobalFormAnalyzerParams()->SetTwoDimensionalCodes(false);
    }

    RecordingWarningSink warnings;
};
} // namespace PageAnalysisTest
