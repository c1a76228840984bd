/*
 * Carries out the page transforms that scripts ask for on an item and the pages below it.
 * ScriptTransformParams turns the arguments into parameters and refuses values that are wrong for
 * any page; TransformItemPages then tests these parameters against each page's image and only
 * afterwards changes the pages one by one. Errors in arguments therefore surface before an image
 * is loaded, and errors of a single page before the first page changes.
 */
#include "Workspace/Scripts/ScriptPageTransforms.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemPtrArray.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Workspace.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace
{
// Page images stay below this many pixels across and down.
constexpr int64_t kMaxPageDimension = 32512;
// Unlike the page dimension, this limit is itself an allowed value.
constexpr int32_t kMaxResolution = 6400;
// A rotation by more than a full turn either way is refused.
constexpr int32_t kMaxAngle = 360;

// Walks the tree depth first and appends the pages in tree order; a page given as the item itself
// yields just that page, an item without pages adds nothing.
void CollectPages(CWorkspaceItem& item, CArray<CPage*>& pages)
{
    if (item.GetType() == ItemType::Page) {
        pages.Add(CheckedCast<CPage>(&item));
        return;
    }
    for (CWorkspaceItem* child = item.First(); child; child = child->Next())
        CollectPages(*child, pages);
}

void CheckPageDimensions(int64_t width, int64_t height)
{
    // The limit itself is already too large: 32511 passes, 32512 fails.
    if (width >= kMaxPageDimension || height >= kMaxPageDimension)
        GenerateCheck(u"ERR_PY_MAX_PAGE_DIMENSIONS_REACHED"_s);
}

// A rectangle argument: the program's own page rectangle; a null one fails with ERR_PY_INVALID_ARGUMENT.
Image::CRect RectArgument(const CVariant& argument)
{
    if (argument.Deref().IsNull() || argument.Deref().IsEmpty() || !argument.Deref().ObjectValue())
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    // An object of another kind fails here with E_INVALIDARG, not with the check error for null.
    const CScriptPageRect* rect = VariantToObject<CScriptPageRect>(argument);
    return {rect->Left, rect->Top, rect->Right, rect->Bottom};
}

int32_t ColourPart(const CVariant& argument)
{
    const int32_t value = VariantToInt(argument);
    if (value < 0 || value > 255)
        GenerateCheck(u"ERR_PY_INVALID_COLOR_ARGUMENT"_s);
    return value;
}

// The tests every page passes before the first one changes.
void CheckPage(CPage& page, int32_t kind, const CPageTransformParams& params)
{
    const CPtr<Image::IImage> image = page.GetImage();
    if (!image)
        GenerateCheck(u"ERR_PY_PAGE_FILE_DELETED"_s);
    const Image::CImageInfo info = image->GetImageInfo();
    // A null rectangle skips this test. Any other must share some area with the image; reaching
    // over its edge is allowed.
    if (!params.Rect.IsNull() && params.Rect.Intersected(info.ImageRect()).IsEmpty())
        GenerateCheck(u"ERR_PY_RECT_OUTSIDE_PAGE"_s);
    switch (kind) {
    case PageTransformKind::SplitHorizontal:
    case PageTransformKind::SplitVertical: {
        // SplitHorizontal measures the position along the width, SplitVertical along the height.
        // Both parts must keep at least one pixel, so a width of 100 allows 1 to 99.
        const int32_t limit = kind == PageTransformKind::SplitHorizontal ? info.Width : info.Height;
        if (params.SplitPosition < 1 || params.SplitPosition >= limit)
            GenerateCheck(u"ERR_PY_SPLIT_POS_OUTSIDE_PAGE"_s);
        break;
    }
    case PageTransformKind::Despeckle:
        if (image->GetColorType() != Image::CT_BlackWhite)
            GenerateCheck(u"ERR_PY_CANT_DESPECKLE_COLOR_IMAGE"_s);
        break;
    case PageTransformKind::Scale:
        // Multiplied in 64 bits, since a large percentage would overflow 32. A width of 2480 at
        // 200 percent gives 4960 and passes; at 1400 percent it gives 34720 and fails.
        CheckPageDimensions(int64_t(info.Width) * params.ScalePercent / 100,
                            int64_t(info.Height) * params.ScalePercent / 100);
        break;
    default:
        break;
    }
}

// A new size or resolution: above 0 (in range) or -1 to keep the image's own.
void CheckKeptOrPositive(int32_t value, int32_t limit)
{
    CheckWithNumbers(value == -1 || (value > 0 && value <= limit), u"ERR_PY_INVALID_ARGUMENT"_s, value);
}
} // namespace

CArray<CPage*> CollectItemPages(CWorkspaceItem& item)
{
    CArray<CPage*> pages;
    CollectPages(item, pages);
    return pages;
}

