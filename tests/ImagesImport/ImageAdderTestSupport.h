#pragma once

#include "ImagesImport/ImageAdder.h"
#include "ImagesImport/ImageFiles.h"
#include "ImagesImport/PageProcessCallback.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/TiffStructure.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/Setup.h"
#include "Support/DamagedImageFiles.h"
#include "Workspace/PageAnalysisTestSupport.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

// A workspace, its main window faked, and image files written into a source folder for the image adder.
namespace ImageAdderTest
{
using namespace PageAnalysisTest;
using namespace Qt::StringLiterals;

// The main window's side of page processing: records progress and questions, answers from a list (Abort
// once the list is used up, as without a main window) and runs onPump at every pump.
class CFakePageCallback : public IPageProcessCallback
{
public:
    void ShowProgress(int32_t done, int32_t remaining) override
    {
        progress << QStringLiteral("%1/%2").arg(done).arg(remaining);
        if (onProgress)
            onProgress(done);
    }
    void ShowText(const CUnicodeString& text) override { progress << text; }
    void Hide() override { ++hides; }
    void ShowNote(const CUnicodeString& text) override { progress << text; }
    int32_t AskOnError(const CUnicodeString& text) override
    {
        questions << text;
        if (onQuestion)
            onQuestion();
        return answers.isEmpty() ? int32_t(AbortRetryIgnore::Abort) : answers.takeFirst();
    }
    void PumpMessages() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }

    QStringList progress;
    QStringList questions;
    QList<int32_t> answers;
    int32_t hides = 0;
    int32_t pumps = 0;
    std::function<void(int32_t)> onPump;
    std::function<void(int32_t done)> onProgress;
    std::function<void()> onQuestion;
};

// The main window stops a scan by cancelling its adder.
class CScanWorkspaceCallback : public CFakeWorkspaceCallback
{
public:
    void CancelScanning() override
    {
        ++cancelRequests;
        if (adder)
            adder->Cancel();
    }

    CImageAdder* adder = nullptr;
    int32_t cancelRequests = 0;
};

// Ways to damage one page of a TIFF file so that the file and its other pages still open but that page
// fails to decode.
enum class TPageDamage
{
    // Its compressed data overwritten with noise.
    Noise,
    // The first bytes of its compressed data inverted.
    FlippedBytes,
    // Its data said to lie beyond the end of the file.
    BadOffset,
    // Its data moved to the end of the file, which is then cut in the middle of it.
    Truncated
};

// Damages one page of a TIFF file of one strip per page (ZIP pages, as gray pages are written).
inline void DamagePage(const QString& path, int page, TPageDamage damage = TPageDamage::Noise)
{
    QByteArray bytes = ReadFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const Image::CTiffStructure tiff(data, size_t(bytes.size()));
    const QList<uint64_t> directories = tiff.Directories();
    ASSERT_LT(page, directories.size());
    const std::optional<Image::CTiffStructure::CEntry> offsets = tiff.Find(directories[page], 273);
    const std::optional<Image::CTiffStructure::CEntry> counts = tiff.Find(directories[page], 279);
    ASSERT_TRUE(offsets && counts && offsets->Count == 1 && offsets->Type == 4);
    const auto offset = qsizetype(*tiff.Number(*offsets));
    const auto count = qsizetype(*tiff.Number(*counts));
    const auto setOffset = [&](qsizetype value) {
        const auto little = qToLittleEndian(uint32_t(value));
        bytes.replace(qsizetype(offsets->Offset), sizeof little, reinterpret_cast<const char*>(&little), sizeof little);
    };
    switch (damage) {
    case TPageDamage::Noise: {
        uint32_t seed = 7;
        for (qsizetype i = 0; i < count; ++i)
            bytes[offset + i] = char((seed = seed * 1103515245 + 12345) >> 16);
        break;
    }
    case TPageDamage::FlippedBytes:
        for (qsizetype i = 0; i < std::min<qsizetype>(count, 16); ++i)
            bytes[offset + i] = char(~bytes[offset + i]);
        break;
    case TPageDamage::BadOffset:
        setOffset(bytes.size() + 4096);
        break;
    case TPageDamage::Truncated:
        setOffset(bytes.size());
        bytes += bytes.mid(offset, count / 2);
        break;
    }
    WriteFile(path, bytes);
}

// Gray pages with a line of text, written as one TIFF file: for each kind a page of 6 by 8 inches, or for
// 'A' one of A3 size in landscape.
inline void WriteGrayPages(const QString& path, const QByteArray& kinds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (int i = 0; i < kinds.size(); ++i) {
        CPixPtr page = kinds[i] == 'A' ? WhitePage(1654, 1169, 100) : WhitePage(600, 800, 100);
        AddText(page.get(), 50, 100 + 100 * i, "Invoice 2024");
        ASSERT_EQ(pixWriteTiff(QFile::encodeName(path).constData(), InGray(page.get()).get(), IFF_TIFF_ZIP,
                               i == 0 ? "w" : "a"),
                  0);
    }
}

inline void WriteGrayPages(const QString& path, int count)
{
    WriteGrayPages(path, QByteArray(count, 'p'));
}

