#pragma once

#include "Platform/Objects/PointerAccess.h"

#include <utility>

// The only owner of an object: deletes it when destroyed or given another object. Member access and
// dereference of an empty owner are internal errors.
template <class T>
class CPtrOwner : public CPointerAccess<CPtrOwner<T>, T>
{
public:
    CPtrOwner() noexcept = default;
    explicit CPtrOwner(T* object) noexcept : m_object(object) {}
    CPtrOwner(const CPtrOwner&) = delete;
    CPtrOwner& operator=(const CPtrOwner&) = delete;
    CPtrOwner(CPtrOwner&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CPtrOwner& operator=(CPtrOwner&& other) noexcept
    {
        if (this != &other)
            *this = std::exchange(other.m_object, nullptr);
        return *this;
    }
    ~CPtrOwner() { delete m_object; }

    // Owns the new object and deletes the old one; giving the owner the object it already owns keeps it.
    CPtrOwner& operator=(T* object) noexcept
    {
        if (object != m_object)
            delete std::exchange(m_object, object);
        return *this;
    }

    T* Get() const noexcept { return m_object; }

private:
    T* m_object = nullptr;
};
