#pragma once

#include "Platform/Scripting/Dispatch.h"

// The enumerator that collections hand to For Each: a snapshot of their elements taken when it is made.
class CEnumVARIANT : public IEnumVARIANT
{
public:
    explicit CEnumVARIANT(QList<CVariant> elements) : m_elements(std::move(elements)) {}

    bool Next(uint32_t count, QList<CVariant>& elements) override;
    bool Skip(int32_t count) override;
    void Reset() override { m_position = 0; }
    CPtr<IEnumVARIANT> Clone() const override;

private:
    QList<CVariant> m_elements;
    int32_t m_position = 0;
};
