#pragma once

#include "Platform/Objects/Exceptions.h"

#include <QtCore/qtypeinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class CPtr;

// The capacity an array of the given capacity grows to so that it holds `needed` elements: at least half
// the capacity again and at least `minimumStep` more. An array that is large enough keeps its capacity.
inline int32_t ArrayGrownCapacity(int32_t capacity, int32_t needed, int32_t minimumStep)
{
    if (needed <= capacity)
        return capacity;
    const int64_t step = std::max<int64_t>(int64_t(needed) - capacity, std::max<int64_t>(capacity / 2, minimumStep));
    return int32_t(std::min<int64_t>(int64_t(capacity) + step, std::numeric_limits<int32_t>::max()));
}

// Whether the elements of a type are moved as one block of bytes: numbers, pointers, strings (a single
// handle) and counted pointers, whose counts such a move leaves alone. Records are moved one by one.
template <class T>
struct CArrayMovesAsBlock : std::bool_constant<QTypeInfo<T>::isRelocatable>
{
};
template <class T>
struct CArrayMovesAsBlock<CPtr<T>> : std::true_type
{
};

namespace ArrayElements
{
// Moves `count` elements to a target that may overlap the source; the source slots are left raw.
template <class T>
void Shift(T* target, T* source, int32_t count) noexcept
{
    if (count <= 0 || target == source)
        return;
    if constexpr (CArrayMovesAsBlock<T>::value) {
        std::memmove(static_cast<void*>(target), static_cast<const void*>(source), size_t(count) * sizeof(T));
    } else if (std::less<T*>()(source, target)) {
        for (int32_t i = count - 1; i >= 0; --i) {
            new (target + i) T(std::move_if_noexcept(source[i]));
            source[i].~T();
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            new (target + i) T(std::move_if_noexcept(source[i]));
            source[i].~T();
        }
    }
}

// Moves `count` elements into a fresh block. When an element cannot be moved without a copy that fails,
// the fresh block is left empty and the source keeps all its elements.
template <class T>
void MoveToNewBlock(T* target, T* source, int32_t count)
{
    if constexpr (CArrayMovesAsBlock<T>::value) {
        if (count > 0)
            std::memcpy(static_cast<void*>(target), static_cast<const void*>(source), size_t(count) * sizeof(T));
    } else {
        int32_t made = 0;
        try {
            for (; made < count; ++made)
                new (target + made) T(std::move_if_noexcept(source[made]));
        } catch (...) {
            std::destroy_n(target, made);
            throw;
        }
        std::destroy_n(source, count);
    }
}

// The first index ≥ start (0 ≤ start ≤ size) whose element equals the given one, or -1.
template <class T>
int32_t Find(const T* data, int32_t size, const T& element, int32_t start)
{
    PY_ASSERT(start >= 0 && start <= size);
    for (int32_t i = start; i < size; ++i) {
        if (data[i] == element)
            return i;
    }
    return -1;
}

// The system's quick sort: not stable, without recursion. `before(a, b)` tells whether a sorts before b.
template <class T, class Before>
void QuickSort(T* data, int32_t length, Before before)
{
    using std::swap;
    constexpr int kMaxPending = 32;
    constexpr int32_t kSelectionLimit = 8;
    struct Range
    {
        int32_t start;
        int32_t length;
    } pending[kMaxPending];
    int stackSize = 0;

    int32_t start = 0;
    while (true) {
        if (length > kSelectionLimit) {
            T* a = data + start;
            swap(a[length / 2], a[0]);
            int32_t i = 0;
            int32_t j = length;
            while (true) {
                ++i;
                while (i < length && before(a[i], a[0]))
                    ++i;
                --j;
                while (j > 0 && before(a[0], a[j]))
                    --j;
                if (j < i)
                    break;
                swap(a[i], a[j]);
            }
            if (j != 0)
                swap(a[0], a[j]);
            const Range left{start, j};
            const Range right{start + j + 1, length - j - 1};
            // The larger part waits on the stack, which keeps the stack within log2(length) entries.
            const Range& later = left.length >= right.length ? left : right;
            const Range& next = left.length >= right.length ? right : left;
            if (later.length >= 2) {
                PY_ASSERT(stackSize < kMaxPending);
                pending[stackSize++] = later;
            }
            if (next.length >= 2) {
                start = next.start;
                length = next.length;
                continue;
            }
        } else if (length >= 2) {
            T* a = data + start;
            for (int32_t end = length - 1; end >= 1; --end) {
                int32_t largest = end;
                for (int32_t k = end - 1; k >= 0; --k) {
                    if (before(a[largest], a[k]))
                        largest = k;
                }
                if (largest != end)
                    swap(a[largest], a[end]);
            }
        }
        if (stackSize == 0)
            return;
        --stackSize;
        start = pending[stackSize].start;
        length = pending[stackSize].length;
    }
}

// A comparison is either a test "a sorts before b" (bool) or a three-way comparison whose sign orders.
template <class T, class Compare>
void QuickSortBy(T* data, int32_t length, Compare& compare)
{
    using Result = std::invoke_result_t<Compare&, const T&, const T&>;
    if constexpr (std::is_same_v<Result, bool>)
        QuickSort(data, length, [&](const T& a, const T& b) { return compare(a, b); });
    else
        QuickSort(data, length, [&](const T& a, const T& b) { return compare(a, b) < 0; });
}
} // namespace ArrayElements

