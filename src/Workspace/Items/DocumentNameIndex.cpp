/*
 * Counts how many documents bear each name and finds the first free name made of a text and a
 * number. Each Remove needs an earlier Add of the same name, or its assertion fails.
 * FirstFreeNumberedName remembers where its search ended, and Remove moves that start back when a
 * lower number becomes free.
 */
#include "Workspace/Items/DocumentNameIndex.h"

#include "Platform/Objects/Exceptions.h"

void CDocumentNameIndex::Add(const CUnicodeString& name)
{
    int32_t count = 0;
    m_counts.Lookup(name, count);
    m_counts.SetAt(name, count + 1);
}

void CDocumentNameIndex::Remove(const CUnicodeString& name)
{
    int32_t count = 0;
    const bool found = m_counts.Lookup(name, count);
    PY_ASSERT(found);
    if (count > 1) {
        m_counts.SetAt(name, count - 1);
        return;
    }
    m_counts.Delete(name);

    // A numbered name that becomes free lowers the start of the search for its text.
    const qsizetype space = name.lastIndexOf(u' ');
    const CUnicodeString digits = name.mid(space + 1);
    bool valid = false;
    const int32_t number = digits.toInt(&valid);
    // Only the spelling NumberedName produces counts: "Invoice 3" gives 3, while "Invoice 03" and
    // "Invoice 0" are passed over. A bare "7" has no space and belongs to the empty text.
    if (!valid || number < 1 || QString::number(number) != digits)
        return;
    const CUnicodeString text = space < 0 ? CUnicodeString() : name.left(space);
    int32_t next = 0;
    // With 5 remembered, freeing 3 stores 3; freeing 8 changes nothing, as a search from 5 still
    // reaches it.
    if (m_nextNumbers.Lookup(text, next) && number < next)
        m_nextNumbers.SetAt(text, number);
}

CUnicodeString CDocumentNameIndex::NumberedName(const CUnicodeString& text, int32_t number)
{
    return text.isEmpty() ? QString::number(number) : text + u' ' + QString::number(number);
}

CUnicodeString CDocumentNameIndex::FirstFreeNumberedName(const CUnicodeString& text,
                                                         const CHashTable<CUnicodeString>* reusableNames)
{
    // A reusable name below the remembered number would be missed: the search then starts at 1.
    const bool reusing = reusableNames && !reusableNames->IsEmpty();
    int32_t number = 1;
    if (!reusing)
        m_nextNumbers.Lookup(text, number);
    for (;; ++number) {
        CUnicodeString candidate = NumberedName(text, number);
        if (reusing && reusableNames->Has(candidate))
            return candidate;
        if (!Has(candidate)) {
            if (!reusing)
                m_nextNumbers.SetAt(text, number);
            return candidate;
        }
    }
}
