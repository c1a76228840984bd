#pragma once

#include "Platform/Image/OutputFile.h"
#include "Platform/Image/SaveModes.h"

#include <QList>

#include <cstdint>

struct Pix;

namespace Image
{
// Writes a PDF document of page images. The file is a complete document from the start (with no pages)
// and after every page: each page is appended as an incremental update (new objects, a new page list,
// a cross-reference section pointing back to the previous one), so a page costs time in proportion to
// its own size and nothing is left to do at the end.
class CPdfWriter
{
public:
    explicit CPdfWriter(const CUnicodeString& path);

    // Adds a page of the image's size at its resolution (300 dots per inch when it has none). The image
    // is in one of the three forms and of the compression's colour kind: G4 takes black and white.
    void AddPage(Pix* pix, TCompression compression, int32_t quality);
    int32_t PageCount() const { return int32_t(m_pages.size()); }

private:
    int32_t NewObject() { return ++m_objectCount; }
    void BeginObject(int32_t number);
    void WriteObject(int32_t number, const QByteArray& body);
    void WriteCrossReference();

    COutputFile m_file;
    int32_t m_objectCount = 0;
    QList<int32_t> m_pages;
    // Objects written since the last cross-reference section, with their offsets.
    QList<QPair<int32_t, int64_t>> m_written;
    int64_t m_previousCrossReference = -1;
};
} // namespace Image