// The system's growable array of values. It owns its elements; misuse (an index outside the array,
// a run that does not fit) is an internal error.
template <class T>
class CArray
{
public:
    using value_type = T;

    CArray() noexcept = default;
    CArray(std::initializer_list<T> elements)
    {
        SetBufferSize(int32_t(elements.size()));
        for (const T& element : elements)
            Add(element);
    }
    CArray(const CArray& other) { other.CopyTo(*this); }
    CArray(CArray&& other) noexcept { MoveFrom(other); }
    ~CArray() { FreeBuffer(); }

    CArray& operator=(const CArray& other)
    {
        other.CopyTo(*this);
        return *this;
    }
    CArray& operator=(CArray&& other) noexcept
    {
        MoveFrom(other);
        return *this;
    }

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

    // Appends a copy of the element (which may be one of this array's own).
    CArray& Add(const T& element) { return Append(element); }
    CArray& Add(T&& element) { return Append(std::move(element)); }

    // Inserts a copy of the element at 0 ≤ index ≤ size, moving the elements from the index up.
    void InsertAt(const T& element, int32_t index) { Insert(element, index); }
    void InsertAt(T&& element, int32_t index) { Insert(std::move(element), index); }

    // Destroys `count` elements from the index, last first, and closes the gap. The capacity stays.
    CArray& DeleteAt(int32_t index, int32_t count = 1)
    {
        PY_ASSERT(index >= 0 && count >= 0 && index <= m_size - count);
        if (count == 0)
            return *this;
        for (int32_t i = index + count - 1; i >= index; --i)
            m_buffer[i].~T();
        ArrayElements::Shift(m_buffer + index, m_buffer + index + count, m_size - index - count);
        m_size -= count;
        return *this;
    }

    // Grows with default elements (empty strings, zero numbers) or deletes the elements past `size`.
    int32_t SetSize(int32_t size)
    {
        PY_ASSERT(size >= 0);
        if (size > m_size) {
            Grow(size);
            for (; m_size < size; ++m_size)
                new (m_buffer + m_size) T();
        } else if (size < m_size) {
            DeleteAt(size, m_size - size);
        }
        return size;
    }

    void Grow(int32_t needed)
    {
        const int32_t capacity = ArrayGrownCapacity(m_capacity, needed, kMinimumGrowth);
        if (capacity != m_capacity)
            SetBufferSize(capacity);
    }

    // Reallocates to exactly `capacity` elements (none: no buffer). The array is unchanged when it fails.
    void SetBufferSize(int32_t capacity)
    {
        PY_ASSERT(capacity >= m_size);
        T* block = capacity > 0 ? std::allocator<T>().allocate(size_t(capacity)) : nullptr;
        try {
            ArrayElements::MoveToNewBlock(block, m_buffer, m_size);
        } catch (...) {
            std::allocator<T>().deallocate(block, size_t(capacity));
            throw;
        }
        if (m_buffer)
            std::allocator<T>().deallocate(m_buffer, size_t(m_capacity));
        m_buffer = block;
        m_capacity = std::max(capacity, 0);
    }

