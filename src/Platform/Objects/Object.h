#pragma once

#include "Platform/Objects/PointerAccess.h"

#include <atomic>
#include <cstdint>
#include <utility>

class IDispatch;

// The base of every reference-counted object; inherit it virtually. The count is 0 after construction;
// the first CPtr takes the first reference, and the object is deleted when the last one is released.
class IObject
{
public:
    virtual ~IObject() = default;

    // The object as a dispatch object, whose members scripts call by name; null for any other. Where a
    // script calls a member this answers at the cost of a call, which a cast to the virtual base does not.
    virtual IDispatch* AsDispatch() noexcept { return nullptr; }

    void AddRef() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseRef() const noexcept
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t RefCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

protected:
    IObject() = default;
    IObject(const IObject&) : m_refCount(0) {}
    IObject& operator=(const IObject&) { return *this; }

private:
    mutable std::atomic<int32_t> m_refCount{0};
};

// A counted pointer: while not null it holds one reference to its object.
template <class T>
class CPtr : public CPointerAccess<CPtr<T>, T>
{
public:
    CPtr() noexcept = default;
    CPtr(std::nullptr_t) noexcept {}
    CPtr(T* object) noexcept : m_object(object) { AddRefObject(); }
    CPtr(const CPtr& other) noexcept : CPtr(other.m_object) {}
    CPtr(CPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CPtr(const CPtr<U>& other) noexcept : CPtr(other.Get())
    {
    }
    ~CPtr() { Release(); }

    // Takes the reference to the new object before releasing the old one, so self-assignment is safe.
    CPtr& operator=(T* object) noexcept
    {
        if (object)
            object->AddRef();
        T* old = std::exchange(m_object, object);
        if (old)
            old->ReleaseRef();
        return *this;
    }
    CPtr& operator=(const CPtr& other) noexcept { return *this = other.m_object; }
    CPtr& operator=(CPtr&& other) noexcept
    {
        if (T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr)))
            old->ReleaseRef();
        return *this;
    }

    void Release() noexcept
    {
        if (T* old = std::exchange(m_object, nullptr))
            old->ReleaseRef();
    }

    T* Get() const noexcept { return m_object; }

    friend bool operator==(const CPtr& a, const CPtr& b) noexcept { return a.m_object == b.m_object; }
    friend bool operator==(const CPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    void AddRefObject() noexcept
    {
        if (m_object)
            m_object->AddRef();
    }

    T* m_object = nullptr;
};

// Creates an object with its first reference held.
template <class T, class... Args>
CPtr<T> MakeObject(Args&&... args)
{
    return CPtr<T>(new T(std::forward<Args>(args)...));
}
