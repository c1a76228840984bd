#pragma once

#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/UnicodeString.h"

#include <QSize>

#include <cstdint>

// The paper sizes that scanner settings name by code, in thousandths of an inch, width first, portrait.
namespace PaperSizeCode
{
enum : int32_t
{
    // The scanner's largest area; it has no size.
    None = 1,
    A4 = 16,
    Letter = 6,
    // An area drawn or typed by the operator, kept as a rectangle; it has no size.
    Custom = 0xFFFF
};
}

// The codes with their key names, in the order in which FindPaperSizeCode searches them; ends with an
// empty line.
extern const CEnumItem* const PaperSizeNames;

// The display text of a code, "None" and "Custom" included; another code is an internal error.
CUnicodeString GetPaperSizeName(int32_t code);
// Width and height of a code that has a size; "None", "Custom" and unknown codes are internal errors.
QSize GetPaperSize(int32_t code);
// The first code in table order whose width and height both lie within 4 thousandths of an inch of the
// given ones; Custom when none does. A landscape area matches no portrait size.
int32_t FindPaperSizeCode(int32_t width, int32_t height);
