/*
 * Gives export scripts a read-only view of a page: its image's size and resolution, and a nested
 * object with the page's source. All values are taken in the constructors, so the getters in the
 * member tables return stored copies and do not go back to the page or its image.
 */
#include "Export/ExportPageInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/Page.h"

using namespace Qt::StringLiterals;

namespace
{
const CPageSourceInfo& SourceOf(const CPage* page)
{
    // This check runs while SourceInfo is being initialized, ahead of the constructor body that
    // calls GetImage on the same pointer.
    PY_ASSERT(page);
    return page->SourceInfo;
}
} // namespace

CExportPageSourceInfo::CExportPageSourceInfo(const CPageSourceInfo& source)
    : Details(source.SourceDetails), Path(source.SourcePath), File(source.SourceFile),
      FilePageIndex(source.SourceFilePageIndex)
{
}

const CMemberTable& CExportPageSourceInfo::MemberTable()
{
    using Self = CExportPageSourceInfo;
    // Built on the first call and shared by all objects of the class; each getter receives its
    // object as self, so the table holds no object's state.
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Details"_s, 0x60020000, [](Self& self) { return CVariant(self.Details); })
            .Get(u"Path"_s, 0x60020001, [](Self& self) { return CVariant(self.Path); })
            .Get(u"File"_s, 0x60020002, [](Self& self) { return CVariant(self.File); })
            .Get(u"FilePageIndex"_s, 0x60020003, [](Self& self) { return CVariant(self.FilePageIndex); })
            .Table();
    return table;
}

CExportPageInfo::CExportPageInfo(CPage* page) : SourceInfo(MakeObject<CExportPageSourceInfo>(SourceOf(page)))
{
    // The image is held only for this block. Without one, the defaults from the class definition
    // stay in place.
    if (const CPtr<Image::IImage> image = page->GetImage()) {
        const Image::CImageInfo info = image->GetImageInfo();
        Width = info.Width;
        Height = info.Height;
        // A single number can describe the image only when both directions agree: 300 by 300 gives
        // 300, while 300 by 200 leaves -1.
        if (info.XResolution == info.YResolution)
            Resolution = info.XResolution;
    }
}

const CMemberTable& CExportPageInfo::MemberTable()
{
    using Self = CExportPageInfo;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Height"_s, 0x60020000, [](Self& self) { return CVariant(self.Height); })
            .Get(u"Width"_s, 0x60020001, [](Self& self) { return CVariant(self.Width); })
            .Get(u"Resolution"_s, 0x60020002, [](Self& self) { return CVariant(self.Resolution); })
            .Get(u"SourceInfo"_s, 0x60020003, [](Self& self) { return CVariant(self.SourceInfo); })
            .Table();
    return table;
}
