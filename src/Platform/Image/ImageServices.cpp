/*
 * Opens, builds, crops, archives and converts images by combining lower-level functions, and keeps
 * no state between calls. CreateDocument does the most: it takes one image through despeckling,
 * rotation, deskewing, a change of resolution and conversion to black and white, in that order,
 * each step working on the pixels the previous one left. CDocumentSteps carries those pixels and
 * leaves the caller's image untouched. ToQImage makes the copy that the views draw.
 */
#include "Platform/Image/ImageServices.h"

#include "Platform/Image/Deskew.h"
#include "Platform/Image/ImageArchive.h"
#include "Platform/Image/ImageFileReader.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>

#include <QList>

#include <cmath>

namespace Image
{
namespace
{
// Follows the steps of a document creation: each step replaces the current pixels.
class CDocumentSteps
{
public:
    // Starts on the image's own pixels without owning them, so the image must outlive this object
    // and Current must not be written to before the first Replace.
    explicit CDocumentSteps(const IImage& image) : m_image(image), m_current(image.GetPix()) {}

    Pix* Current() const { return m_current; }
    // The new pixels are usually computed from Current in the argument, which is finished before
    // the old ones are released here.
    void Replace(CPixPtr next)
    {
        m_owned = std::move(next);
        m_current = m_owned.get();
    }
    // Call this last, since it gives the owned pixels away. When no step replaced anything, the
    // source image itself is returned rather than a copy.
    CPtr<IImage> Result()
    {
        if (!m_owned)
            return CPtr<IImage>(const_cast<IImage*>(&m_image));
        return CreateImage(std::move(m_owned));
    }

private:
    const IImage& m_image;
    Pix* m_current;
    CPixPtr m_owned;
};

QImage ToQImage(Pix* pix)
{
    const int32_t width = pixGetWidth(pix);
    const int32_t height = pixGetHeight(pix);
    const int depth = pixGetDepth(pix);
    QImage image(width, height,
                 depth == 1   ? QImage::Format_Mono
                 : depth == 8 ? QImage::Format_Grayscale8
                              : QImage::Format_RGB32);
    // QImage signals a failed allocation by being null, not by an exception.
    if (image.isNull())
        ThrowMemoryException();
    // In a Leptonica picture of 1 bit a set bit is black, so index 0 must be white and index 1
    // black.
    if (depth == 1)
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    if (depth == 32) {
        const l_uint32* data = pixGetData(pix);
        const l_int32 wordsPerLine = pixGetWpl(pix);
        for (int32_t y = 0; y < height; ++y) {
            // Leptonica keeps red in the highest byte, then green and blue, with the lowest byte
            // left over. Shifting by 8 gives Qt's order, and the top byte is set to opaque:
            // 0x12345600 becomes 0xff123456.
            const l_uint32* line = data + size_t(y) * size_t(wordsPerLine);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int32_t x = 0; x < width; ++x)
                out[x] = 0xff000000u | (line[x] >> 8);
        }
    } else {
        for (int32_t y = 0; y < height; ++y)
            PackRow(pix, y, image.scanLine(y));
    }
    const CImageInfo info = InfoOf(pix);
    // Converts dots per inch to dots per metre: 300 / 0.0254 is rounded to 11811. Unless both axes
    // have a resolution, Qt's default stays.
    if (info.XResolution > 0 && info.YResolution > 0) {
        image.setDotsPerMeterX(int(std::lround(info.XResolution / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(info.YResolution / 0.0254)));
    }
    return image;
}

class CImageServices final : public IImageServices
{
public:
    int32_t GetFileKind(const CUnicodeString& path) override
    {
        // Building the reader is the test: it detects the format and checks the first header
        // without decoding pixels. Its exceptions are the answer here and do not reach the caller.
        try {
            const CImageFileReader reader(path);
            const bool container = reader.Format() == FF_Tiff || reader.Format() == FF_Dcx;
            return container && reader.PageCount() != 1 ? FK_MultiPage : FK_SingleImage;
        } catch (const CException&) {
            return FK_NotImage;
        }
    }

