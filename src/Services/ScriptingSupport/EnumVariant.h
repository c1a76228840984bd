#pragma once

#include "Platform/Objects/Map.h"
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

// The keys of a map of named things as a script sees them: an array of texts in the map's order, or Empty
// when the map has none.
template <class V>
CVariant NamesOf(const CMap<CUnicodeString, V>& map)
{
    if (map.IsEmpty())
        return {};
    QList<CVariant> names;
    for (int32_t pos = map.GetFirstPosition(); pos >= 0; pos = map.GetNextPosition(pos))
        names.append(CVariant(map.GetKeyAt(pos)));
    return CVariant(std::move(names));
}
