/*
 * Walks a list of variants with a cursor kept between 0 and the list's size, and builds such
 * enumerators from objects, texts or bytes. The builders fill a new variant list, so later
 * additions to the source collection do not show up in an enumerator.
 */
#include "Shared/ScriptingSupport/EnumVariant.h"

// Appends to the caller's list without clearing it. With 3 elements left, a count of 5 appends 3
// and returns false.
bool CEnumVARIANT::Next(uint32_t count, QList<CVariant>& elements)
{
    uint32_t fetched = 0;
    while (m_position < m_elements.size() && fetched < count) {
        elements.append(m_elements[m_position]);
        ++m_position;
        ++fetched;
    }
    return fetched == count;
}

bool CEnumVARIANT::Skip(int32_t count)
{
    // Added in 64 bits so that a large count cannot overflow.
    const int64_t position = int64_t(m_position) + count;
    if (position >= m_elements.size()) {
        m_position = int32_t(m_elements.size());
        return false;
    }
    // A negative count moves back: from position 2, a count of -3 gives -1, which becomes 0.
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

CPtr<IEnumVARIANT> MakeObjectEnum(const QList<CPtr<IDispatch>>& objects)
{
    QList<CVariant> elements;
    elements.reserve(objects.size());
    for (const CPtr<IDispatch>& object : objects)
        elements.append(CVariant(object));
    return MakeObject<CEnumVARIANT>(std::move(elements));
}

CPtr<IEnumVARIANT> MakeStringEnum(const QStringList& texts)
{
    QList<CVariant> elements;
    elements.reserve(texts.size());
    for (const QString& text : texts)
        elements.append(CVariant(text));
    return MakeObject<CEnumVARIANT>(std::move(elements));
}

CPtr<IEnumVARIANT> MakeByteEnum(const QByteArray& bytes)
{
    QList<CVariant> elements;
    elements.reserve(bytes.size());
    for (const char byte : bytes)
        elements.append(CVariant::Integer(VarType::I1, int8_t(byte)));
    return MakeObject<CEnumVARIANT>(std::move(elements));
}