    CPtr<IImageDocument> OpenImageFile(const CUnicodeString& path, uint32_t flags) override
    {
        PY_ASSERT((flags & ~uint32_t(OF_SingleImage)) == 0);
        return OpenImageDocument(path, (flags & OF_SingleImage) != 0);
    }

    CPtr<IImageDocument> CreateDocument(const IImage& image, const ICreateDocumentMode& mode, const CUnicodeString&,
                                        int32_t) override
    {
        CDocumentSteps steps(image);
        // The regions refer to the image as it was passed in, so this step must run before
        // rotation or scaling moves the pixels. The size 0 leaves the speck size to Despeckle.
        if (mode.GetRegionCount() > 0) {
            QList<CRect> areas;
            for (int32_t i = 0; i < mode.GetRegionCount(); ++i)
                areas.append(mode.GetRegion(i)->GetRect());
            steps.Replace(Despeckle(steps.Current(), 0, areas.constData(), int(areas.size())));
        }
        // Full turns such as 360 or -720 are skipped, which saves a copy; -90 leaves the remainder
        // -90 and is carried out.
        if (mode.GetRotation() % 360 != 0)
            steps.Replace(Rotate(steps.Current(), mode.GetRotation(), CColor::FromRgb(255, 255, 255)));
        if (mode.GetDeskew() != 0)
            steps.Replace(Deskew(steps.Current(), mode.GetDeskew()));
        if (mode.GetModeFlags() & CDF_SetResolution)
            ChangeResolution(steps, mode.GetXResolution(), mode.GetYResolution());
        // Coming last, the threshold is applied to the resampled pixels, and scaling before it
        // still works with gray levels and colours.
        if ((mode.GetModeFlags() & CDF_ConvertToBlackWhite) && ColorTypeOf(steps.Current()) != CT_BlackWhite)
            steps.Replace(ToBlackWhite(steps.Current(), 127));
        return CreateImageDocument(steps.Result());
    }

    CPtr<IImage> ApplyModification(const IImage& image, const IImageModification& modification) override
    {
        return CreateImage(Crop(image.GetPix(), modification.GetCropRect()));
    }

    CPtr<IImage> ReadImage(CArchive& archive) override { return ReadArchivedImage(archive); }
    void WriteImage(CArchive& archive, const IImage& image) override { WriteArchivedImage(archive, image); }
    QImage CreateBitmap(const IImage& image) override { return ToQImage(image.GetPix()); }
    CPtr<IExtensionsManager> GetExtensionsManager() override { return CreateExtensionsManager(); }

private:
    // The image is resampled so that its size on paper stays, one without a resolution being taken at the
    // assumed one.
    static void ChangeResolution(CDocumentSteps& steps, int32_t x, int32_t y)
    {
        PY_ASSERT(x > 0 && y > 0);
        const CImageInfo info = InfoOf(steps.Current());
        // Only a recorded resolution that already matches ends here; a missing one still has to be
        // written.
        if (info.XResolution == x && info.YResolution == y)
            return;
        const int32_t fromX = EffectiveResolution(info.XResolution);
        const int32_t fromY = EffectiveResolution(info.YResolution);
        // From 200 to 300 the factor is 1.5, so a width of 1700 pixels becomes 2550. If the
        // assumed resolution already equals the target, the pixels can stay, but they are copied
        // because the line below would otherwise write into the caller's image.
        if (fromX != x || fromY != y)
            steps.Replace(Scale(steps.Current(), double(x) / fromX, double(y) / fromY));
        else
            steps.Replace(CopyPix(steps.Current()));
        pixSetResolution(steps.Current(), x, y);
    }
};
} // namespace

CPtr<IImageServices> CreateImageServices()
{
    return MakeObject<CImageServices>();
}
} // namespace Image
