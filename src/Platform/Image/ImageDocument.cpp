/*
 * Offers the pages of an image through one interface, whether they come from a file, from a file
 * whose page is known beforehand, or from an image in memory. The file document passes its work to
 * a CImageFileReader; the known-file document opens a file document on first need and forwards to
 * it; the third answers from its image. Previews take the same path in the first and last: choose
 * a reduction, shrink by it, scale to the wanted size, then set the page's resolution.
 */
#include "Platform/Image/ImageDocument.h"

#include "Platform/Image/ImageFileReader.h"
#include "Platform/Image/PixOperations.h"

#include <leptonica/allheaders.h>

namespace Image
{
namespace
{
// The resolution is set before CreateImage, which keeps it. It is the page's own, not one scaled
// down with the preview, so it does not describe the preview's real density.
CPtr<IImage> PreviewImage(CPixPtr preview, const CImageInfo& page)
{
    pixSetResolution(preview.get(), page.XResolution, page.YResolution);
    return CreateImage(std::move(preview));
}

// Every page number goes through Checked before it reaches the reader. With a five-page file
// opened as a single image, page 2 becomes 5, a page the reader does not have, so the reader
// itself reports it as missing. Negative numbers are passed on as they are.
class CFileDocument final : public IImageDocument
{
public:
    CFileDocument(CImageFileReader reader, bool singleImage)
        : m_reader(std::move(reader)),
          m_pageCount(singleImage ? std::min(m_reader.PageCount(), 1) : m_reader.PageCount())
    {
    }

    int32_t GetPageCount() const override { return m_pageCount; }
    CImageInfo GetPageInfo(int32_t page) const override { return m_reader.PageInfo(Checked(page)); }
    CPtr<IImage> GetPage(int32_t page) const override { return CreateImage(m_reader.DecodePage(Checked(page))); }
    CPtr<IImage> GetPreview(int32_t page, int32_t width, int32_t height) const override
    {
        const CImageInfo info = GetPageInfo(page);
        const int32_t reduction = PreviewReduction(info, width, height);
        // The decoded page is already smaller by the reduction, so ScalePreview is told the
        // reduction as well as the final size.
        const CPixPtr decoded = m_reader.DecodeReducedPage(Checked(page), reduction);
        return PreviewImage(ScalePreview(decoded.get(), reduction, width, height), info);
    }
    int64_t GetDecodingMemory(int32_t page, int32_t width, int32_t height) const override
    {
        // Both sides must be positive to ask about a preview; otherwise the reduction is 1, which
        // stands for the page at full size.
        const int32_t reduction = width > 0 && height > 0 ? PreviewReduction(GetPageInfo(page), width, height) : 1;
        return m_reader.DecodingMemory(Checked(page), reduction);
    }
    void CheckPage(int32_t page) const override { m_reader.CheckPage(Checked(page)); }

private:
    // Pages past the first of a file opened as a single image count as missing.
    int32_t Checked(int32_t page) const { return page < m_pageCount ? page : m_reader.PageCount(); }

    // Must stay declared before m_pageCount: members are initialised in this order, and the count
    // is read from the reader.
    CImageFileReader m_reader;
    int32_t m_pageCount;
};

// Answers the page count and the first page's size from what it was given, without touching the
// file. Any other request opens the file, so a missing or damaged file shows only then. The given
// size is not compared with the file's.
class CKnownFileDocument final : public IImageDocument
{
public:
    CKnownFileDocument(const CUnicodeString& path, const CImageInfo& page) : m_path(path), m_page(page) {}

    int32_t GetPageCount() const override { return 1; }
    // Another page number goes to the file document, opened as a single image, which deals with it
    // as a missing page.
    CImageInfo GetPageInfo(int32_t page) const override { return page == 0 ? m_page : File().GetPageInfo(page); }
    CPtr<IImage> GetPage(int32_t page) const override { return File().GetPage(page); }
    CPtr<IImage> GetPreview(int32_t page, int32_t width, int32_t height) const override
    {
        return File().GetPreview(page, width, height);
    }
    int64_t GetDecodingMemory(int32_t page, int32_t width, int32_t height) const override
    {
        return File().GetDecodingMemory(page, width, height);
    }
    void CheckPage(int32_t page) const override { File().CheckPage(page); }

private:
    const IImageDocument& File() const
    {
        // Opened once and kept for later calls. If opening raises an error, m_file stays empty and
        // the next call tries again.
        if (!m_file)
            m_file = OpenImageDocument(m_path, true);
        return *m_file;
    }

    CUnicodeString m_path;
    CImageInfo m_page;
    // Mutable because the const methods fill it on first use.
    mutable CPtr<IImageDocument> m_file;
};

// Hands out the image it was given rather than a copy, which works because images never change.
// Page numbers other than 0 are a caller's mistake here and fail an assertion, not a file error.
class CImageOnlyDocument final : public IImageDocument
{
public:
    explicit CImageOnlyDocument(const CPtr<IImage>& image) : m_image(image) {}

    int32_t GetPageCount() const override { return 1; }
    CImageInfo GetPageInfo(int32_t page) const override
    {
        PY_ASSERT(page == 0);
        return m_image->GetImageInfo();
    }
    CPtr<IImage> GetPage(int32_t page) const override
    {
        PY_ASSERT(page == 0);
        return m_image;
    }
    CPtr<IImage> GetPreview(int32_t page, int32_t width, int32_t height) const override
    {
        PY_ASSERT(page == 0);
        const CImageInfo info = m_image->GetImageInfo();
        const int32_t reduction = PreviewReduction(info, width, height);
        // With a reduction of 1 the image's own pixels are scaled directly. Otherwise `reduced`
        // owns the smaller copy and has to live until ScalePreview has returned.
        CPixPtr reduced = reduction > 1 ? ReducePix(m_image->GetPix(), reduction) : nullptr;
        return PreviewImage(ScalePreview(reduced ? reduced.get() : m_image->GetPix(), reduction, width, height), info);
    }
    // The page is decoded already.
    int64_t GetDecodingMemory(int32_t page, int32_t, int32_t) const override
    {
        PY_ASSERT(page == 0);
        return 0;
    }
    void CheckPage(int32_t page) const override { PY_ASSERT(page == 0); }

private:
    CPtr<IImage> m_image;
};
} // namespace

CImageFileBytes ReadImageFile(const CUnicodeString& path)
{
    return CImageFileReader::ReadFile(path);
}

CPtr<IImageDocument> OpenImageDocument(const CUnicodeString& path, bool singleImage)
{
    return MakeObject<CFileDocument>(CImageFileReader(path), singleImage);
}

CPtr<IImageDocument> OpenImageDocument(const CUnicodeString& name, const CImageFileBytes& bytes, bool singleImage)
{
    return MakeObject<CFileDocument>(CImageFileReader(name, bytes), singleImage);
}

CPtr<IImageDocument> OpenKnownImageDocument(const CUnicodeString& path, const CImageInfo& page)
{
    return MakeObject<CKnownFileDocument>(path, page);
}

CPtr<IImageDocument> CreateImageDocument(const CPtr<IImage>& image)
{
    PY_ASSERT(image);
    return MakeObject<CImageOnlyDocument>(image);
}
} // namespace Image
