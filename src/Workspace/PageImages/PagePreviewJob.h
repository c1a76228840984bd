#pragma once

#include "Platform/Image/ImageServices.h"
#include "Workspace/PageImages/PagePreviews.h"

#include <QImage>
#include <QList>
#include <QPair>

#include <exception>
#include <optional>

class CPage;

// The previews of one page made away from the user-interface thread. The job is made from the page there
// and keeps only the names of the page's files; running it reads and writes those files only, never the
// item tree, and writes new preview files under temporary names. Applying it back on the user-interface
// thread hands the page what was learnt and puts the new files in place, unless the page has moved to
// other files meanwhile; a job that is not applied removes its new files.
class CPagePreviewJob
{
public:
    // tiny, small: the previews wanted as pictures. A missing preview file is made from the page image,
    // which is decoded once for both previews.
    CPagePreviewJob(const CPage& page, bool tiny, bool small);
    CPagePreviewJob(const CPagePreviewJob&) = delete;
    CPagePreviewJob& operator=(const CPagePreviewJob&) = delete;
    ~CPagePreviewJob();

    // Any thread, once.
    void Run();
    // The user-interface thread, after Run. False when the page has other files now (nothing is applied).
    // Otherwise the page takes over its geometry, or is marked missing (a failure shown as a warning).
    bool Apply(CPage& page);

    // After Run: the page's geometry, when the page did not know it or its image was decoded.
    const std::optional<Image::CImageInfo>& GetGeometry() const { return m_geometry; }
    // After Run: the wanted previews as pictures; null when the page has no image or a file failed.
    QImage Tiny;
    QImage Small;

private:
    CPtr<Image::IImage> ReadPreview(Image::IImageServices& services, const CUnicodeString& path);
    void WriteNewPreview(Image::IImageServices& services, const CUnicodeString& path, const Image::IImage& preview);
    void RemoveNewFiles();

    int32_t m_pageId;
    int32_t m_modificationNumber;
    bool m_tiny;
    bool m_small;
    bool m_needGeometry;
    CUnicodeString m_tinyPath;
    CUnicodeString m_smallPath;
    PagePreviews::CPageImageFiles m_files;

    std::optional<Image::CImageInfo> m_geometry;
    bool m_missing = false;
    std::exception_ptr m_error;
    // A preview file that could not be read; it goes, so that the next request makes it again.
    CUnicodeString m_damagedPath;
    // (temporary file, preview file) of every preview made.
    QList<QPair<CUnicodeString, CUnicodeString>> m_newFiles;
};