CPageTransformParams ScriptTransformParams(CWorkspaceItem& item, int32_t kind, std::span<const CVariant> a)
{
    CPageTransformParams params;
    // Tells whether an optional argument was passed and is not empty, looking through a reference.
    // For one that is not given, the parameters keep the value they were constructed with.
    const auto given = [&a](size_t i) { return i < a.size() && !a[i].Deref().IsEmpty(); };
    switch (kind) {
    case PageTransformKind::Rotate:
        // Required arguments are read without a size test, here and in the other kinds, so the
        // caller has to pass as many as the kind needs.
        params.Angle = VariantToInt(a[0]);
        CheckWithNumbers(params.Angle >= -kMaxAngle && params.Angle <= kMaxAngle, u"ERR_PY_INVALID_ARGUMENT"_s,
                         params.Angle);
        break;
    case PageTransformKind::Invert:
        if (given(0)) {
            const CScriptPageRect* rect = VariantToObject<CScriptPageRect>(a[0]);
            params.Rect = {rect->Left, rect->Top, rect->Right, rect->Bottom};
        }
        break;
    case PageTransformKind::Descew:
        if (given(0))
            params.ByLines = VariantToBool(a[0]);
        if (given(1))
            params.ByBlackSquares = VariantToBool(a[1]);
        if (given(2))
            params.ByText = VariantToBool(a[2]);
        break;
    case PageTransformKind::Despeckle:
        if (given(0))
            params.GarbageSize = VariantToInt(a[0]);
        break;
    case PageTransformKind::Erase:
        params.Rect = RectArgument(a[0]);
        if (given(1)) {
            // Green and blue count only when red is given, and are 0 when left out.
            const int32_t red = ColourPart(a[1]);
            const int32_t green = given(2) ? ColourPart(a[2]) : 0;
            const int32_t blue = given(3) ? ColourPart(a[3]) : 0;
            // Red goes into the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 32768
            // = 33023.
            params.EraseColor = uint32_t(red + green * 256 + blue * 65536);
        }
        break;
    case PageTransformKind::Crop:
        params.Rect = RectArgument(a[0]);
        break;
    case PageTransformKind::SplitHorizontal:
    case PageTransformKind::SplitVertical:
        // Only the two splits are refused during a drag.
        if (item.GetWorkspace().IsDragInProgress())
            GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
        params.SplitPosition = VariantToInt(a[0]);
        break;
    case PageTransformKind::ChangeResolution:
        params.NewResolution = VariantToInt(a[0]);
        CheckWithNumbers(params.NewResolution >= 1 && params.NewResolution <= kMaxResolution,
                         u"ERR_PY_INVALID_ARGUMENT"_s, params.NewResolution);
        break;
    case PageTransformKind::Scale:
        params.ScalePercent = VariantToInt(a[0]);
        CheckWithNumbers(params.ScalePercent > 0, u"ERR_PY_INVALID_ARGUMENT"_s, params.ScalePercent);
        break;
    case PageTransformKind::FreeScale: {
        const int32_t width = VariantToInt(a[0]);
        const int32_t height = VariantToInt(a[1]);
        const int32_t resolution = VariantToInt(a[2]);
        // The largest int32_t leaves only the sign to be tested here; the upper bound comes from
        // CheckPageDimensions, which lets -1 pass.
        CheckKeptOrPositive(width, std::numeric_limits<int32_t>::max());
        CheckKeptOrPositive(height, std::numeric_limits<int32_t>::max());
        CheckPageDimensions(width, height);
        CheckKeptOrPositive(resolution, kMaxResolution);
        params.NewWidth = width;
        params.NewHeight = height;
        params.NewResolution = resolution;
        break;
    }
    default:
        break;
    }
    return params;
}

void TransformItemPages(CWorkspaceItem* item, int32_t kind, const CPageTransformParams& params)
{
    PY_ASSERT(item && item->GetType() != 0);
    // Comes before the pages are collected, so an exporting batch is refused without loading an
    // image.
    item->GetBatch()->CheckNotExporting();
    // Listed before anything changes, so pages that appear in the tree meanwhile are not visited.
    const CArray<CPage*> pages = CollectItemPages(*item);
    // Lives to the end of the function, so that the changes to all the pages belong to one undo
    // group.
    CUndoGroupGuard group(item->GetWorkspace().UndoStack);
    // A loop of its own: if the third of three pages is in colour, Despeckle fails here and the
    // first two stay as they were.
    for (CPage* page : pages)
        CheckPage(*page, kind, params);

    // The pages still waiting stay locked, so that an event script of one page cannot remove them.
    CWorkspaceItemPtrArray waiting;
    // All pages are locked before the first transform, because its events can already reach the
    // later ones.
    for (CPage* page : pages)
        waiting.AddLocked(page);
    for (CPage* page : pages) {
        // Each page gives up its lock just before its own turn, while those after it keep theirs.
        waiting.RemoveLocked(page);
        page->Transform(kind, params, true);
    }
}
