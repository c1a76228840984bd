#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Object.h"

#include <type_traits>

// Narrows an object to the class the caller knows it has. A null pointer or an object of another class is
// an internal error, so the result is never null.
template <class T, class U>
auto CheckedCast(U* object) -> std::conditional_t<std::is_const_v<U>, const T*, T*>
{
    auto* result = dynamic_cast<std::conditional_t<std::is_const_v<U>, const T*, T*>>(object);
    if (!result)
        PY_INTERNAL_ERROR();
    return result;
}

// The same for a counted pointer; the result holds its own reference.
template <class T, class U>
CPtr<T> CheckedCast(const CPtr<U>& object)
{
    T* result = dynamic_cast<T*>(object.Get());
    if (!result)
        PY_INTERNAL_ERROR();
    return CPtr<T>(result);
}
