#pragma once

#include "Platform/Objects/HashTable.h"
#include "Platform/Objects/Map.h"
#include "Platform/Objects/UnicodeString.h"

// The names the documents of one batch bear, so that a new name is checked without walking the batch.
// For each text that numbered names were made of, it also remembers the lowest number whose name may still
// be free: every lower number's name is taken, so a search for a free one starts there.
class CDocumentNameIndex
{
public:
    void Add(const CUnicodeString& name);
    void Remove(const CUnicodeString& name);
    bool Has(const CUnicodeString& name) const { return m_counts.Has(name); }

    // The text followed by the lowest number from 1 whose name is not taken or is one of reusableNames:
    // "text n", or just "n" for an empty text.
    CUnicodeString FirstFreeNumberedName(const CUnicodeString& text, const CHashTable<CUnicodeString>* reusableNames);
    static CUnicodeString NumberedName(const CUnicodeString& text, int32_t number);

private:
    // How many documents bear each name (a file read in may repeat one).
    CMap<CUnicodeString, int32_t> m_counts;
    CMap<CUnicodeString, int32_t> m_nextNumbers;
};
