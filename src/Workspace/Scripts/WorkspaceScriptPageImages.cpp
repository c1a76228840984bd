// The members of the workspace script object that look at a page's image or replace it.
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include "Platform/Barcode/BarcodeAnalyzer.h"
#include "Platform/Barcode/BarcodeParameters.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/PageResolution.h"
#include "Platform/Forms/EmptyPageDetectionParams.h"
#include "Platform/Forms/FormAnalyzer.h"
#include "Platform/Forms/RestrictionRect.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/Region.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageAnalysis.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Scripts/BarcodeNames.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptBarcodeFindingOptions.h"
#include "Workspace/Scripts/ScriptEmptyPageDetectionOptions.h"
#include "Workspace/Scripts/ScriptFoundBarcodes.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// The options object of an optional argument; null when it was left out.
template <class T>
const T* OptionsArgument(const CVariant& argument)
{
    return argument.Deref().IsEmpty() ? nullptr : VariantToObject<T>(argument);
}

// The page's image as the analysis reads it; ERR_PY_PAGE_FILE_DELETED when it has none.
CPtr<Image::IImage> OpenAnalysisImage(const CPage& page)
{
    CPtr<Image::IImage> image = OpenPageImageForAnalysis(page.RawId, page.RawIndex, page.Id);
    if (!image)
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    return image;
}

// The codes of the names, combined; none gives the fallback.
template <class F>
uint32_t CombinedCodes(const CArray<CUnicodeString>& names, uint32_t fallback, F codeOf)
{
    // Codes are joined by OR, so names with codes 1 and 4 give 5 and a repeated name changes
    // nothing. The fallback is used only for an empty list.
    if (names.IsEmpty())
        return fallback;
    uint32_t codes = 0;
    for (const CUnicodeString& name : names)
        codes |= codeOf(name);
    return codes;
}

// Fills the parameters from the options and creates the region only when a rectangle was set.
// Otherwise the region stays null, and FindPageBarcodes hands that null to the analyzer.
void ApplyBarcodeOptions(const CScriptBarcodeFindingOptions& options, VexaBarcodes::IVexaBarcodeParameters& parameters,
                         CPtr<Image::IRegion>& region)
{
    const CScriptPageRect& rect = options.GetRect();
    if (!rect.IsNull()) {
        const Image::CRect area{rect.Left, rect.Top, rect.Right, rect.Bottom};
        // A rectangle that was set but encloses nothing is an error, unlike one that was never
        // set.
        if (area.IsEmpty())
            GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, QString(), QString(), QString());
        region = CreateAnalysisObject<Image::IRegion>(u"Image.Region"_s);
        region->SetRect(area);
    }
    uint32_t types = CombinedCodes(options.GetTypes(), VexaBarcodes::DefaultBarcodeTypes, GetBarcodeTypeCode);
    // "Unknown" alone stands for every type.
    if (types == VexaBarcodes::BT_Unknown)
        types = VexaBarcodes::DefaultBarcodeTypes;
    parameters.SetBarcodeTypes(types);
    parameters.SetOrientations(
        CombinedCodes(options.GetOrientations(), VexaBarcodes::AllBarcodeOrientations, GetBarcodeOrientationCode));
}

// The analyzer takes the area as margins from the page edges, in inches; the script gives the area's
// corners in pixels of the page.
CPtr<FormAnalyzer::IRestrictionRect> RestrictionOf(const CScriptPageRect& rect, const Image::CImageInfo& info)
{
    // The two axes are resolved separately, as an image may have different horizontal and vertical
    // resolutions.
    const int32_t xDpi = VexaBarcodes::AnalysisResolution(info.XResolution);
    const int32_t yDpi = VexaBarcodes::AnalysisResolution(info.YResolution);
    const CPtr<FormAnalyzer::IRestrictionRect> restriction =
        CreateAnalysisObject<FormAnalyzer::IRestrictionRect>(u"VexaForms.RestrictionRect"_s);
    // On an image 2000 pixels wide, Left 150 and Right 1900 give margins of 150 and 100 pixels,
    // each passed with the resolution of its axis. A corner outside the page, such as Right 2100,
    // would give -100 and is clamped to 0.
    restriction->SetSide(FormAnalyzer::RS_Left, {qMax(rect.Left, 0), xDpi});
    restriction->SetSide(FormAnalyzer::RS_Right, {qMax(info.Width - rect.Right, 0), xDpi});
    restriction->SetSide(FormAnalyzer::RS_Top, {qMax(rect.Top, 0), yDpi});
    restriction->SetSide(FormAnalyzer::RS_Bottom, {qMax(info.Height - rect.Bottom, 0), yDpi});
    return restriction;
}
} // namespace

// The common entry check of the methods below: the argument must hold an object, the workspace
// must be open, and the object must be a page. The callers use the result without testing it for
// null.
CPage* CWorkspaceScriptObject::PageArgument(const CVariant& page) const
{
    const CVariant& value = page.Deref();
    if (value.IsEmpty() || value.IsNull() || !value.ObjectValue())
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CheckOpen();
    return CheckedCast<CPage>(ItemArgument(page, ItemType::Page));
}

