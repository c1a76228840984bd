#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// What the check of a whole number typed by the operator found: the number, or the message (with its
// parameters) that refuses the text.
struct CIntTextCheck
{
    bool IsAccepted() const { return MessageId.isEmpty(); }

    int32_t Value = 0;
    CUnicodeString MessageId;
    QStringList Params;
};

// Reads a decimal whole number (an optional sign, blanks around it allowed); false when the text is not
// one that fits in 32 bits.
bool ParseIntText(const CUnicodeString& text, int32_t& value);

// Checks the text against minimum..maximum. The smallest and largest 32-bit numbers are open bounds: the
// range message then names only the other bound.
CIntTextCheck CheckIntText(const CUnicodeString& text, int32_t minimum, int32_t maximum);
