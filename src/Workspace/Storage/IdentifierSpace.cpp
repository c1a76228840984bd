#include "Workspace/Storage/IdentifierSpace.h"

#include "Platform/Objects/Exceptions.h"

using namespace Qt::StringLiterals;

int32_t CIdentifierSpace::Allocate(int32_t references)
{
    PY_ASSERT(references >= 1);
    const int32_t start = m_counter;
    while (IsUsed(m_counter)) {
        m_counter = m_counter >= MaxId ? 0 : m_counter + 1;
        if (m_counter == start)
            GenerateCheck(u"ERR_PY_MAX_PAGE_COUNT_REACHED"_s);
    }
    m_references.Add(m_counter, references);
    return m_counter;
}

int32_t CIdentifierSpace::GetReferences(int32_t id) const
{
    int32_t references = 0;
    m_references.Lookup(id, references);
    return references;
}

void CIdentifierSpace::AddReference(int32_t id)
{
    int32_t references = 0;
    m_references.Lookup(id, references);
    m_references.SetAt(id, references + 1);
}

bool CIdentifierSpace::Release(int32_t id)
{
    int32_t references = 0;
    if (m_references.Lookup(id, references) && references > 1) {
        m_references.SetAt(id, references - 1);
        return false;
    }
    m_references.Delete(id);
    return true;
}

void CIdentifierSpace::SetCounter(int32_t counter)
{
    PY_ASSERT(counter >= 0 && counter <= MaxId);
    m_counter = counter;
}
