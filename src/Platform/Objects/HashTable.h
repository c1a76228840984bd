#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/FixedSizeAllocator.h"
#include "Platform/Objects/HashKey.h"

#include <cstdint>
#include <memory>
#include <type_traits>

// A prime larger than the argument (about twice it), for the bucket counts of a growing hash table.
int32_t UpperPrimeNumber(int32_t number);

// How keys are hashed and compared: texts by HashKey and with case, numbers and pointers by their value.
template <class K>
struct CHashKeyTraits;

template <>
struct CHashKeyTraits<CUnicodeString>
{
    static uint32_t Hash(const CUnicodeString& key) { return static_cast<uint32_t>(HashKey(key)); }
    static bool Equal(const CUnicodeString& a, const CUnicodeString& b) { return a == b; }
};

template <class K>
requires std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>
struct CHashKeyTraits<K>
{
    // The value itself; wider values are folded to 32 bits.
    static uint32_t Hash(K key)
    {
        uint64_t value;
        if constexpr (std::is_pointer_v<K>)
            value = reinterpret_cast<uintptr_t>(key);
        else
            value = static_cast<uint64_t>(key);
        if constexpr (sizeof(K) > sizeof(uint32_t))
            value ^= value >> 32;
        return static_cast<uint32_t>(value);
    }
    static bool Equal(K a, K b) { return a == b; }
};

// The common design of the system's sets and maps: chained hashing inside one slot array. The first
// slots are the buckets (31 at first, a larger prime after each rehash); chains that outgrow their bucket
// continue in groups of four slots appended after the buckets. A slot holds 0 (empty), the address of an
// entry cell (even) or a chain mark 2 × g + 1 that sends the chain on to the group starting at slot g.
// When no group can be appended any more, the table is rehashed into more buckets. Entry cells never
// move. Positions for iteration are slot indexes, visited in slot order; -1 ends.
template <class K, class Entry>
class CHashTableBase
{
    using Traits = CHashKeyTraits<K>;

public:
    int32_t GetCount() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }
    int32_t GetBucketCount() const noexcept { return m_bucketCount; }
    int32_t GetSlotCount() const noexcept { return m_slots.GetSize(); }

    // The position of the first entry with an equal key in the key's chain, or -1.
    int32_t FindKeyIndex(const K& key) const { return FindInChain(key, BucketOf(Traits::Hash(key))); }
    // The position of the next entry with the same key as the entry at the position, or -1.
    int32_t FindNextKeyIndex(int32_t position) const
    {
        return FindInChain(EntryAt(position).key, NextInChain(position));
    }
    bool Has(const K& key) const { return FindKeyIndex(key) >= 0; }

    // Removes every entry with an equal key; true when there was one.
    bool Delete(const K& key)
    {
        const K ownKey(key); // the argument may be the key of an entry about to go
        bool removed = false;
        for (int32_t slot = BucketOf(Traits::Hash(ownKey)); slot >= 0; slot = NextInChain(slot)) {
            if (IsEntry(m_slots[slot]) && Traits::Equal(CellAt(slot)->key, ownKey)) {
                RemoveSlot(slot);
                removed = true;
            }
        }
        return removed;
    }

    void DeleteAt(int32_t position)
    {
        EntryAt(position);
        RemoveSlot(position);
    }

    // Removes every entry; the buckets and groups stay, emptied, for the next additions.
    void DeleteAll() noexcept
    {
        if (m_count == 0)
            return;
        for (intptr_t& slot : m_slots) {
            if (IsEntry(slot))
                DestroyCell(reinterpret_cast<Entry*>(slot));
            slot = 0;
        }
        m_count = 0;
    }

    // Removes every entry and gives back all memory; the next addition starts again with 31 buckets.
    void FreeAll() noexcept
    {
        for (const intptr_t slot : m_slots) {
            if (IsEntry(slot))
                reinterpret_cast<Entry*>(slot)->~Entry();
        }
        m_count = 0;
        m_slots.FreeBuffer();
        m_cells.reset();
        m_bucketCount = 0;
    }

    int32_t GetFirstPosition() const noexcept { return NextEntrySlot(0); }
    int32_t GetNextPosition(int32_t position) const
    {
        PY_ASSERT(position >= 0 && position < m_slots.GetSize());
        return NextEntrySlot(position + 1);
    }
    const K& GetKeyAt(int32_t position) const { return EntryAt(position).key; }

