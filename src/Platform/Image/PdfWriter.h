#pragma once

#include "Platform/Image/OutputFile.h"
#include "Platform/Image/SaveModes.h"

#include <QList>

#include <cstdint>
#include <vector>

struct Pix;

namespace Image
{
struct CEncodedPage;

// Writes a PDF document of page images. The file is a complete document from the start (with no pages)
// and after every page. Pages hang in a tree of page lists of at most kPageListSize entries each; a list
// is written once, when it is full or the document ends. Until then the open lists stand at the end of the
// file, behind the pages, with the catalog and a cross-reference section for what came since the last
// full list; each new page replaces that end. So a page costs time and space in proportion to its own size, however many pages
// came before it.
class CPdfWriter
{
public:
    static constexpr int32_t kPageListSize = 32;

    explicit CPdfWriter(const CUnicodeString& path);

    // Adds a page of the image's size at its effective resolution. The image
    // is in one of the three forms and of the compression's colour kind: G4 takes black and white.
    void AddPage(Pix* pix, TCompression compression, int32_t quality);
    // Adds a page whose compressed data (of one strip) goes into the file as it is.
    void AddEncodedPage(const CEncodedPage& page);
    int32_t PageCount() const { return m_pageCount; }

private:
    // A page list of the tree. One of height 1 lists pages; one of height h holds up to kPageListSize
    // lists of height h - 1, and so up to kPageListSize^h pages.
    struct CPageList
    {
        int32_t Object = 0;
        int32_t Parent = 0;
        int32_t Height = 1;
        QList<int32_t> Kids;
        int64_t Count = 0;
    };

    void AddImagePage(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution, const QByteArray& filter,
                      const uint8_t* stream, size_t streamSize);
    // The open list of height 1 that takes the next page, opened with the lists above it when needed.
    CPageList& ListForNextPage();
    void WritePageList(const CPageList& list);
    int32_t NewObject() { return ++m_objectCount; }
    void BeginObject(int32_t number);
    void WriteObject(int32_t number, const QByteArray& body);
    // Writes a cross-reference section for the objects written since the last one, pointing back to it.
    void WriteCrossReference(bool last);
    void WriteEnd();

    COutputFile m_file;
    int32_t m_objectCount = 0;
    int32_t m_pageCount = 0;
    // The lists directly below the root, which has no bound: the n-th of them has height n, so there are
    // only as many as the logarithm of the page count.
    QList<int32_t> m_rootKids;
    // The lists being filled, from the one below the root down to the list of height 1.
    std::vector<CPageList> m_open;
    // Objects written since the last cross-reference section, with their offsets.
    QList<QPair<int32_t, int64_t>> m_written;
    int64_t m_previousCrossReference = -1;
    // Where the replaceable end of the file starts.
    int64_t m_endStart = 0;
};
} // namespace Image
