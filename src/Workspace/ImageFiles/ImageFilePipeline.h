#pragma once

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/UnicodeString.h"
#include "Workspace/ImageFiles/ImageFilePageSink.h"
#include "Workspace/ImageFiles/ImageFileReadAhead.h"
#include "Workspace/ImageFiles/ImageFileSource.h"
#include "Workspace/ImageFiles/PendingMoves.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

class CWorkspace;

// The one road from an image file to pages of the workspace, which the workspace's adding of image files
// and the image adder of a scan both take. For each file:
// - the file is checked and opened once (CImageFileSource); its pages are read from that opening;
// - it is copied unchanged into the application-data folder, from the bytes that were read: a single image
//   as the page image file of its page, a multipage file as one raw file that its pages share. The copy is the workspace's own (never a
//   second name of the original), so nothing that writes the original later reaches a page. The raw image
//   is held by the pipeline while the file is added and gains one reference per page that refers to it;
// - each page is read before anything refers to it (every page, or only the first when the pages of a
//   multipage file are taken on trust; a page this program has just written is not read back), so that a
//   file whose first page cannot be read is neither copied nor taken. It is decoded once: at full size when
//   its pixels are wanted (it is split into two halves when "Shell/Batch" "SplitA3Page" is on and it is of A3
//   size, cleaned up by the sink, or looked at by the sink), else reduced while it is decoded, or only checked; the previews
//   that the window shows are made from that decoding. It is then handed to the sink. The files announced
//   with ReadAhead are read so on worker threads ahead of the pages placed;
// - a failure is put to the sink, which answers how to go on (ImageFilePage::TFailure); the identifiers
//   set aside for what was not added are given back. A retry reads the file again: its copy in the
//   workspace once that is placed.
// Originals handed over to be moved are removed by RemoveOriginals, only once the caller has saved their
// pages, and only when they are still the files that were copied. A file is taken in once one of its pages
// went into the workspace: its copy there is the whole file, and it is removed once the pass went over all
// its pages (each added, left out by the sink, or given up by the operator). The workspace records it as a
// pending move (CPendingMoves) with each page that goes in, so that neither a crash before the removal nor
// a pass that stopped inside the file (the next one goes on from the first page not taken) makes its pages
// twice. While a page is handed to the sink, the record as it stands with that page is held aside for it: a
// save made meanwhile (an event script of the page may wait while others save) holds the record with the
// page once the page is in the workspace, and the record before it otherwise, as when the delivery fails.
// Files that are the workspace's own already (the pages a scanner wrote into the application-data folder)
// are not copied: they are renamed into place.
class CImageFilePipeline
{
public:
    // What becomes of a file added.
    enum class TTransfer
    {
        // It stays where it is; the workspace gets a copy.
        Copy,
        // The workspace gets a copy, and the original is removed once its pages are saved (RemoveOriginals).
        Move,
        // The file is handed over to the workspace, on its file system: it becomes the page's file by a
        // rename, which is noted for the next durable save. A file that is not added is left where it was.
        Take
    };

    // followLinks: see CImageFileSource. readEveryPage: every page of a multipage file is decoded before it
    // is handed on, so that a damaged page fails by itself; else only the first one (a single image's).
    CImageFilePipeline(CWorkspace& workspace, IImageFilePageSink& sink, bool followLinks, bool readEveryPage);
    CImageFilePipeline(const CImageFilePipeline&) = delete;
    CImageFilePipeline& operator=(const CImageFilePipeline&) = delete;
    ~CImageFilePipeline();

    // The files that AddFile is about to be given, in order, with the transfer: they are read ahead on worker
    // threads. A file added that is not among them is read when it is added.
    void ReadAhead(const CArray<CUnicodeString>& paths, TTransfer transfer);

    struct COutcome
    {
        // The pages of the file: 0 for a file of none, 1 for a file that could not be opened.
        int32_t PageCount = 1;
        // False when the sink stopped: no further file.
        bool Go = true;
    };
    // Move: once every page is taken, the file is the pipeline's to remove (RemoveOriginals). Of a file that
    // an earlier pass took in and did not remove, only the pages it did not take are read, if any.
    // knownPage: the page of a single-image file that this program has just written (a scanner's page), when
    // known; the file is then not read back unless the page's pixels are needed.
    COutcome AddFile(const CUnicodeString& path, TTransfer transfer, const Image::CImageInfo& knownPage = {});

    // Removes the originals of the files added with Move since the last call. One that changed since it was
    // copied (another file under its name, other content, size or time) is kept and a log line says so,
    // so that the next pass takes it again. The records of the files removed are forgotten once their
    // folders are synced, so that the save that drops them follows the removals on the disk. removed: the
    // paths removed are added, and those of the files taken (TTransfer::Take) into the workspace since the
    // last call.
    void RemoveOriginals(CHashTable<CUnicodeString>& removed);

private:
    struct CFile;

    // How the files are read: as the sink and the window want them.
    CImageFileReadAhead::CPlan Plan() const;
    void OpenFile(CFile& file);
    // The page's image as decoded to check it (null where only a reduced decoding was wanted), and its
    // previews when they were made from it.
    CPtr<Image::IImage> ReadPage(CFile& file, int32_t index, PagePreviews::CPreviewFiles& previews);
    ImageFilePage::TDelivery DeliverNext(CFile& file);
    void PlaceFile(CFile& file);
    void ReadAgain(CFile& file);
    void GiveBack(CFile& file);
    // The record of a file to move that an earlier pass took in and did not remove (a crash came between, or
    // the pass stopped inside the file), when the file is unchanged since and a page of the workspace names
    // it as its source; otherwise the record is forgotten, and the file is imported anew.
    std::optional<CPendingMoves::CRecord> EarlierMove(const CUnicodeString& path);
    // The record of a file to move taken in up to the page (and half) given.
    static CPendingMoves::CRecord TakenInRecord(const CFile& file, int32_t nextPage, int32_t halvesTaken);
    // The record of a file to move, once taken in, goes into the workspace with each of its pages.
    void NoteTakenIn(const CFile& file);
    bool IsUnchanged(const CPendingMoves::CRecord& original) const;

    CWorkspace& m_workspace;
    IImageFilePageSink& m_sink;
    CPtr<Image::IImageServices> m_services;
    bool m_followLinks;
    bool m_readEveryPage;
    bool m_splitA3;
    std::unique_ptr<CImageFileReadAhead> m_readAhead;
    CArray<CPendingMoves::CRecord> m_originals;
    CArray<CUnicodeString> m_taken;
};

// Whether a page of the size in pixels and its effective resolution in dots per inch is of A3 size,
// and whether it lies in landscape.
bool IsA3Page(const Image::CImageInfo& info, bool& landscape);

// The first (left or top) or second half of an A3 page.
CPtr<Image::IImage> CutA3Half(Image::IImageServices& services, const Image::IImage& image, bool landscape, bool first);

// Writes the image as the processed image file of the page identifier: one TIFF page compressed for its
// colour kind.
void WriteProcessedImage(Image::IImageServices& services, const Image::IImage& image, int32_t pageId);
