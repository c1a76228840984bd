#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QAnyStringView>

#include <cstdint>

// One line of an enumeration's name table; a table ends with a line whose name is null:
//   const CEnumItem kModes[] = {{0, "Folder"}, {1, "FTP"}, {0, nullptr}};
struct CEnumItem
{
    int32_t Value;
    const char* Name; // UTF-8
};

// The name of the first line with the value. A missing table or a value without a name is an internal
// error.
CUnicodeString GetEnumName(int32_t value, const CEnumItem* table);

// The value of the first line whose name equals the given one without regard to case; false when no
// line does. A missing table is an internal error.
bool GetEnumValue(QAnyStringView name, const CEnumItem* table, int32_t& value);
