/*
 * Offers the four edges of a rectangle to scripts as readable and writable numbers and copies them
 * between rectangles. One loop over a small array of names, ids and member pointers registers both
 * accessors of an edge.
 */
#include "Services/ScriptingSupport/ScriptPageRect.h"

using namespace Qt::StringLiterals;

void CScriptPageRect::CopyFrom(const CScriptPageRect& other)
{
    Left = other.Left;
    Top = other.Top;
    Right = other.Right;
    Bottom = other.Bottom;
}

const CMemberTable& CScriptPageRect::MemberTable()
{
    static const CMemberTable table = [] {
        CMembers<CScriptPageRect> members;
        const struct
        {
            const char16_t* name;
            DISPID id;
            int32_t CScriptPageRect::*field;
        } fields[] = {
            {u"Left", 0x60020000, &CScriptPageRect::Left},
            {u"Right", 0x60020002, &CScriptPageRect::Right},
            {u"Top", 0x60020004, &CScriptPageRect::Top},
            {u"Bottom", 0x60020006, &CScriptPageRect::Bottom},
        };
        for (const auto& f : fields) {
            // Captured by value, because the accessors live on in the static table after the
            // fields array is gone.
            const auto field = f.field;
            members.Get(QString::fromUtf16(f.name), f.id,
                        [field](CScriptPageRect& self) { return CVariant(self.*field); });
            members.Put(
                QString::fromUtf16(f.name), f.id, VarType::I4,
                [field](CScriptPageRect& self, const CVariant& value) { self.*field = int32_t(value.IntValue()); });
        }
        return members.Table();
    }();
    return table;
}
