#pragma once

#include "Platform/Scripting/Dispatch.h"

#include <QByteArray>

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

// The enumerators of the three kinds of collections: objects, texts, and bytes (handed out as signed
// 8-bit numbers, so that bytes from 128 up are negative).
CPtr<IEnumVARIANT> MakeObjectEnum(const QList<CPtr<IDispatch>>& objects);
CPtr<IEnumVARIANT> MakeStringEnum(const QStringList& texts);
CPtr<IEnumVARIANT> MakeByteEnum(const QByteArray& bytes);