protected:
    CHashTableBase() noexcept = default;
    CHashTableBase(const CHashTableBase& other) { other.CopyTo(*this); }
    CHashTableBase(CHashTableBase&& other) noexcept { Swap(other); }
    CHashTableBase& operator=(const CHashTableBase& other)
    {
        other.CopyTo(*this);
        return *this;
    }
    CHashTableBase& operator=(CHashTableBase&& other) noexcept
    {
        if (this != &other) {
            FreeAll();
            Swap(other);
        }
        return *this;
    }
    ~CHashTableBase() { FreeAll(); }

    // Adds an entry without looking for an equal key. When it fails, the table is as it was.
    template <class... Args>
    Entry& AddEntry(Args&&... args)
    {
        if (m_slots.IsEmpty()) {
            m_slots.SetSize(kInitialBucketCount);
            m_bucketCount = kInitialBucketCount;
        }
        void* cell = Cells().Allocate();
        Entry* entry;
        try {
            entry = new (cell) Entry{std::forward<Args>(args)...};
        } catch (...) {
            m_cells->Free(cell);
            throw;
        }
        ++m_count;
        try {
            const uint32_t hash = Traits::Hash(entry->key);
            while (!Insert(entry, hash))
                Rehash();
        } catch (...) {
            --m_count;
            DestroyCell(entry);
            throw;
        }
        return *entry;
    }

    Entry& EntryAt(int32_t position)
    {
        PY_ASSERT(position >= 0 && position < m_slots.GetSize() && IsEntry(m_slots[position]));
        return *CellAt(position);
    }
    const Entry& EntryAt(int32_t position) const
    {
        PY_ASSERT(position >= 0 && position < m_slots.GetSize() && IsEntry(m_slots[position]));
        return *CellAt(position);
    }
    Entry* FindEntry(const K& key) const
    {
        const int32_t position = FindKeyIndex(key);
        return position >= 0 ? CellAt(position) : nullptr;
    }

    // Makes the target an exact copy: the same slots, chains and iteration order, with its own cells.
    // When it fails, the target is left empty.
    void CopyTo(CHashTableBase& target) const
    {
        if (&target == this)
            return;
        target.DeleteAll();
        CArray<intptr_t> slotCopy(m_slots);
        for (int32_t i = 0; i < slotCopy.GetSize(); ++i) {
            if (!IsEntry(slotCopy[i]))
                continue;
            try {
                void* cell = target.Cells().Allocate();
                try {
                    slotCopy[i] = reinterpret_cast<intptr_t>(new (cell) Entry(*CellAt(i)));
                } catch (...) {
                    target.m_cells->Free(cell);
                    throw;
                }
            } catch (...) {
                for (int32_t j = 0; j < i; ++j) {
                    if (IsEntry(slotCopy[j]))
                        target.DestroyCell(reinterpret_cast<Entry*>(slotCopy[j]));
                }
                throw;
            }
        }
        target.m_slots.MoveFrom(slotCopy);
        target.m_count = m_count;
        target.m_bucketCount = m_bucketCount;
    }