    CArray& FreeBuffer() noexcept
    {
        for (int32_t i = m_size - 1; i >= 0; --i)
            m_buffer[i].~T();
        m_size = 0;
        if (m_buffer)
            std::allocator<T>().deallocate(m_buffer, size_t(m_capacity));
        m_buffer = nullptr;
        m_capacity = 0;
        return *this;
    }

    // Makes the target an element-wise copy; a target too small is reallocated to exactly this size.
    void CopyTo(CArray& target) const
    {
        if (&target == this)
            return;
        target.DeleteAt(0, target.m_size);
        if (target.m_capacity < m_size)
            target.SetBufferSize(m_size);
        for (int32_t i = 0; i < m_size; ++i) {
            new (target.m_buffer + i) T(m_buffer[i]);
            ++target.m_size;
        }
    }

    // Takes over the source's buffer and leaves the source empty without a buffer.
    void MoveFrom(CArray& source) noexcept
    {
        if (&source == this)
            return;
        FreeBuffer();
        m_buffer = std::exchange(source.m_buffer, nullptr);
        m_size = std::exchange(source.m_size, 0);
        m_capacity = std::exchange(source.m_capacity, 0);
    }

    // The first index ≥ start whose element equals the given one, or -1.
    int32_t Find(const T& element, int32_t start = 0) const
    {
        return ArrayElements::Find(m_buffer, m_size, element, start);
    }
    bool Has(const T& element) const { return Find(element) >= 0; }

    bool IsEqual(const CArray& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

    // Sorts in place by `<`, or by a comparison: either "a sorts before b" (bool) or a three-way
    // comparison (negative when a sorts before b). Not stable.
    void QuickSort()
    {
        QuickSort([](const T& a, const T& b) { return a < b; });
    }
    template <class Compare>
    void QuickSort(Compare compare)
    {
        ArrayElements::QuickSortBy(m_buffer, m_size, compare);
    }

private:
    static constexpr int32_t kMinimumGrowth = 8;

    bool IsInBuffer(const T* element) const noexcept
    {
        return !std::less<const T*>()(element, m_buffer) && std::less<const T*>()(element, m_buffer + m_size);
    }

    template <class U>
    CArray& Append(U&& element)
    {
        PY_ASSERT(m_size < std::numeric_limits<int32_t>::max());
        if (m_size == m_capacity) {
            if (IsInBuffer(&element)) {
                // The element would move with the buffer: keep a copy across the reallocation.
                T copy(std::forward<U>(element));
                Grow(m_size + 1);
                new (m_buffer + m_size) T(std::move(copy));
                ++m_size;
                return *this;
            }
            Grow(m_size + 1);
        }
        new (m_buffer + m_size) T(std::forward<U>(element));
        ++m_size;
        return *this;
    }

    template <class U>
    void Insert(U&& element, int32_t index)
    {
        PY_ASSERT(index >= 0 && index <= m_size && m_size < std::numeric_limits<int32_t>::max());
        if (IsInBuffer(&element)) {
            T copy(std::forward<U>(element));
            Insert(std::move(copy), index);
            return;
        }
        MakeRoom(index, m_size + 1);
        try {
            new (m_buffer + index) T(std::forward<U>(element));
        } catch (...) {
            ArrayElements::Shift(m_buffer + index, m_buffer + index + 1, m_size - index - 1);
            --m_size;
            throw;
        }
    }

    // Grows to the new size and moves the elements from the index up, leaving a raw gap at the index.
    void MakeRoom(int32_t index, int32_t newSize)
    {
        PY_ASSERT(index >= 0 && index <= m_size && newSize >= m_size);
        Grow(newSize);
        ArrayElements::Shift(m_buffer + index + (newSize - m_size), m_buffer + index, m_size - index);
        m_size = newSize;
    }

    T* m_buffer = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
};