// The options are applied before the image is opened, so an invalid rectangle or name is reported
// without reading the page's file.
CPtr<IDispatch> CWorkspaceScriptObject::FindPageBarcodes(const CVariant& page, const CVariant& options)
{
    const CPage* target = PageArgument(page);
    const auto* search = OptionsArgument<CScriptBarcodeFindingOptions>(options);
    const CPtr<VexaBarcodes::IVexaBarcodeParameters> parameters =
        CreateAnalysisObject<VexaBarcodes::IVexaBarcodeParameters>(u"VexaBarcodeParameters"_s);
    CPtr<Image::IRegion> region;
    if (search)
        ApplyBarcodeOptions(*search, *parameters, region);
    const CPtr<Image::IImage> image = OpenAnalysisImage(*target);
    const CPtr<VexaBarcodes::IBarcodeAnalyzer> analyzer =
        CreateAnalysisObject<VexaBarcodes::IBarcodeAnalyzer>(u"BarcodePageAnalyzer"_s);
    CArray<VexaBarcodes::CFoundBarcode> found;
    {
        // The switch is set from the types chosen above and lives only in this block. It has to be
        // there before the analysis starts, and its destructor runs at the closing brace, also
        // when the analysis throws.
        const CTwoDimensionalCodesSwitch twoDimensional(parameters->GetBarcodeTypes());
        found = analyzer->AnalyzeImage(image.Get(), region.Get(), parameters.Get());
    }
    return MakeObject<CScriptFoundBarcodes>(found);
}

// Without options the parameters keep the values they were created with; given options replace all
// four limits together.
bool CWorkspaceScriptObject::DetectPageEmpty(const CVariant& page, const CVariant& options)
{
    const CPage* target = PageArgument(page);
    const auto* limits = OptionsArgument<CScriptEmptyPageDetectionOptions>(options);
    const CPtr<FormAnalyzer::IEmptyPageDetectionParams> parameters =
        CreateAnalysisObject<FormAnalyzer::IEmptyPageDetectionParams>(u"EmptyPageDetectionParams"_s);
    if (limits) {
        parameters->SetMaxBarcodesCount(limits->MaxBarcodesCount);
        parameters->SetMaxBlacknessPercentage(limits->MaxBlacknessPercentage);
        parameters->SetMaxBlackSquaresCount(limits->MaxBlackSquaresCount);
        parameters->SetMaxTextObjectsCount(limits->MaxTextObjectsCount);
    }
    // The image has to be open before the restriction is set, since the right and bottom margins
    // are computed from its width and height.
    const CPtr<Image::IImage> image = OpenAnalysisImage(*target);
    if (limits && !limits->GetKernelRect().IsNull())
        parameters->SetRestrictionRect(RestrictionOf(limits->GetKernelRect(), image->GetImageInfo()));
    const CPtr<FormAnalyzer::IFormAnalyzer> analyzer =
        CreateAnalysisObject<FormAnalyzer::IFormAnalyzer>(u"FormAnalyzer"_s);
    return analyzer->IsEmptyPage(image.Get(), parameters.Get());
}

// Checks the file and the index first, then copies the file into the workspace under new
// identifiers, and only then points the page at the copy. A failure at any check or in the copy
// leaves the page as it was.
void CWorkspaceScriptObject::SetPageImage(const CVariant& page, const CUnicodeString& fileName,
                                          const CVariant& filePageIndex)
{
    CPage* target = PageArgument(page);
    target->GetBatch()->CheckNotExporting();
    // A left-out index means the first page of the file, 0.
    const int32_t index = filePageIndex.Deref().IsEmpty() ? 0 : VariantToInt(filePageIndex);
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    const int32_t kind = services->GetFileKind(fileName);
    if (kind == Image::FK_NotImage)
        GenerateCheck(u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s);

    // The guard covers the rest of the method, so the changes made to the page belong to one undo
    // group.
    CUndoGroupGuard group(m_workspace.UndoStack);
    int32_t rawId = -1;
    if (kind == Image::FK_MultiPage) {
        // The file is opened at its first page only to learn the page count; a count below 1 is
        // treated as a bad format.
        const int32_t count = services->OpenImageFile(fileName, 0)->GetPageCount();
        if (count < 1)
            GenerateCheck(u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s);
        // The index counts from 0: a file of 3 pages takes 0, 1 and 2.
        if (index < 0 || index >= count)
            GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    } else if (index != 0) {
        // A single-page file has only index 0.
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    }
    // A failed copy gives its identifiers back; the page keeps its image.
    const int32_t pageId = m_workspace.AllocatePageID();
    try {
        if (kind == Image::FK_MultiPage) {
            // A multi-page file is copied whole as a raw image, and the index picks the page in
            // it. Until this line rawId is -1, which tells the handler below that there is no raw
            // image to release.
            rawId = m_workspace.AllocateRawImageID(1);
            const CUnicodeString copy = GetWorkspaceItemFilePath(rawId, PageFileRaw);
            FileSystem::CreateFolder(FileSystem::GetDrivePath(copy));
            CopyFileKeepWritable(copy, fileName);
        } else {
            // A single-page file becomes the page's own image file directly, with no raw image;
            // rawId stays -1.
            CopyFileKeepWritable(GetWorkspaceItemFilePath(pageId, PageFileImage), fileName);
        }
    } catch (...) {
        if (rawId != -1)
            m_workspace.ReleaseRawImage(rawId);
        m_workspace.FreePageID(pageId);
        throw;
    }
    // Reached only when the copy is in place. The original file name and index are kept as the
    // page's source.
    target->SetRawID(rawId, index, pageId, CPageSourceInfo(fileName, index), -1);
}
