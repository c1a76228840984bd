/*
 * Applies a transformation to a page image and stores the outcome under newly allocated page
 * identifiers. CPage::Transform checks that the page may change, runs the script event before the
 * change, computes the results in memory, writes them and then runs the event after it.
 * ApplyTransformation yields one image, while SplitImage yields two, the second of which becomes a
 * new page behind the first. The image is settled only after the first script has run, because
 * that script can replace it.
 */
#include "Workspace/Items/Page.h"

#include "Platform/Objects/Array.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/PageImages/PagePreviews.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;
using namespace PageImageLibrary;

namespace
{
// Despeckling works on images scanned at these resolutions.
constexpr int32_t kMinDespeckleResolution = 50;
constexpr int32_t kMaxDespeckleResolution = 3200;

// Compares effective resolutions rather than the stored values. Rotation, deskewing and
// despeckling call it before they touch the image.
void CheckIsotropic(const Image::CImageInfo& info)
{
    if (Image::EffectiveResolution(info.XResolution) != Image::EffectiveResolution(info.YResolution))
        GenerateCheck(u"ERR_PY_ANISOTROPIC_IMAGE"_s);
}

// A document made of the image under the mode, and its page.
CPtr<Image::IImage> MakeDocumentImage(const Image::IImage& source, uint32_t flags, int32_t deskew, int32_t resolution)
{
    const CPtr<Image::ICreateDocumentMode> mode = CreateDocumentMode();
    mode->SetModeFlags(Image::CDO_DocumentOptions, flags);
    mode->SetDeskew(deskew);
    // The resolution argument counts only with this flag; deskewing passes neither flag nor
    // resolution.
    if (flags & Image::CDF_SetResolution)
        mode->SetResolution(resolution, resolution);
    return ImageServices()->CreateDocument(source, *mode, {}, 0)->GetPage(0);
}

// The two parts of a split, left or top first.
CArray<CPtr<Image::IImage>> SplitImage(const Image::IImage& image, int32_t kind, int32_t position)
{
    const Image::CRect whole = image.GetImageInfo().ImageRect();
    Image::CRect first = whole;
    Image::CRect second = whole;
    if (kind == PageTransformKind::SplitHorizontal) {
        // The position must lie strictly inside, so that neither part is empty. With Left 0, Right
        // 1000 and position 400, the parts span 0 to 400 and 400 to 1000.
        PY_ASSERT(position > whole.Left && position < whole.Right);
        first.Right = second.Left = position;
    } else {
        PY_ASSERT(position > whole.Top && position < whole.Bottom);
        first.Bottom = second.Top = position;
    }
    const CPtr<Image::IImageServices> services = ImageServices();
    // Both parts are cut from the same untouched image, so the order of the calls matters only for
    // the order of the results.
    return {services->ApplyModification(image, *ImageModification(first)),
            services->ApplyModification(image, *ImageModification(second))};
}
} // namespace

// Leaves the source as it is and returns a new image. Checks that depend on the image come before
// the work of their case, so a refusal produces no result.
CPtr<Image::IImage> ApplyTransformation(const Image::IImage& source, int32_t kind, const CPageTransformParams& params)
{
    const CPtr<Image::IImageTransformationServices> transformations = TransformationServices();
    const Image::CImageInfo info = source.GetImageInfo();
    const Image::CRect imageRect = info.ImageRect();
    switch (kind) {
    case PageTransformKind::Rotate:
        CheckIsotropic(info);
        return transformations->Rotate(source, params.Angle, 1, Image::CColor::FromRgb(0, 0, 0));
    case PageTransformKind::FlipHorizontal:
        return transformations->Flip(source, Image::FD_Horizontal);
    case PageTransformKind::FlipVertical:
        return transformations->Flip(source, Image::FD_Vertical);
    case PageTransformKind::Invert:
        if (params.Rect.IsNull())
            return transformations->Invert(source, nullptr);
        // The rectangle is clipped to the image: on an image from 0 to 1000 across, a Right of
        // 1200 becomes 1000. Erase and Crop clip in the same way.
        return transformations->Invert(source, Region(params.Rect.Intersected(imageRect)).Get());
    case PageTransformKind::ConvertToBW:
        return transformations->ConvertToBlackWhite(source, 127);
    case PageTransformKind::Descew: {
        CheckIsotropic(info);
        // The switches combine into one mask; with the default parameters it holds DS_ByText
        // alone.
        const int32_t deskew = (params.ByText ? Image::DS_ByText : 0) | (params.ByLines ? Image::DS_ByLines : 0) |
                               (params.ByBlackSquares ? Image::DS_ByBlackSquares : 0);
        return MakeDocumentImage(source, 0, deskew, 0);
    }
    case PageTransformKind::Despeckle:
        if (source.GetColorType() != Image::CT_BlackWhite)
            GenerateCheck(u"ERR_PY_CANT_DESPECKLE_COLOR_IMAGE"_s);
        CheckIsotropic(info);
        // The isotropy check above has shown that both axes agree, so testing the horizontal
        // resolution is enough. Both limits are themselves accepted: 50 and 3200 pass, 49 and 3201
        // are refused.
        if (const int32_t resolution = Image::EffectiveResolution(info.XResolution);
            resolution < kMinDespeckleResolution || resolution > kMaxDespeckleResolution)
            GenerateCheck(u"ERR_PY_CANT_DESPECKLE_SUCH_IMAGE_RESOLUTION"_s);
        return transformations->Despeckle(source, params.GarbageSize);
    case PageTransformKind::Erase:
        PY_ASSERT(!params.Rect.IsNull());
        return transformations->FillRegion(source, *Region(params.Rect.Intersected(imageRect)),
                                           Image::CColor::FromColorRef(params.EraseColor));
    case PageTransformKind::Crop:
        PY_ASSERT(!params.Rect.IsNull());
        return ImageServices()->ApplyModification(source, *ImageModification(params.Rect.Intersected(imageRect)));
    case PageTransformKind::ChangeResolution:
        return MakeDocumentImage(source, Image::CDF_SetResolution, 0, params.NewResolution);
    case PageTransformKind::Scale:
        // Percent becomes a factor, 50 giving 0.5; dividing by 100.0 rather than 100 keeps the
        // fraction.
        return transformations->Scale(source, params.ScalePercent / 100.0);
    case PageTransformKind::FreeScale:
        // Each value falls back on its own, so the aspect is not kept: an image of 1000 by 2000
        // with NewWidth 500 and the rest at -1 becomes 500 by 2000.
        return transformations->Resize(source, params.NewWidth != -1 ? params.NewWidth : info.Width,
                                       params.NewHeight != -1 ? params.NewHeight : info.Height,
                                       params.NewResolution != -1 ? params.NewResolution : info.XResolution);
    default:
        // The split kinds end up here as well, since they give two images; Transform sends them to
        // SplitImage instead.
        PY_INTERNAL_ERROR();
    }
}

