/*
 * Copies one search result into an object that scripts can only read member by member, with the
 * type and orientation codes already turned into names.
 */
#include "Workspace/Scripts/ScriptFoundBarcode.h"

#include "Platform/Barcode/FoundBarcode.h"
#include "Workspace/Scripts/BarcodeNames.h"

using namespace Qt::StringLiterals;

// Members are initialised in the order of their declaration, so moving m_orientation below m_type
// in the class would change which error a result with two nameless codes gives.
CScriptFoundBarcode::CScriptFoundBarcode(const VexaBarcodes::CFoundBarcode& found)
    : m_orientation(GetBarcodeOrientationName(found.Orientation)), m_type(GetBarcodeTypeName(found.Type)),
      m_value(found.Text), m_rect(MakeObject<CScriptPageRect>())
{
    m_rect->Left = found.Rect.Left;
    m_rect->Top = found.Rect.Top;
    m_rect->Right = found.Rect.Right;
    m_rect->Bottom = found.Rect.Bottom;
}

const CMemberTable& CScriptFoundBarcode::MemberTable()
{
    using Self = CScriptFoundBarcode;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Rect"_s, 0x60020000, [](Self& self) { return CVariant(self.m_rect); })
            .Get(u"value"_s, 0x60020001, [](Self& self) { return CVariant(self.m_value); })
            .Get(u"Type"_s, 0x60020002, [](Self& self) { return CVariant(self.m_type); })
            .Get(u"Orientation"_s, 0x60020003, [](Self& self) { return CVariant(self.m_orientation); })
            .Table();
    return table;
}
