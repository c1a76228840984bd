/*
 * Builds the object a script fills in before a barcode search. The rectangle and both name lists
 * are made with it and never replaced: reading a member hands out the live object, which the
 * script then edits in place, while assigning Rect only copies coordinates into it.
 */
#include "Workspace/Scripts/ScriptBarcodeFindingOptions.h"

#include "Workspace/Scripts/ScriptEmptyPageDetectionOptions.h"

using namespace Qt::StringLiterals;

CScriptBarcodeFindingOptions::CScriptBarcodeFindingOptions()
    : m_rect(MakeObject<CScriptPageRect>()), m_types(MakeObject<COwnScriptValues>()),
      m_orientations(MakeObject<COwnScriptValues>())
{
}

const CMemberTable& CScriptBarcodeFindingOptions::MemberTable()
{
    using Self = CScriptBarcodeFindingOptions;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Rect"_s, 0x60020000, [](Self& self) { return CVariant(self.m_rect); })
            .Put(u"Rect"_s, 0x60020000, VarType::Variant,
                 [](Self& self, const CVariant& v) { CopyScriptPageRect(v, *self.m_rect); })
            .Get(u"Types"_s, 0x60020002, [](Self& self) { return CVariant(self.m_types); })
            .Get(u"Orientations"_s, 0x60020003, [](Self& self) { return CVariant(self.m_orientations); })
            .Table();
    return table;
}
