/*
 * Serves a list of values, fixed at construction, to scripts: GetIDOfName turns a member name into
 * an id and Invoke answers that id. Keys and items run in parallel, so the position of a key in
 * m_keys is the position of its item in m_items.
 */
#include "Platform/Scripting/ScriptCollection.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/DispatchMembers.h"
#include "Platform/Scripting/EnumVariant.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"

using namespace Qt::StringLiterals;

// The check reads m_items, as the parameter has been moved from by then; this relies on m_items
// being declared before m_holdsHostObjects. Once is enough, since the items never change.
CScriptCollection::CScriptCollection(QList<CVariant> items, QStringList keys)
    : m_items(std::move(items)), m_keys(std::move(keys)),
      m_holdsHostObjects(!std::ranges::all_of(m_items, IsFreeThreadedValue))
{
}

DISPID CScriptCollection::GetIDOfName(const CUnicodeString& name)
{
    return FindMemberName(name, {{u"Item", DISPID_VALUE}, {u"Count", 1}, {u"_NewEnum", DISPID_NEWENUM}});
}

CVariant CScriptCollection::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    switch (id) {
    case DISPID_VALUE: {
        CheckArgCount(args, 1, 1, u"Item"_s);
        const CVariant& key = args[0].Deref();
        qsizetype index = -1;
        // A string is a key only when the collection has keys; otherwise it goes through
        // VariantToInt like any other index.
        if (!m_keys.isEmpty() && key.Type() == VarType::String) {
            // An exact match wins over one that differs in case: with the keys "readme" and
            // "README", asking for "README" gives index 1, not 0.
            index = m_keys.indexOf(key.StringValue(), 0);
            for (qsizetype i = 0; index < 0 && i < m_keys.size(); ++i) {
                if (m_keys[i].compare(key.StringValue(), Qt::CaseInsensitive) == 0)
                    index = i;
            }
            if (index < 0)
                ThrowRuntimeError(RuntimeErrors::FileNotFound, key.StringValue());
        } else {
            index = VariantToInt(key);
        }
        if (index < 0 || index >= m_items.size())
            ThrowRuntimeError(RuntimeErrors::InvalidCall);
        return m_items[index];
    }
    case 1:
        CheckArgCount(args, 0, 0, u"Count"_s);
        return CVariant(int32_t(m_items.size()));
    case DISPID_NEWENUM:
        return CVariant(CPtr<IObject>(MakeObject<CEnumVARIANT>(m_items).Get()));
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}