// A page with a line of text: not empty, no barcode.
inline CPixPtr TextPage(int width = 1240, int height = 1754, int dpi = kDpi)
{
    CPixPtr page = WhitePage(width, height, dpi);
    AddText(page.get(), 150, 300, "Invoice 2024");
    return page;
}

class CImageAdderTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Image::RegisterImageClasses();
        VexaBarcodes::RegisterBarcodeClasses();
        FormAnalyzer::RegisterFormsClasses();
        FormAnalyzer::CreateGlobalFormAnalyzerParams()->SetTwoDimensionalCodes(false);
        pageCallback = CFakePageCallback();
        scanCallback.adder = nullptr;
        scanCallback.cancelRequests = 0;
        Reopen();
    }
    void TearDown() override
    {
        adder.reset();
        WorkspaceTest::TearDown();
    }

    // The workspace as the next start reads it; the adder goes with the workspace it added to.
    void Reopen()
    {
        adder.reset();
        workspace = std::make_unique<CWorkspace>(&scanCallback);
        workspace->Open();
    }

    // A fresh home and workspace for the next case of a table.
    void Restart()
    {
        TearDown();
        SetUp();
    }

    // Puts the content over every file of the application-data folder (or its sub-folder) that matches.
    static void OverwriteWorkspaceFiles(const QString& subfolder, const QString& mask, const QByteArray& content)
    {
        const QString folder = FileSystem::MergePath(GetApplicationDataPath(), subfolder);
        for (const QString& name : QDir(folder).entryList({mask}, QDir::Files))
            WriteFile(folder + u'/' + name, content);
    }

    CImageAdder& MakeAdder(const CSeparationOptions& separation = {}, const CImageProcessingOptions& processing = {},
                           int32_t mode = ImageAdderMode::Append, bool withCallback = true)
    {
        adder = std::make_unique<CImageAdder>(workspace.get(), separation, processing,
                                              withCallback ? &pageCallback : nullptr, mode, CUnicodeString());
        scanCallback.adder = adder.get();
        return *adder;
    }

    // Writes the image file "<name>" into the source folder and returns its path.
    QString Source(const QString& name, std::initializer_list<Pix*> pages)
    {
        const QString path = Path(u"in/"_s + name);
        WriteImageFile(path, pages);
        return path;
    }
    QString Source(const QString& name, const QByteArray& bytes)
    {
        const QString path = Path(u"in/"_s + name);
        WriteFile(path, bytes);
        return path;
    }

    // What a pass of a scan from the source folder hands to the adder.
    CArray<CUnicodeString> FolderFiles() const
    {
        CArray<CUnicodeString> masks;
        GetReadableFileMasks(masks);
        CArray<CUnicodeString> listed;
        ListImageFiles(listed, Path(u"in"_s), masks);
        RemoveUnreadableFiles(listed);
        return listed;
    }

    // Single-page text files "01.tif", "02.tif" … in the source folder.
    CArray<CUnicodeString> TextFiles(int count)
    {
        CPixPtr page = TextPage(600, 800, 100);
        CArray<CUnicodeString> files;
        for (int i = 1; i <= count; ++i)
            files.Add(Source(QStringLiteral("%1.tif").arg(i, 2, 10, QLatin1Char('0')), {page.get()}));
        return files;
    }

    // The tree: every batch in brackets, documents in parentheses (with "=barcode" when they have one),
    // pages by the title of their source file, ":index" for a page of a multipage file.
    QString Tree() const
    {
        QStringList batches;
        for (CWorkspaceItem* batch = workspace->First(); batch; batch = batch->Next()) {
            QStringList items;
            for (CWorkspaceItem* item = batch->First(); item; item = item->Next()) {
                if (item->GetType() == ItemType::Page) {
                    items << PageText(item);
                    continue;
                }
                QStringList pages;
                const QString barcode = CheckedCast<CDocument>(item)->GetBarcode();
                if (!barcode.isEmpty())
                    pages << u'=' + barcode;
                for (CWorkspaceItem* page = item->First(); page; page = page->Next())
                    pages << PageText(page);
                items << u'(' + pages.join(u' ') + u')';
            }
            batches << u'[' + items.join(u' ') + u']';
        }
        return batches.join(u' ');
    }

    static QString PageText(CWorkspaceItem* item)
    {
        const CPage* page = CheckedCast<CPage>(item);
        QString text = FileSystem::GetFileTitle(page->SourceInfo->SourceFile);
        if (page->SourceInfo->SourceFilePageIndex > 0 || page->RawId != -1)
            text += u':' + QString::number(page->SourceInfo->SourceFilePageIndex);
        return text;
    }

    QList<CPage*> Pages() const
    {
        QList<CPage*> pages;
        for (CWorkspaceItem* batch = workspace->First(); batch; batch = batch->Next()) {
            CBatch* b = CheckedCast<CBatch>(batch);
            for (CPage* page = b->GetFirstPage(); page; page = b->GetNextPage(page))
                pages << page;
        }
        return pages;
    }

    static QString PageFile(int32_t id, TPageFileKind kind) { return GetWorkspaceItemFilePath(id, kind); }
    static bool Exists(int32_t id, TPageFileKind kind) { return QFile::exists(PageFile(id, kind)); }

    CScanWorkspaceCallback scanCallback;
    CFakePageCallback pageCallback;
    std::unique_ptr<CImageAdder> adder;
};
} // namespace ImageAdderTest
