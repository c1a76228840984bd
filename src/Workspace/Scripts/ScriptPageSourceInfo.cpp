/*
 * Lets scripts read and write the source fields of a page directly. Reads go through Info() and
 * writes through Change(), and both test the deleted mark before they touch the page. A write
 * changes one field and then tells the workspace about the page.
 */
#include "Workspace/Scripts/ScriptPageSourceInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

CScriptPageSourceInfo::CScriptPageSourceInfo(CPage* page) : m_page(page)
{
    PY_ASSERT(page);
}

const CPageSourceInfo& CScriptPageSourceInfo::Info() const
{
    CheckNotDeleted(m_deleted);
    // A reference to the page's own fields, not a copy, so a read shows the current state.
    return m_page->SourceInfo;
}

void CScriptPageSourceInfo::Change(const std::function<void(CPageSourceInfo&)>& change)
{
    // Called only for its deleted test, which must fail before anything is changed.
    Info();
    m_page->SourceInfo.Change(change);
    // Reported after the change, so whoever reacts to it finds the new value in the page.
    m_page->GetWorkspace().OnItemModified(m_page);
}

const CMemberTable& CScriptPageSourceInfo::MemberTable()
{
    using Self = CScriptPageSourceInfo;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Details"_s, 0x60020000, [](Self& self) { return CVariant(self.Info().SourceDetails); })
            .Put(u"Details"_s, 0x60020000, VarType::String,
                 [](Self& self, const CVariant& v) {
                     // The value is captured by reference, so the change has to run before this
                     // setter returns.
                     self.Change([&](CPageSourceInfo& info) { info.SourceDetails = v.StringValue(); });
                 })
            .Get(u"Path"_s, 0x60020002, [](Self& self) { return CVariant(self.Info().SourcePath); })
            .Put(u"Path"_s, 0x60020002, VarType::String,
                 [](Self& self, const CVariant& v) {
                     self.Change([&](CPageSourceInfo& info) { info.SourcePath = v.StringValue(); });
                 })
            .Get(u"File"_s, 0x60020004, [](Self& self) { return CVariant(self.Info().SourceFile); })
            .Put(u"File"_s, 0x60020004, VarType::String,
                 [](Self& self, const CVariant& v) {
                     self.Change([&](CPageSourceInfo& info) { info.SourceFile = v.StringValue(); });
                 })
            .Get(u"FilePageIndex"_s, 0x60020006, [](Self& self) { return CVariant(self.Info().SourceFilePageIndex); })
            .Put(u"FilePageIndex"_s, 0x60020006, VarType::I4,
                 [](Self& self, const CVariant& v) {
                     self.Change([&](CPageSourceInfo& info) { info.SourceFilePageIndex = int32_t(v.IntValue()); });
                 })
            .Table();
    return table;
}
