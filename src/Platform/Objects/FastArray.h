/*
 * Keeps plain values in one contiguous run that m_buffer points to, either the inline slots or a
 * heap block. Element access is the same in both cases; only reallocation and release compare
 * m_buffer with m_inline to learn which is in use. The capacity is never below two, and growth
 * goes through Grow to SetBufferSize, which may move the elements and so invalidates pointers and
 * iterators.
 */
#pragma once

#include "Platform/Objects/Array.h"

// A small array of numbers whose first two elements live inside the array object; it takes a heap block
// only when it grows past them and goes back to them when reallocated to fewer than three elements.
template <class T>
class CFastArray
{
    // Slots are overwritten by assignment and dropped without a destructor call, which only such
    // types allow.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "CFastArray holds numbers and other plain values");

public:
    CFastArray() noexcept = default;
    // The member initializers have already made this an empty inline array, so the assignment
    // starts from a valid state.
    CFastArray(const CFastArray& other) { *this = other; }
    CFastArray& operator=(const CFastArray& other)
    {
        if (this != &other) {
            // With the size at zero, SetBufferSize accepts any capacity and copies no old
            // elements. If its allocation fails, the array is left empty but usable.
            m_size = 0;
            if (m_capacity < other.m_size)
                SetBufferSize(other.m_size);
            std::copy_n(other.m_buffer, other.m_size, m_buffer);
            m_size = other.m_size;
        }
        return *this;
    }
    ~CFastArray() { FreeHeapBlock(); }

    int32_t GetSize() const noexcept { return m_size; }
    int32_t GetCapacity() const noexcept { return m_capacity; }
    bool IsEmpty() const noexcept { return m_size == 0; }
    T& operator[](int32_t index)
    {
        PY_ASSERT(index >= 0 && index < m_size);
        return m_buffer[index];
    }
    const T& operator[](int32_t index) const
    {
        PY_ASSERT(index >= 0 && index < m_size);
        return m_buffer[index];
    }
    T* GetData() noexcept { return m_buffer; }
    const T* GetData() const noexcept { return m_buffer; }
    T* begin() noexcept { return m_buffer; }
    T* end() noexcept { return m_buffer + m_size; }
    const T* begin() const noexcept { return m_buffer; }
    const T* end() const noexcept { return m_buffer + m_size; }

    // The value is taken by copy, so adding one of the array's own elements works even when Grow
    // releases the old block.
    CFastArray& Add(T value)
    {
        PY_ASSERT(m_size < std::numeric_limits<int32_t>::max());
        Grow(m_size + 1);
        m_buffer[m_size++] = value;
        return *this;
    }

    void InsertAt(T value, int32_t index)
    {
        PY_ASSERT(index >= 0 && index <= m_size && m_size < std::numeric_limits<int32_t>::max());
        Grow(m_size + 1);
        // Opens the slot at the index; at index == size nothing moves and the insertion is an
        // append.
        ArrayElements::Shift(m_buffer + index + 1, m_buffer + index, m_size - index);
        m_buffer[index] = value;
        ++m_size;
    }

    CFastArray& DeleteAt(int32_t index, int32_t count = 1)
    {
        // Comparing with `m_size - count` avoids the overflow that `index + count` could cause.
        PY_ASSERT(index >= 0 && count >= 0 && index <= m_size - count);
        ArrayElements::Shift(m_buffer + index, m_buffer + index + count, m_size - index - count);
        m_size -= count;
        return *this;
    }

    // Grows with zero elements or drops the elements past `size`.
    int32_t SetSize(int32_t size)
    {
        PY_ASSERT(size >= 0);
        if (size > m_size) {
            Grow(size);
            std::fill(m_buffer + m_size, m_buffer + size, T());
        }
        m_size = size;
        return size;
    }

    // From the inline two slots, adding one element at a time gives capacities 4, 6, 9 and 13: at
    // least two more, later half as much again.
    void Grow(int32_t needed)
    {
        const int32_t capacity = ArrayGrownCapacity(m_capacity, needed, kMinimumGrowth);
        if (capacity != m_capacity)
            SetBufferSize(capacity);
    }

    // Below three elements the array uses its inline slots; otherwise a heap block of exactly `capacity`.
    void SetBufferSize(int32_t capacity)
    {
        PY_ASSERT(capacity >= m_size);
        // A request for zero or one element still leaves a capacity of two.
        if (capacity <= kInlineCount) {
            if (m_buffer != m_inline) {
                std::copy_n(m_buffer, m_size, m_inline);
                FreeHeapBlock();
                m_buffer = m_inline;
                m_capacity = kInlineCount;
            }
            return;
        }
        // Allocated before anything changes, so a failure leaves the array as it was.
        T* block = std::allocator<T>().allocate(size_t(capacity));
        std::copy_n(m_buffer, m_size, block);
        // Must come before the two assignments below, because it releases the block by the old
        // pointer and capacity.
        FreeHeapBlock();
        m_buffer = block;
        m_capacity = capacity;
    }

    CFastArray& FreeBuffer() noexcept
    {
        m_size = 0;
        FreeHeapBlock();
        m_buffer = m_inline;
        m_capacity = kInlineCount;
        return *this;
    }

    int32_t Find(T value, int32_t start = 0) const { return ArrayElements::Find(m_buffer, m_size, value, start); }
    bool Has(T value) const { return Find(value) >= 0; }

private:
    static constexpr int32_t kInlineCount = 2;
    static constexpr int32_t kMinimumGrowth = 2;

    // Leaves m_buffer pointing at the released block; a caller that keeps the array alive must set
    // pointer and capacity anew.
    void FreeHeapBlock() noexcept
    {
        if (m_buffer != m_inline)
            std::allocator<T>().deallocate(m_buffer, size_t(m_capacity));
    }

    T m_inline[kInlineCount] = {};
    // Points into the object itself while inline, so the array must not be copied or moved as raw
    // bytes.
    T* m_buffer = m_inline;
    int32_t m_size = 0;
    int32_t m_capacity = kInlineCount;
};
