#pragma once

#include "Platform/Objects/Exceptions.h"

// The reading side of an owning pointer, for a pointer class that has `T* Get() const`: its test for null,
// and member access and dereference, which are internal errors on a null pointer.
template <class TPointer, class T>
class CPointerAccess
{
public:
    bool IsNull() const noexcept { return Pointer() == nullptr; }
    explicit operator bool() const noexcept { return Pointer() != nullptr; }

    T* operator->() const
    {
        T* object = Pointer();
        PY_ASSERT(object);
        return object;
    }
    T& operator*() const
    {
        T* object = Pointer();
        PY_ASSERT(object);
        return *object;
    }

private:
    T* Pointer() const noexcept { return static_cast<const TPointer&>(*this).Get(); }
};
