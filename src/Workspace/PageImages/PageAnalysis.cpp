/*
 * Finds the image that page analysis reads, logs analysis failures and switches two-dimensional
 * code reading on and off. OpenPageImageForAnalysis prefers images the caller already holds, then
 * tries the page's files in a fixed order. Processed images and raw pages pass through
 * PreparePage, while a page image file is returned as it is. The switch works on a global setting,
 * so its object must live as long as the reading that depends on it.
 */
#include "Workspace/PageImages/PageAnalysis.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"
#include "Platform/Image/CreateDocumentMode.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"

using namespace Qt::StringLiterals;

namespace
{
bool FileExists(int32_t id, TPageFileKind kind)
{
    return FileSystem::Exists(GetWorkspaceItemFilePath(id, kind));
}

// The page of the file as a black-and-white image (one without a resolution gets the assumed one).
CPtr<Image::IImage> PreparePage(Image::IImageServices& services, const Image::IImage& page)
{
    CPtr<Image::ICreateDocumentMode> mode = PageImageLibrary::CreateDocumentMode();
    mode->SetModeFlags(Image::CDO_DocumentOptions, Image::CDF_Process | Image::CDF_ConvertToBlackWhite);
    mode->SetDeskew(0);
    const Image::CImageInfo info = page.GetImageInfo();
    // One unusable value is enough to set both: with 0 by 200, each of the two goes through
    // EffectiveResolution.
    if (info.XResolution <= 0 || info.YResolution <= 0) {
        mode->SetModeFlags(0, Image::CDF_SetResolution);
        mode->SetResolution(Image::EffectiveResolution(info.XResolution), Image::EffectiveResolution(info.YResolution));
    }
    return services.CreateDocument(page, *mode, {}, 0)->GetPage(0);
}
} // namespace

CPtr<Image::IImage> OpenPageImageForAnalysis(int32_t rawId, int32_t pageIndex, int32_t pageImageId,
                                             const CPageImageAtHand& atHand)
{
    CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    // A processed image at hand wins over everything else, just as its file is looked for first
    // below.
    if (atHand.Processed)
        return PreparePage(*services, *atHand.Processed);
    // With a raw identifier the decoded page is prepared like a page of the raw file; without one
    // it stands for the page image file and is returned unchanged.
    if (atHand.Decoded)
        return rawId != -1 ? PreparePage(*services, *atHand.Decoded) : atHand.Decoded;
    if (FileExists(pageImageId, PageFileProcessed)) {
        const CUnicodeString path = GetWorkspaceItemFilePath(pageImageId, PageFileProcessed);
        return PreparePage(*services, *services->OpenImageFile(path, 0)->GetPage(0));
    }
    if (rawId != -1 && FileExists(rawId, PageFileRaw)) {
        const CUnicodeString path = GetWorkspaceItemFilePath(rawId, PageFileRaw);
        // A raw file that is not an image ends the search: the page image file is not tried after
        // it.
        if (services->GetFileKind(path) == Image::FK_NotImage)
            return {};
        return PreparePage(*services, *services->OpenImageFile(path, 0)->GetPage(pageIndex));
    }
    if (FileExists(pageImageId, PageFileImage)) {
        const CUnicodeString path = GetWorkspaceItemFilePath(pageImageId, PageFileImage);
        return services->OpenImageFile(path, Image::OF_SingleImage)->GetPage(0);
    }
    return {};
}

void LogPageAnalysisFailure(const CUnicodeString& messageId, int32_t rawId, int32_t pageIndex, int32_t pageImageId,
                            const CUnicodeString& failure)
{
    // The message takes its values in this order, with the page image identifier first, unlike the
    // function's own parameters.
    const QStringList params{QString::number(pageImageId), QString::number(rawId), QString::number(pageIndex), failure};
    WriteLogRecord(Messages::Format(messageId, params), {}, true, true);
}

namespace
{
void SetTwoDimensionalCodes(bool on)
{
    CreateAnalysisObject<FormAnalyzer::IGlobalFormAnalyzerParams>(u"VexaForms.GlobalFormAnalyzerParams"_s)
        ->SetTwoDimensionalCodes(on);
}
} // namespace

CTwoDimensionalCodesSwitch::CTwoDimensionalCodesSwitch(uint32_t barcodeTypes)
{
    // The default set, or a set without any two-dimensional bit, leaves the global setting alone,
    // and the destructor then does nothing either.
    if (barcodeTypes != VexaBarcodes::DefaultBarcodeTypes &&
        (barcodeTypes & VexaBarcodes::TwoDimensionalBarcodeTypes) != 0) {
        SetTwoDimensionalCodes(true);
        m_switchedOn = true;
    }
}

CTwoDimensionalCodesSwitch::~CTwoDimensionalCodesSwitch()
{
    if (!m_switchedOn)
        return;
    // An exception that left a destructor would end the program, so a failure is only shown.
    try {
        SetTwoDimensionalCodes(false);
    } catch (const CException& e) {
        Warning(e);
    }
}
