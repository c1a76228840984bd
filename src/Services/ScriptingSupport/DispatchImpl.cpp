/*
 * Carries a script's call from a name to a C++ body. The name is first resolved to an identifier;
 * Invoke then picks the member by identifier and call flags, fits the arguments to the declared
 * parameters and runs the body. The table must be filled before calls arrive, since Get hands out
 * pointers into a vector that a later Add may move.
 */
#include "Services/ScriptingSupport/DispatchImpl.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"

#include <QVarLengthArray>

using namespace Qt::StringLiterals;

void CMemberTable::Add(CDispatchMember member)
{
    PY_ASSERT(!Get(member.id, member.kind));
    const CUnicodeString key = member.name.toLower();
    // Members that share a name, such as a property's get and put, must share the identifier. For
    // a new name the lookup falls back to member.id, so the check passes.
    PY_ASSERT(m_ids.value(key, member.id) == member.id);
    m_ids.insert(key, member.id);
    m_members.push_back(std::move(member));
}

DISPID CMemberTable::Find(const CUnicodeString& name) const
{
    const auto it = m_ids.constFind(name.toLower());
    return it == m_ids.cend() ? DISPID_UNKNOWN : *it;
}

const CDispatchMember* CMemberTable::Get(DISPID id, MemberKind kind) const
{
    for (const CDispatchMember& member : m_members) {
        if (member.id == id && member.kind == kind)
            return &member;
    }
    return nullptr;
}

CUnicodeString CMemberTable::NameOf(DISPID id) const
{
    for (const CDispatchMember& member : m_members) {
        if (member.id == id)
            return member.name;
    }
    return {};
}

DISPID CDispatchImpl::GetIDOfName(const CUnicodeString& name)
{
    return Members().Find(name);
}

bool CDispatchImpl::IsPropertyRead(DISPID id)
{
    const CMemberTable& table = Members();
    if (table.Get(id, MemberKind::Method))
        return false;
    // An identifier without a getter also counts as a property read; only a method, or a getter
    // whose first parameter is required, does not.
    const CDispatchMember* get = table.Get(id, MemberKind::Get);
    return !get || get->params.empty() || get->params[0].optional;
}

CVariant CDispatchImpl::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    const CMemberTable& table = Members();
    const CDispatchMember* member = nullptr;
    // A put flag decides alone. Otherwise a call flagged as both method and get tries the method
    // first and falls back to the getter.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        member = table.Get(id, MemberKind::Put);
    } else {
        if (flags & DISPATCH_METHOD)
            member = table.Get(id, MemberKind::Method);
        if (!member && (flags & DISPATCH_PROPERTYGET))
            member = table.Get(id, MemberKind::Get);
    }
    if (!member)
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND, table.NameOf(id));

    const std::vector<CDispatchParam>& params = member->params;
    if (args.size() > params.size())
        ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, member->name);
    QVarLengthArray<CVariant, 4> converted(qsizetype(params.size()));
    for (size_t i = 0; i < params.size(); ++i) {
        const CDispatchParam& param = params[i];
        const bool given = i < args.size() && !args[i].Deref().IsEmpty();
        if (!given) {
            // An Empty argument in a required Variant parameter is passed on as it is, while one
            // not supplied at all is an error. With parameters I4, Variant and an optional I4
            // defaulting to 7, the arguments (3, Empty) become 3, Empty, 7.
            if (!param.optional && !(i < args.size() && param.type == VarType::Variant))
                ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, member->name);
            converted[i] = i < args.size() && param.type == VarType::Variant ? args[i] : param.defaultValue;
            continue;
        }
        const CVariant& arg = args[i];
        // Objects skip ChangeType, and Null becomes a null object pointer, so a body must expect
        // one.
        if (param.type == VarType::Object && (arg.Deref().IsNull() || arg.Deref().Type() == VarType::Object)) {
            converted[i] = arg.Deref().IsNull() ? CVariant(CPtr<IObject>()) : arg.Deref();
            continue;
        }
        try {
            converted[i] = arg.ChangeType(param.type);
        } catch (const CComException& e) {
            // Only mismatch and overflow are reworded to name the argument, counted from 1; other
            // failures pass on unchanged.
            if (e.HResult() != HResult::DISP_E_TYPEMISMATCH && e.HResult() != HResult::DISP_E_OVERFLOW)
                throw;
            const CUnicodeString id = e.HResult() == HResult::DISP_E_OVERFLOW ? u"ERR_PY_DISP_ARGUMENT_OVERFLOW"_s
                                                                              : u"ERR_PY_DISP_ARGUMENT_TYPE_MISMATCH"_s;
            ThrowCOMException(e.HResult(), CCheckException(id, {QString::number(i + 1), member->name}).GetMessage());
        }
    }
    return member->body(*this, std::span<const CVariant>(converted.data(), size_t(converted.size())));
}
