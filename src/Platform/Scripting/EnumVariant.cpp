/*
 * Walks a list of elements by a position that stays between zero and the list's size.
 */
#include "Platform/Scripting/EnumVariant.h"

bool CEnumVARIANT::Next(uint32_t count, QList<CVariant>& elements)
{
    uint32_t fetched = 0;
    while (m_position < m_elements.size() && fetched < count) {
        elements.append(m_elements[m_position]);
        ++m_position;
        ++fetched;
    }
    // After a short batch the elements fetched so far stay in the caller's list.
    return fetched == count;
}

bool CEnumVARIANT::Skip(int32_t count)
{
    // Added in 64 bits, so that a large count cannot overflow.
    const int64_t position = int64_t(m_position) + count;
    if (position >= m_elements.size()) {
        m_position = int32_t(m_elements.size());
        return false;
    }
    if (position < 0) {
        m_position = 0;
        return false;
    }
    m_position = int32_t(position);
    return true;
}

CPtr<IEnumVARIANT> CEnumVARIANT::Clone() const
{
    auto clone = MakeObject<CEnumVARIANT>(m_elements);
    clone->m_position = m_position;
    return clone;
}