private:
    static constexpr int32_t kInitialBucketCount = 31;
    static constexpr int32_t kGroupSize = 4;

    static bool IsEntry(intptr_t slot) noexcept { return slot != 0 && (slot & 1) == 0; }
    static bool IsMark(intptr_t slot) noexcept { return (slot & 1) != 0; }
    static intptr_t MarkOf(int32_t group) noexcept { return intptr_t(2) * group + 1; }

    Entry* CellAt(int32_t slot) const { return reinterpret_cast<Entry*>(m_slots[slot]); }

    void Swap(CHashTableBase& other) noexcept
    {
        CArray<intptr_t> ownSlots;
        ownSlots.MoveFrom(m_slots);
        m_slots.MoveFrom(other.m_slots);
        other.m_slots.MoveFrom(ownSlots);
        std::swap(m_count, other.m_count);
        std::swap(m_bucketCount, other.m_bucketCount);
        m_cells.swap(other.m_cells);
    }

    // The most slots the array may have: the buckets and (buckets / 2) / 4 groups, rounded up.
    int32_t SlotLimit() const noexcept
    {
        const int32_t half = m_bucketCount / 2;
        const int32_t groups = half > 0 ? (half + kGroupSize - 1) / kGroupSize : 0;
        return m_bucketCount + kGroupSize * groups;
    }

    // The first slot of the chain of a hash, or -1 without slots.
    int32_t BucketOf(uint32_t hash) const
    {
        if (m_slots.IsEmpty())
            return -1;
        const int32_t bucket = int32_t(hash % uint32_t(m_bucketCount));
        const intptr_t slot = m_slots[bucket];
        return IsMark(slot) ? int32_t(slot >> 1) : bucket;
    }

    // The slot after this one in its chain, or -1: a bucket and the last slot of a group end the chain
    // unless a mark in the group's last slot sends it on.
    int32_t NextInChain(int32_t slot) const
    {
        if (slot < m_bucketCount || (slot - m_bucketCount + 1) % kGroupSize == 0)
            return -1;
        const intptr_t next = m_slots[slot + 1];
        return IsMark(next) ? int32_t(next >> 1) : slot + 1;
    }

    int32_t FindInChain(const K& key, int32_t slot) const
    {
        for (; slot >= 0; slot = NextInChain(slot)) {
            if (IsEntry(m_slots[slot]) && Traits::Equal(CellAt(slot)->key, key))
                return slot;
        }
        return -1;
    }

    int32_t NextEntrySlot(int32_t slot) const noexcept
    {
        for (; slot < m_slots.GetSize(); ++slot) {
            if (IsEntry(m_slots.GetData()[slot]))
                return slot;
        }
        return -1;
    }

    // Puts the cell into the first empty slot of its chain. A full chain gets a new group: the chain's
    // last entry moves to the group's first slot, the cell goes to its second and the old slot becomes
    // the mark of the group. False when no group can be appended.
    bool Insert(Entry* cell, uint32_t hash)
    {
        int32_t last = -1;
        for (int32_t slot = BucketOf(hash); slot >= 0; slot = NextInChain(slot)) {
            const intptr_t value = m_slots[slot];
            if (value == 0) {
                m_slots[slot] = reinterpret_cast<intptr_t>(cell);
                return true;
            }
            PY_ASSERT(!IsMark(value));
            last = slot;
        }
        PY_ASSERT(last >= 0);
        const int32_t group = m_slots.GetSize();
        if (group + kGroupSize > SlotLimit())
            return false;
        m_slots.SetSize(group + kGroupSize);
        m_slots[group] = m_slots[last];
        m_slots[group + 1] = reinterpret_cast<intptr_t>(cell);
        m_slots[last] = MarkOf(group);
        return true;
    }

    // Moves every entry, in slot order, into a new slot array with the next larger prime number of
    // buckets, trying ever larger primes until all fit. Until it succeeds the old slots stay in place.
    void Rehash()
    {
        CArray<intptr_t> old;
        old.MoveFrom(m_slots);
        const int32_t oldBucketCount = m_bucketCount;
        try {
            bool placed = false;
            while (!placed) {
                m_bucketCount = UpperPrimeNumber(m_bucketCount);
                m_slots.FreeBuffer();
                m_slots.SetSize(m_bucketCount);
                placed = true;
                for (const intptr_t slot : old) {
                    if (IsEntry(slot) &&
                        !Insert(reinterpret_cast<Entry*>(slot), Traits::Hash(reinterpret_cast<Entry*>(slot)->key))) {
                        placed = false;
                        break;
                    }
                }
            }
        } catch (...) {
            m_slots.MoveFrom(old);
            m_bucketCount = oldBucketCount;
            throw;
        }
    }

    void RemoveSlot(int32_t slot)
    {
        Entry* cell = CellAt(slot);
        m_slots[slot] = 0;
        --m_count;
        DestroyCell(cell);
    }

    void DestroyCell(Entry* cell) noexcept
    {
        cell->~Entry();
        m_cells->Free(cell);
    }

    CArray<intptr_t> m_slots;
    int32_t m_count = 0;
    int32_t m_bucketCount = 0;
    // Made with the first entry: the many tables that stay empty (those of the items of a large workspace)
    // take no room for it.
    CFixedSizeAllocator& Cells()
    {
        if (!m_cells)
            m_cells = std::make_unique<CFixedSizeAllocator>(sizeof(Entry), alignof(Entry));
        return *m_cells;
    }

    std::unique_ptr<CFixedSizeAllocator> m_cells;
};

template <class K>
struct CHashSetEntry
{
    K key;
};

// A set of keys (texts, numbers or pointers).
template <class K>
class CHashTable : public CHashTableBase<K, CHashSetEntry<K>>
{
public:
    // Adds the key when absent; a present key is replaced by the given one in the same cell.
    void Set(const K& key)
    {
        if (CHashSetEntry<K>* entry = this->FindEntry(key))
            entry->key = key;
        else
            this->AddEntry(key);
    }
    void Add(const K& key) { Set(key); }

    // Removes a key that must be present.
    void Remove(const K& key)
    {
        if (!this->Delete(key))
            PY_INTERNAL_ERROR();
    }

    void CopyTo(CHashTable& target) const { CHashTableBase<K, CHashSetEntry<K>>::CopyTo(target); }
};