// The page object stays and takes a new identifier for the first result; a further result becomes
// a page of its own. The refusals come before the script event, so scripts hear nothing of a
// change that was turned down at the outset.
void CPage::Transform(int32_t kind, const CPageTransformParams& params, bool quiet)
{
    if (QVPageID != -1 && ModificationNumber <= 0)
        GenerateCheck(u"ERR_PY_MODIFY_QV_PAGE"_s);
    GetBatch()->CheckNotExporting();
    if (IsImageMissing)
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    CPtr<Image::IImage> image = GetImage();
    // The flag tested above can still be clear when the image cannot be had, so the pointer is
    // tested too.
    if (!image)
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);

    CWorkspace& workspace = GetWorkspace();
    const CUnicodeString description = TransformDescription(kind, params);
    CWorkspaceItemPtrArray affected(this);
    // Noted before the script runs; comparing these three values afterwards shows whether the page
    // now refers to another image.
    const int32_t id = Id;
    const int32_t rawId = RawId;
    const int32_t rawIndex = RawIndex;
    workspace.RunEventScript(ScriptEvent::OnPageTransforming, description, affected.GetItems(), true);
    // The script may have changed the page's image itself: the transformation then applies to the image
    // the page has now, so that the script's change is kept.
    if (Id != id || RawId != rawId || RawIndex != rawIndex) {
        // The image fetched earlier belongs to the former files and must not be used any further.
        image = GetImage();
        if (!image)
            GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    }

    const CPtr<Image::IImageServices> services = ImageServices();
    CArray<CPtr<Image::IImage>> results;
    if (kind == PageTransformKind::SplitHorizontal || kind == PageTransformKind::SplitVertical)
        results = SplitImage(*image, kind, params.SplitPosition);
    else
        results.Add(ApplyTransformation(*image, kind, params));
    PY_ASSERT(!results.IsEmpty());

    // The page after which the next result is inserted. It moves on with each page added, which
    // keeps the parts in reading order.
    CPage* previous = this;
    for (int32_t i = 0; i < results.GetSize(); ++i) {
        const CPtr<Image::IImage>& result = results[i];
        PY_ASSERT(result);
        // Each result gets a fresh identifier, so its file is written before any page refers to
        // it, and a failed write leaves the page on its present files.
        const int32_t newId = workspace.AllocatePageID();
        try {
            WriteImageFile(*services, GetWorkspaceItemFilePath(newId, PageFileProcessed), *result,
                           *SaveParams(*services, Image::FF_Tiff, TiffCompression(result->GetColorType())));
            // The previews are made from the result at hand rather than from its file. Should that fail,
            // the page makes them itself when they are asked for.
            try {
                // Asks for the small preview, which brings the tiny one along when that is
                // missing.
                PagePreviews::MakePreview(*services, newId, *result, false);
            } catch (const CException&) {
            }
            if (i == 0) {
                SetID(newId, -1);
            } else {
                // The page's own "OnPageAdded" script may remove it at once.
                if (CPage* added =
                        previous->GetBatch()->AddPage(previous, false, -1, 0, newId, SourceInfo, -1, -1, quiet)) {
                    // Added to the list so that the closing event reports the new page together
                    // with the transformed one.
                    affected.AddLocked(added);
                    previous = added;
                }
            }
        } catch (...) {
            // An identifier that no page took goes at once, with what was written of its file.
            if (!GetBatch()->FindPageWithId(newId))
                workspace.FreePageID(newId);
            throw;
        }
    }

    // The scripts that follow the change may remove the pages.
    const CWorkspaceItemArray pages = affected.GetItems();
    // Emptied only after the items were copied into pages, which the closing event still needs.
    affected.DeleteAll();
    workspace.RunEventScript(ScriptEvent::OnPageTransformed, description, pages, false);
}
