#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <optional>

// One band of the main window's toolbar area, as the settings keep it.
struct CReBarBandPosition
{
    int32_t id = 0;
    int32_t width = 0;
    bool visible = true;
    bool lineBreak = false;

    bool operator==(const CReBarBandPosition&) const = default;

    // "[id width visible lineBreak]", flags as 1 or 0: "[59392 250 1 0]".
    CUnicodeString ToString() const;
    // All four numbers must be there; a non-zero flag is true.
    static std::optional<CReBarBandPosition> FromString(const CUnicodeString& text);
};
