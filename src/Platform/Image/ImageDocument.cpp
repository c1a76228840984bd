#include "Platform/Image/ImageDocument.h"

#include "Platform/Image/ImageFileReader.h"

namespace Image
{
namespace
{
class CFileDocument final : public IImageDocument
{
public:
    CFileDocument(const CUnicodeString& path, bool singleImage)
        : m_reader(path), m_pageCount(singleImage ? std::min(m_reader.PageCount(), 1) : m_reader.PageCount())
    {
    }

    int32_t GetPageCount() const override { return m_pageCount; }
    CImageInfo GetPageInfo(int32_t page) const override { return m_reader.PageInfo(Checked(page)); }
    CPtr<IImage> GetPage(int32_t page) const override { return CreateImage(m_reader.DecodePage(Checked(page))); }

private:
    // Pages past the first of a file opened as a single image count as missing.
    int32_t Checked(int32_t page) const { return page < m_pageCount ? page : m_reader.PageCount(); }

    CImageFileReader m_reader;
    int32_t m_pageCount;
};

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

private:
    CPtr<IImage> m_image;
};
} // namespace

CPtr<IImageDocument> OpenImageDocument(const CUnicodeString& path, bool singleImage)
{
    return MakeObject<CFileDocument>(path, singleImage);
}

CPtr<IImageDocument> CreateImageDocument(const CPtr<IImage>& image)
{
    PY_ASSERT(image);
    return MakeObject<CImageOnlyDocument>(image);
}
} // namespace Image
