/*
 * Publishes the name and UID of a batch type to scripts as read-only members, through one table
 * built on first use.
 */
#include "Services/ScriptingSupport/ScriptBatchType.h"

using namespace Qt::StringLiterals;

const CMemberTable& CScriptBatchType::MemberTable()
{
    static const CMemberTable table =
        CMembers<CScriptBatchType>()
            .Get(u"Name"_s, 0x60020000, [](CScriptBatchType& self) { return CVariant(self.Name); })
            .Get(u"UID"_s, 0x60020001, [](CScriptBatchType& self) { return CVariant(self.UID); })
            .Table();
    return table;
}
