/*
 * Turns page images into files through a page writer of the image library. The constructor fixes
 * the format and the save parameters; BeginFile opens a writer, SavePage and SaveEncodedPage
 * append to it, and EndFile or Reset lets it go, after which the next file can begin.
 * SaveWorkspacePage joins the two ways of writing. All pages share m_params, so without options
 * its compression is set anew before each write.
 */
#include "Export/ImageSaver.h"

#include "Export/PageImageFile.h"
#include "Platform/Image/CreateDocumentMode.h"
#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTransformationServices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/ImageSavingOptions.h"
#include "Workspace/Items/Page.h"

using namespace Qt::StringLiterals;

namespace
{
constexpr int32_t BlackWhiteThreshold = 127;

CPtr<Image::IImageServices> CreateServices()
{
    CPtr<Image::IImageServices> services = CreateObject<Image::IImageServices>(u"Image.ImageServices"_s);
    PY_ASSERT(services);
    return services;
}

// The lossless TIFF compression that "Best" gives the colour kind.
int32_t GetBestTiffCompression(Image::TColorType colorType)
{
    // The colour type is used below as the colour of the options, so the two sets of constants
    // must keep the same numbers.
    PY_ASSERT(colorType >= Image::CT_BlackWhite && colorType <= Image::CT_Color);
    CImageSavingOptions options;
    options.Format = ImageFormat::Tif;
    options.Color = colorType;
    options.Quality = ImageQuality::Best;
    return GetImageSaveCodes(options, GetImageSaveSettings()).Mode;
}
} // namespace

CImageSaver::CImageSaver(const CImageSavingOptions* options) : m_options(options)
{
    if (options) {
        CImageFileFormatWithParams format = options->CreateFileFormat();
        m_format = format.Format;
        m_params = format.SaveParams;
    } else {
        const CPtr<Image::IImageFileFormat> format =
            CreateServices()->GetExtensionsManager()->GetFileFormatByCode(Image::FF_Tiff);
        // SavePage and SaveEncodedPage cast the parameters to the TIFF kind when there are no
        // options, so this branch must end with a TIFF format.
        PY_ASSERT(dynamic_cast<Image::ITiffImageFileFormat*>(format.Get()));
        m_format = format;
        m_params = format->CreateSaveParams();
    }
    PY_ASSERT(m_format && m_params);
}

CImageSaver::~CImageSaver() = default;

void CImageSaver::BeginFile(const CUnicodeString& path)
{
    PY_ASSERT(!m_writer);
    m_writer = m_format->CreatePageWriter(path);
}

int32_t CImageSaver::SavePage(const Image::IImage& image)
{
    PY_ASSERT(m_writer);
    // Held in a variable because sized may refer to this image until the write is done.
    const CPtr<Image::IImage> withResolution = WithResolution(image);
    const Image::IImage& sized = withResolution ? *withResolution : image;
    if (!m_options) {
        auto* tiffParams = dynamic_cast<Image::ITiffImageSaveParams*>(m_params.Get());
        PY_ASSERT(tiffParams);
        tiffParams->SetCompression(GetBestTiffCompression(sized.GetColorType()));
        return m_writer->Write(sized, *m_params);
    }
    const CPtr<Image::IImage> converted = ConvertColor(sized);
    return m_writer->Write(converted ? *converted : sized, *m_params);
}

bool CImageSaver::SaveEncodedPage(const Image::CEncodedPage& page)
{
    PY_ASSERT(m_writer);
    if (!m_options) {
        auto* tiffParams = dynamic_cast<Image::ITiffImageSaveParams*>(m_params.Get());
        PY_ASSERT(tiffParams);
        tiffParams->SetCompression(GetBestTiffCompression(page.ColorType));
    } else if (m_options->Color != page.ColorType) {
        // Compressed data cannot change its colour kind without being decoded; SaveWorkspacePage
        // then falls back to SavePage, which converts.
        return false;
    }
    // One missing value is enough: a page of 300 by 0 is copied and both values pass through
    // EffectiveResolution. The copy leaves the caller's page unchanged.
    if (page.XResolution <= 0 || page.YResolution <= 0) {
        Image::CEncodedPage sized = page;
        sized.XResolution = Image::EffectiveResolution(page.XResolution);
        sized.YResolution = Image::EffectiveResolution(page.YResolution);
        return m_writer->WriteEncoded(sized, *m_params);
    }
    return m_writer->WriteEncoded(page, *m_params);
}

CPtr<Image::IImage> CImageSaver::WithResolution(const Image::IImage& image)
{
    const Image::CImageInfo info = image.GetImageInfo();
    if (info.XResolution >= 1 && info.YResolution >= 1)
        return {};
    const CPtr<Image::ICreateDocumentMode> mode =
        CreateObject<Image::ICreateDocumentMode>(u"Image.CreateDocumentMode"_s);
    PY_ASSERT(mode);
    // Only the resolution option is flagged and deskew is set to 0, so the new image is asked to
    // differ in nothing but its resolution.
    mode->SetModeFlags(Image::CDO_DocumentOptions, Image::CDF_SetResolution);
    mode->SetResolution(Image::EffectiveResolution(info.XResolution), Image::EffectiveResolution(info.YResolution));
    mode->SetDeskew(0);
    return CreateServices()->CreateDocument(image, *mode, {}, 0)->GetPage(0);
}

CPtr<Image::IImage> CImageSaver::ConvertColor(const Image::IImage& image) const
{
    // Needs options: SavePage calls this only after its branch for null options has returned.
    const int32_t wanted = m_options->Color;
    PY_ASSERT(wanted >= ImageColor::BlackWhite && wanted <= ImageColor::Color);
    if (image.GetColorType() == wanted)
        return {};
    const CPtr<Image::IImageTransformationServices> transform =
        CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices"_s);
    PY_ASSERT(transform);
    switch (wanted) {
    case ImageColor::BlackWhite:
        return transform->ConvertToBlackWhite(image, BlackWhiteThreshold);
    case ImageColor::Gray:
        return transform->ConvertToGray(image);
    default:
        return transform->ConvertToColor(image);
    }
}

// Letting the writer go is what closes the file. Reset does the same without requiring an open
// file, so it also suits cleaning up after a failure.
void CImageSaver::EndFile()
{
    PY_ASSERT(m_writer);
    m_writer.Release();
}

void CImageSaver::Reset()
{
    m_writer.Release();
}

// Stored data goes first because it spares decoding and compressing again. A false from
// SaveEncodedPage means nothing was written, so the fallback cannot put the page into the file
// twice.
void SaveWorkspacePage(CImageSaver& saver, CPage* page)
{
    const std::optional<Image::CEncodedPage> encoded = page->GetEncodedImage();
    if (encoded && saver.SaveEncodedPage(*encoded))
        return;
    saver.SavePage(*OpenPageImage(page));
}
