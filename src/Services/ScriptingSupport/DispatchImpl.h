#pragma once

#include "Platform/Scripting/Dispatch.h"

#include <QHash>

#include <functional>
#include <vector>

class CDispatchImpl;

// One declared parameter of a member: its type (arguments are converted to it), whether a script may
// leave it out, and the value it then has.
struct CDispatchParam
{
    CDispatchParam(VarType type = VarType::Variant, bool optional = false, CVariant defaultValue = {})
        : type(type), optional(optional), defaultValue(std::move(defaultValue))
    {
    }

    VarType type;
    bool optional;
    CVariant defaultValue;
};

enum class MemberKind : uint8_t
{
    Method,
    Get,
    Put,
};

// A member of a script-visible class. A property's get and put share the identifier; a put receives its
// index arguments first and the new value last. The body gets the arguments converted to the declared types.
struct CDispatchMember
{
    CUnicodeString name;
    DISPID id = DISPID_UNKNOWN;
    MemberKind kind = MemberKind::Method;
    std::vector<CDispatchParam> params;
    std::function<CVariant(CDispatchImpl&, std::span<const CVariant>)> body;
};

// The members of one script-visible class, looked up by identifier and by name without regard to case.
class CMemberTable
{
public:
    void Add(CDispatchMember member);
    DISPID Find(const CUnicodeString& name) const;
    const CDispatchMember* Get(DISPID id, MemberKind kind) const;
    CUnicodeString NameOf(DISPID id) const;

private:
    std::vector<CDispatchMember> m_members;
    QHash<CUnicodeString, DISPID> m_ids;
};

// Builds the member table of a class T with bodies that take a T.
template <class T>
class CMembers
{
public:
    using MethodBody = std::function<CVariant(T&, std::span<const CVariant>)>;

    CMembers& Method(const CUnicodeString& name, DISPID id, std::vector<CDispatchParam> params, MethodBody body)
    {
        return Add(name, id, MemberKind::Method, std::move(params), std::move(body));
    }
    CMembers& Get(const CUnicodeString& name, DISPID id, std::function<CVariant(T&)> body)
    {
        return Add(name, id, MemberKind::Get, {},
                   [body = std::move(body)](T& self, std::span<const CVariant>) { return body(self); });
    }
    CMembers& Get(const CUnicodeString& name, DISPID id, std::vector<CDispatchParam> params, MethodBody body)
    {
        return Add(name, id, MemberKind::Get, std::move(params), std::move(body));
    }
    CMembers& Put(const CUnicodeString& name, DISPID id, VarType type, std::function<void(T&, const CVariant&)> body)
    {
        return Add(name, id, MemberKind::Put, {{type}}, [body = std::move(body)](T& self, std::span<const CVariant> a) {
            body(self, a[0]);
            return CVariant();
        });
    }
    CMembers& Put(const CUnicodeString& name, DISPID id, std::vector<CDispatchParam> params, MethodBody body)
    {
        return Add(name, id, MemberKind::Put, std::move(params), std::move(body));
    }
    // The three members of every collection: _NewEnum (an enumerator over a snapshot), Item (the default
    // member, by zero-based index) and Count.
    CMembers& Collection(std::function<CVariant(T&)> newEnum, std::function<CVariant(T&, int32_t)> item,
                         std::function<CVariant(T&)> count)
    {
        Get(QStringLiteral("_NewEnum"), DISPID_NEWENUM, std::move(newEnum));
        Get(QStringLiteral("Item"), DISPID_VALUE, {{VarType::I4}},
            [item = std::move(item)](T& self, std::span<const CVariant> a) {
                return item(self, int32_t(a[0].IntValue()));
            });
        return Get(QStringLiteral("Count"), 0x60020002, std::move(count));
    }
    CMemberTable Table() { return std::move(m_table); }

private:
    CMembers& Add(const CUnicodeString& name, DISPID id, MemberKind kind, std::vector<CDispatchParam> params,
                  MethodBody body)
    {
        m_table.Add({name, id, kind, std::move(params),
                     [body = std::move(body)](CDispatchImpl& self, std::span<const CVariant> args) {
                         return body(static_cast<T&>(self), args);
                     }});
        return *this;
    }

    CMemberTable m_table;
};

// The base of every script-visible object: dispatch through the class's member table. Before a body runs,
// the arguments are counted (too many, or a required one missing, give DISP_E_BADPARAMCOUNT) and converted
// to the declared types (a failure names the argument: DISP_E_TYPEMISMATCH). An argument that is Empty
// counts as left out. Bodies report failures by exceptions.
class CDispatchImpl : public IDispatch
{
public:
    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override;
    const void* GetMembersKey() const override { return &Members(); }

protected:
    virtual const CMemberTable& Members() const = 0;
};
