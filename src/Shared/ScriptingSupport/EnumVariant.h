#pragma once

#include "Platform/Scripting/EnumVariant.h"

#include <QByteArray>

// The enumerators of the three kinds of collections: objects, texts, and bytes (handed out as signed
// 8-bit numbers, so that bytes from 128 up are negative).
CPtr<IEnumVARIANT> MakeObjectEnum(const QList<CPtr<IDispatch>>& objects);
CPtr<IEnumVARIANT> MakeStringEnum(const QStringList& texts);
CPtr<IEnumVARIANT> MakeByteEnum(const QByteArray& bytes);

template <class T>
CPtr<IEnumVARIANT> MakeObjectEnum(const QList<CPtr<T>>& objects)
{
    return MakeObjectEnum(QList<CPtr<IDispatch>>(objects.begin(), objects.end()));
}
