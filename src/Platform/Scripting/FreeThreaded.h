#pragma once

#include "Platform/Scripting/Variant.h"

#include <algorithm>

// Marks a dispatch object that may be called on whichever thread runs scripts (one thread at a time): it
// reaches no window, no workspace and nothing bound to a thread. Other objects are called on the thread
// of the host that made their script's engine.
class IFreeThreaded
{
public:
    virtual ~IFreeThreaded() = default;

    // A container that was handed a host object is called on the host's thread from then on, so that the
    // host object is never referenced, released or reached from another thread.
    virtual bool HoldsHostObjects() const { return false; }
};

// Whether a value holds no object that only the host's thread may call.
inline bool IsFreeThreadedValue(const CVariant& variant)
{
    const CVariant& value = variant.Deref();
    if (value.Type() == VarType::Array)
        return std::ranges::all_of(value.ArrayValue(), IsFreeThreadedValue);
    if (!value.ObjectValue())
        return true;
    const auto* object = dynamic_cast<const IFreeThreaded*>(value.ObjectValue().Get());
    return object && !object->HoldsHostObjects();
}
