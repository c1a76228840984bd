#pragma once

#include "BenchSupport.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QList>
#include <QStringList>

// A batch of black-and-white A4 letters at 300 dots per inch, as scanning leaves it: documents of pages
// whose image files are G4 TIFF, ten different pages repeated.
namespace LetterBatch
{
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// A page of text lines, as a scanned letter looks in black and white.
inline Pix* MakePage(uint32_t seed)
{
    Pix* pix = pixCreate(kWidth, kHeight, 1);
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int line = 0; line < 90; ++line) {
        int x = 200;
        while (x < kWidth - 300) {
            const int width = 30 + int(next() % 140);
            BOX* box = boxCreate(x, 300 + line * 35, width, 18 + int(next() % 6));
            pixSetInRectArbitrary(pix, box, 1);
            boxDestroy(&box);
            x += width + 20 + int(next() % 20);
        }
    }
    pixSetResolution(pix, 300, 300);
    return pix;
}

// The batch "Letters" with documents "Letter 1" … of pagesPerDocument pages each; the page image files
// of each document are returned in documentPages. The source pages are written into folder.
inline CBatch* Create(CWorkspace& workspace, const QString& folder, int documents, int pagesPerDocument,
                      QList<QStringList>& documentPages)
{
    auto* batch = new CBatch(workspace.AllocateBatchItemID(), {}, QStringLiteral("Letters"), {}, 2, -1, false, {});
    workspace.AppendChild(batch);
    workspace.RegisterBatch(batch);
    QStringList sources;
    for (int i = 0; i < pagesPerDocument; ++i) {
        Pix* page = MakePage(1000u + uint32_t(i));
        const QString path = folder + QStringLiteral("/source%1.tif").arg(i);
        if (pixWriteTiff(QFile::encodeName(path).constData(), page, IFF_TIFF_G4, "w") != 0)
            Fail("cannot write a source page");
        pixDestroy(&page);
        sources << path;
    }
    for (int d = 0; d < documents; ++d) {
        auto* document = new CDocument(workspace.AllocateDocumentItemID(), QStringLiteral("Letter %1").arg(d + 1), {},
                                       2, {}, nullptr, -1, {}, {});
        batch->AppendChild(document);
        batch->RegisterItem(document);
        QStringList files;
        for (int p = 0; p < pagesPerDocument; ++p) {
            auto* page = new CPage(workspace.AllocatePageItemID(), -1, 0, workspace.AllocatePageID(), 0,
                                   CPageSourceInfo(), -1, -1);
            document->AppendChild(page);
            batch->RegisterItem(page);
            const QString file = GetWorkspaceItemFilePath(page->Id, PageFileImage);
            QFile::copy(sources[p], file);
            files << file;
        }
        documentPages << files;
    }
    batch->UpdateDocumentIndices();
    batch->UpdatePageIndices(true);
    return batch;
}
} // namespace LetterBatch
