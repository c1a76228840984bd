/*
 * Hands out file identifiers and counts the references to each. SetReferences is the one place
 * that writes a count, so m_count stays equal to the number of identifiers in use. Allocate,
 * AddReference, Release and Unregister go through it.
 */
#include "Workspace/Storage/IdentifierSpace.h"

#include "Platform/Objects/Exceptions.h"

using namespace Qt::StringLiterals;

int32_t CIdentifierSpace::Allocate(int32_t references, const std::function<bool(int32_t)>& mayTake)
{
    PY_ASSERT(references >= 1);
    const int32_t start = m_counter;
    while (IsUsed(m_counter) || (mayTake && !mayTake(m_counter))) {
        // The counter wraps from 65535 to 0. Coming back to the start means every identifier was
        // tried and refused, so the search ends instead of looping forever.
        m_counter = m_counter >= MaxId ? 0 : m_counter + 1;
        if (m_counter == start)
            GenerateCheck(u"ERR_PY_MAX_PAGE_COUNT_REACHED"_s);
    }
    SetReferences(m_counter, references);
    if (m_noting)
        m_handedOut.insert(m_counter);
    return m_counter;
}

void CIdentifierSpace::StartNoting()
{
    m_noting = true;
    m_handedOut.clear();
}

void CIdentifierSpace::EndNoting()
{
    m_noting = false;
    m_handedOut.clear();
}

int32_t CIdentifierSpace::GetReferences(int32_t id) const
{
    if (IsInRange(id))
        return size_t(id) < m_references.size() ? m_references[size_t(id)] : 0;
    int32_t references = 0;
    m_outside.Lookup(id, references);
    return references;
}

void CIdentifierSpace::SetReferences(int32_t id, int32_t references)
{
    const int32_t before = GetReferences(id);
    // Only a change between free and used counts: 0 to 1 adds one, 1 to 2 adds nothing, 1 to 0
    // takes one off.
    m_count += (references > 0 ? 1 : 0) - (before > 0 ? 1 : 0);
    if (!IsInRange(id)) {
        if (references > 0)
            m_outside.SetAt(id, references);
        else
            m_outside.Delete(id);
        return;
    }
    if (m_references.empty())
        m_references.resize(size_t(MaxId) + 1);
    m_references[size_t(id)] = references;
}

void CIdentifierSpace::AddReference(int32_t id)
{
    SetReferences(id, GetReferences(id) + 1);
}

bool CIdentifierSpace::Release(int32_t id)
{
    const int32_t references = GetReferences(id);
    if (references > 1) {
        SetReferences(id, references - 1);
        return false;
    }
    Unregister(id);
    return true;
}

void CIdentifierSpace::Unregister(int32_t id)
{
    // The test keeps a free identifier from creating the whole table just to store a zero.
    if (IsUsed(id))
        SetReferences(id, 0);
}

void CIdentifierSpace::SetCounter(int32_t counter)
{
    PY_ASSERT(counter >= 0 && counter <= MaxId);
    m_counter = counter;
}
