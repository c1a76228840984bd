/*
 * Holds the limits a script sets for its empty-page test, and the rectangle copy that other
 * options objects use too. The kernel rectangle is handed out live but assigned by copying; the
 * four numeric limits share one pair of accessors, made in a loop over a table of names and
 * fields.
 */
#include "Workspace/Scripts/ScriptEmptyPageDetectionOptions.h"

#include "Workspace/Scripts/ScriptArguments.h"

using namespace Qt::StringLiterals;

void CopyScriptPageRect(const CVariant& from, CScriptPageRect& to)
{
    const CVariant& value = from.Deref();
    // A null rectangle is sorted out here, since VariantToObject would report it as E_INVALIDARG
    // like a wrong kind of object.
    if (value.IsEmpty() || value.IsNull() || !value.ObjectValue())
        ThrowDispatchError(HResult::E_POINTER_);
    to.CopyFrom(*VariantToObject<CScriptPageRect>(from));
}

CScriptEmptyPageDetectionOptions::CScriptEmptyPageDetectionOptions() : m_kernelRect(MakeObject<CScriptPageRect>())
{
}

const CMemberTable& CScriptEmptyPageDetectionOptions::MemberTable()
{
    using Self = CScriptEmptyPageDetectionOptions;
    static const CMemberTable table = [] {
        CMembers<Self> members;
        members.Get(u"KernelRect"_s, 0x60020000, [](Self& self) { return CVariant(self.m_kernelRect); })
            .Put(u"KernelRect"_s, 0x60020000, VarType::Variant,
                 [](Self& self, const CVariant& v) { CopyScriptPageRect(v, *self.m_kernelRect); });
        const struct
        {
            const char16_t* name;
            DISPID id;
            int32_t Self::*field;
        } limits[] = {
            {u"MaxBarcodesCount", 0x60020002, &Self::MaxBarcodesCount},
            {u"MaxBlackSquaresCount", 0x60020004, &Self::MaxBlackSquaresCount},
            {u"MaxTextObjectsCount", 0x60020006, &Self::MaxTextObjectsCount},
            {u"MaxBlacknessPercentage", 0x60020008, &Self::MaxBlacknessPercentage},
        };
        for (const auto& limit : limits) {
            // Copied into both lambdas, which outlive the loop and the local array.
            const auto field = limit.field;
            members.Get(QString::fromUtf16(limit.name), limit.id,
                        [field](Self& self) { return CVariant(self.*field); });
            members.Put(QString::fromUtf16(limit.name), limit.id, VarType::I4, [field](Self& self, const CVariant& v) {
                const int32_t value = int32_t(v.IntValue());
                // -1 and 0 are both accepted, as no limit and a limit of zero; -2 is the first
                // value refused, and the field then keeps its old value.
                if (value < -1)
                    GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, QString::number(value), QString(), QString());
                self.*field = value;
            });
        }
        return members.Table();
    }();
    return table;
}
