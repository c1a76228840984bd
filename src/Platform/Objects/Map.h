#pragma once

#include "Platform/Objects/HashTable.h"

template <class K, class V>
struct CMapEntry
{
    K key;
    V value;
};

// A map from keys (texts, numbers or pointers) to values. `Add` does not look for the key, so a key may
// be present more than once; lookups find the entry that comes first in the key's chain. The address of
// a value stays valid until its entry is deleted.
template <class K, class V>
class CMap : public CHashTableBase<K, CMapEntry<K, V>>
{
    using Base = CHashTableBase<K, CMapEntry<K, V>>;

public:
    V& Add(const K& key, const V& value) { return this->AddEntry(key, value).value; }

    // Replaces the value of the key's first entry, or adds the key when absent.
    V& SetAt(const K& key, const V& value)
    {
        if (CMapEntry<K, V>* entry = this->FindEntry(key)) {
            entry->value = value;
            return entry->value;
        }
        return Add(key, value);
    }

    // Copies the key's value out; false when the key is absent.
    bool Lookup(const K& key, V& value) const
    {
        const CMapEntry<K, V>* entry = this->FindEntry(key);
        if (!entry)
            return false;
        value = entry->value;
        return true;
    }

    // The value of a key that must be present.
    V& Get(const K& key)
    {
        CMapEntry<K, V>* entry = this->FindEntry(key);
        PY_ASSERT(entry);
        return entry->value;
    }
    const V& Get(const K& key) const
    {
        const CMapEntry<K, V>* entry = this->FindEntry(key);
        PY_ASSERT(entry);
        return entry->value;
    }

    V& GetValueAt(int32_t position) { return this->EntryAt(position).value; }
    const V& GetValueAt(int32_t position) const { return this->EntryAt(position).value; }

    void CopyTo(CMap& target) const { Base::CopyTo(target); }
};
