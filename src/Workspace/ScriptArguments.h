#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/Variant.h"

// Nothing when the condition holds; else raises the check error with the three numbers in decimal as its
// parameters (the rejected value first).
void CheckWithNumbers(bool condition, const CUnicodeString& messageId, int32_t p0, int32_t p1 = 0, int32_t p2 = 0);

// The program's own object of class T that an optional argument holds (also by reference); any other
// value or object fails the member with E_INVALIDARG. The caller keeps the argument, which holds the object.
template <class T>
T* VariantToObject(const CVariant& argument)
{
    T* object = dynamic_cast<T*>(argument.Deref().ObjectValue().Get());
    if (!object)
        ThrowDispatchError(HResult::E_INVALIDARG_);
    return object;
}
