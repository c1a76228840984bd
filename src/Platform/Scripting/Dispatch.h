#pragma once

#include "Platform/Scripting/Variant.h"

#include <span>

using DISPID = int32_t;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_NEWENUM = -4;

// How a member is reached; a script's plain call of a name asks for a method or a property read at once.
enum DispatchFlags : uint16_t
{
    DISPATCH_METHOD = 0x1,
    DISPATCH_PROPERTYGET = 0x2,
    DISPATCH_PROPERTYPUT = 0x4,
    DISPATCH_PROPERTYPUTREF = 0x8,
};

// An object that scripts reach by member names. Member names resolve without regard to case. Every
// failure is an exception: a COM exception keeps its result code, other errors are reported with the
// application title as source (ScriptErrorInfo.h).
class IDispatch : public virtual IObject
{
public:
    IDispatch* AsDispatch() noexcept final { return this; }
    // The identifier of a member, or DISPID_UNKNOWN.
    virtual DISPID GetIDOfName(const CUnicodeString& name) = 0;
    // Calls a member; the arguments in the order the script wrote them, for a property put the new value last.
    virtual CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) = 0;
    // Whether a script that names the member without calling it reads a property (true) or gets the
    // method to call later (false).
    virtual bool IsPropertyRead(DISPID id) = 0;
    // A key shared by every object whose members are the same (their member table), or null when the
    // members of this object may change; lets an engine bridge cache name look-ups per key.
    virtual const void* GetMembersKey() const { return nullptr; }
    // The name of the object's type, as a script's TypeName shows it; empty for a plain "Object".
    virtual CUnicodeString TypeName() const { return {}; }
};

// The dispatch object that an object is, or null (also for no object).
inline IDispatch* DispatchOf(IObject* object)
{
    return object ? object->AsDispatch() : nullptr;
}

// The enumerator that a collection's _NewEnum (DISPID_NEWENUM) hands out: a snapshot of its elements.
class IEnumVARIANT : public virtual IObject
{
public:
    // Appends up to count elements; true when all count were there.
    virtual bool Next(uint32_t count, QList<CVariant>& elements) = 0;
    // Moves on by count; false when that passed the end (or the start), which it is then left at.
    virtual bool Skip(int32_t count) = 0;
    virtual void Reset() = 0;
    // A copy of the elements at the same position.
    virtual CPtr<IEnumVARIANT> Clone() const = 0;
};
