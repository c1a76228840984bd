#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/Variant.h"

// Every member of a script object that shows something of the workspace tree fails with
// ERR_PY_OBJECT_DELETED while that thing is out of the tree.
void CheckNotDeleted(bool deleted);

// A boolean argument (declared as a number) counts as true only when it is -1 (VARIANT_TRUE).
inline bool IsVariantTrue(const CVariant& argument)
{
    return argument.IntValue() == -1;
}

// Scripts see the priorities 0 to 4 of batches and documents as -2 to 2; a value outside fails with
// ERR_PY_PRIORITY_VALUE_INCORRECT.
inline int32_t ScriptPriority(int32_t storedPriority)
{
    return storedPriority - 2;
}
int32_t StoredPriority(int32_t scriptPriority);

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
