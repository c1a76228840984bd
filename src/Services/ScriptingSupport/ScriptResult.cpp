/*
 * Carries the outcome of a script in two fields that scripts can read and write. The setters act
 * on their own field only, so storing an error text leaves Succeeded as it was.
 */
#include "Services/ScriptingSupport/ScriptResult.h"

using namespace Qt::StringLiterals;

const CMemberTable& CScriptResult::MemberTable()
{
    static const CMemberTable table =
        CMembers<CScriptResult>()
            .Get(u"Succeeded"_s, 0x60020000, [](CScriptResult& self) { return CVariant(self.Succeeded); })
            .Put(u"Succeeded"_s, 0x60020000, VarType::Boolean,
                 [](CScriptResult& self, const CVariant& value) { self.Succeeded = value.BoolValue(); })
            .Get(u"ErrorMessage"_s, 0x60020002, [](CScriptResult& self) { return CVariant(self.ErrorMessage); })
            .Put(u"ErrorMessage"_s, 0x60020002, VarType::String,
                 [](CScriptResult& self, const CVariant& value) { self.ErrorMessage = value.StringValue(); })
            .Table();
    return table;
}
