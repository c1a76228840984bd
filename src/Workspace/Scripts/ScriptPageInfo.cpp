/*
 * Shows scripts the measurements of a page's image and hands out the object for its source. The
 * image is loaded only when a measurement is asked for and not yet known; the deleted mark is
 * passed on to the source object.
 */
#include "Workspace/Scripts/ScriptPageInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/ScriptArguments.h"

using namespace Qt::StringLiterals;

CScriptPageInfo::CScriptPageInfo(CPage* page) : m_page(page), m_sourceInfo(MakeObject<CScriptPageSourceInfo>(page))
{
}

CScriptPageInfo::~CScriptPageInfo()
{
    // A script may hold the source object longer than this one lives, and it has its own pointer
    // to the page.
    m_sourceInfo->MarkDeleted();
}

void CScriptPageInfo::MarkDeleted()
{
    m_deleted = true;
    m_sourceInfo->MarkDeleted();
}

void CScriptPageInfo::MarkAlive()
{
    m_deleted = false;
    m_sourceInfo->MarkAlive();
}

CPage& CScriptPageInfo::MeasuredPage() const
{
    CheckNotDeleted(m_deleted);
    // Loading the image records its rectangle and resolution in the page.
    if (!m_page->IsGeometryKnown)
        m_page->GetImage();
    return *m_page;
}

const CMemberTable& CScriptPageInfo::MemberTable()
{
    using Self = CScriptPageInfo;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Height"_s, 0x60020000, [](Self& self) { return CVariant(self.MeasuredPage().ImageRect.height()); })
            .Get(u"Width"_s, 0x60020001, [](Self& self) { return CVariant(self.MeasuredPage().ImageRect.width()); })
            .Get(u"Resolution"_s, 0x60020002, [](Self& self) { return CVariant(self.MeasuredPage().XResolution); })
            .Get(u"SourceInfo"_s, 0x60020003,
                 [](Self& self) {
                     // The measurements get this test from MeasuredPage(); this member does not
                     // call it and has to test for itself.
                     CheckNotDeleted(self.m_deleted);
                     return CVariant(self.m_sourceInfo);
                 })
            .Table();
    return table;
}
