#pragma once

#include <cstdint>

namespace Image
{
// A fill colour as the callers hand it over: the red, green and blue bytes, the gray level they make,
// its inverse, whether the colour counts as light, and the colour as a 0x00BBGGRR value.
struct CColor
{
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    uint8_t Gray = 0;
    uint8_t InverseGray = 255;
    bool IsLight = false;
    uint32_t ColorRef = 0;

    static CColor FromRgb(uint8_t red, uint8_t green, uint8_t blue)
    {
        CColor color;
        color.Red = red;
        color.Green = green;
        color.Blue = blue;
        color.Gray = uint8_t((uint32_t(green) * 19235 + uint32_t(red) * 9798 + uint32_t(blue) * 3735 + 16384) >> 15);
        color.InverseGray = uint8_t(255 - color.Gray);
        color.IsLight = color.Gray > 128;
        color.ColorRef = uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
        return color;
    }

    // From a 0x00BBGGRR value.
    static CColor FromColorRef(uint32_t value)
    {
        return FromRgb(uint8_t(value & 0xff), uint8_t((value >> 8) & 0xff), uint8_t((value >> 16) & 0xff));
    }
};
} // namespace Image
