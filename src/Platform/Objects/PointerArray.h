#pragma once

#include "Platform/Objects/Array.h"

// A growable array of owned object pointers: the array deletes the objects its non-null slots point to
// whenever it removes those slots, and when it is destroyed.
template <class T>
class CPointerArray
{
public:
    CPointerArray() noexcept = default;
    CPointerArray(const CPointerArray&) = delete;
    CPointerArray& operator=(const CPointerArray&) = delete;
    CPointerArray(CPointerArray&& other) noexcept { m_slots.MoveFrom(other.m_slots); }
    CPointerArray& operator=(CPointerArray&& other) noexcept
    {
        if (this != &other) {
            DeleteAt(0, GetSize());
            m_slots.MoveFrom(other.m_slots);
        }
        return *this;
    }
    ~CPointerArray()
    {
        DeleteAt(0, GetSize());
        m_slots.FreeBuffer();
    }

    int32_t GetSize() const noexcept { return m_slots.GetSize(); }
    bool IsEmpty() const noexcept { return m_slots.IsEmpty(); }
    T* operator[](int32_t index) const { return m_slots[index]; }
    T* const* begin() const noexcept { return m_slots.begin(); }
    T* const* end() const noexcept { return m_slots.end(); }

    // Appends the pointer; the array owns the object from then on. Returns the new count.
    int32_t Add(T* object)
    {
        m_slots.Add(object);
        return m_slots.GetSize();
    }

    // Puts the pointer at the index, moving the later slots up; the array owns the object from then on.
    void InsertAt(T* object, int32_t index)
    {
        PY_ASSERT(index >= 0 && index <= GetSize());
        m_slots.InsertAt(object, index);
    }

    // Deletes the objects of `count` slots from `start`, first to last, then removes the slots. Each slot
    // is cleared before its object is deleted. A run outside the array changes nothing.
    void DeleteAt(int32_t start, int32_t count = 1)
    {
        PY_ASSERT(start >= 0 && start <= GetSize());
        PY_ASSERT(count >= 0);
        PY_ASSERT(start <= GetSize() - count);
        if (count == 0)
            return;
        for (int32_t i = start; i < start + count; ++i)
            delete std::exchange(m_slots[i], nullptr);
        m_slots.DeleteAt(start, count);
    }

    // The first index ≥ start that holds this very pointer, or -1.
    int32_t Find(const T* object, int32_t start = 0) const
    {
        PY_ASSERT(start >= 0 && start <= GetSize());
        for (int32_t i = start; i < GetSize(); ++i) {
            if (m_slots[i] == object)
                return i;
        }
        return -1;
    }

private:
    CArray<T*> m_slots;
};
