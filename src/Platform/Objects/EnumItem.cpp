#include "Platform/Objects/EnumItem.h"

#include "Platform/Objects/Exceptions.h"

CUnicodeString GetEnumName(int32_t value, const CEnumItem* table)
{
    PY_ASSERT(table);
    for (const CEnumItem* item = table; item->Name; ++item) {
        if (item->Value == value)
            return QString::fromUtf8(item->Name);
    }
    PY_INTERNAL_ERROR();
}

bool GetEnumValue(const CUnicodeString& name, const CEnumItem* table, int32_t& value)
{
    PY_ASSERT(table);
    for (const CEnumItem* item = table; item->Name; ++item) {
        if (name.compare(QString::fromUtf8(item->Name), Qt::CaseInsensitive) == 0) {
            value = item->Value;
            return true;
        }
    }
    return false;
}
