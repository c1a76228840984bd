/*
 * Looks up element patterns and computes check values for the symbologies of the header. The
 * decoders pass a pattern of wide and narrow elements and get back a digit or character index, or
 * -1. The Code 39 table is not written out but built on first use from the two-of-five patterns,
 * and both Code 39 lookups share it.
 */
#include "Platform/Barcode/Symbologies.h"

#include <array>
#include <cstring>

namespace VexaBarcodes::Symbology
{
namespace
{
template <size_t N, class T>
int IndexOf(const T (&patterns)[N], uint32_t pattern)
{
    for (size_t i = 0; i < N; ++i)
        if (patterns[i] == pattern)
            return int(i);
    return -1;
}

// Code 39 puts the two-of-five bar patterns of "1234567890" into four groups of characters that differ in
// the place of their one wide space; the four characters "$/+%" have narrow bars and three wide spaces.
std::array<uint16_t, Code39CharacterCount> MakeCode39Patterns()
{
    std::array<uint16_t, Code39CharacterCount> patterns{};
    // Interleaves five bar bits and four space bits: bars go to bits 8, 6, 4, 2, 0 and spaces to
    // 7, 5, 3, 1. For '1', bars 10001 and spaces 0100 give 100100001.
    auto place = [&](char c, uint32_t bars, uint32_t spaces) {
        uint16_t pattern = 0;
        for (int i = 0; i < 5; ++i)
            if (bars & (0x10u >> i))
                pattern |= uint16_t(1u << (8 - 2 * i));
        for (int i = 0; i < 4; ++i)
            if (spaces & (0x8u >> i))
                pattern |= uint16_t(1u << (7 - 2 * i));
        patterns[size_t(std::strchr(Code39Characters, c) - Code39Characters)] = pattern;
    };
    const struct
    {
        const char* characters;
        uint32_t wideSpace;
    } groups[] = {{"1234567890", 0b0100}, {"ABCDEFGHIJ", 0b0010}, {"KLMNOPQRST", 0b0001}, {"UVWXYZ-. *", 0b1000}};
    // Each group starts with the bars of digit 1 and ends with those of 0, hence k + 1 modulo 10:
    // 'A' has the bars of '1'.
    for (const auto& group : groups)
        for (int k = 0; k < 10; ++k)
            place(group.characters[k], TwoOfFive[(k + 1) % 10], group.wideSpace);
    place('$', 0, 0b1110);
    place('/', 0, 0b1101);
    place('+', 0, 0b1011);
    place('%', 0, 0b0111);
    return patterns;
}

const std::array<uint16_t, Code39CharacterCount>& Code39Patterns()
{
    static const auto patterns = MakeCode39Patterns();
    return patterns;
}
} // namespace

int TwoOfFiveDigit(uint32_t pattern)
{
    return IndexOf(TwoOfFive, pattern);
}

// The index must lie in 0 to 43; it is not checked.
uint16_t Code39Pattern(int index)
{
    return Code39Patterns()[size_t(index)];
}

int Code39Index(uint32_t pattern)
{
    const auto& patterns = Code39Patterns();
    for (int i = 0; i < Code39CharacterCount; ++i)
        if (patterns[size_t(i)] == pattern)
            return i;
    return -1;
}

int CodabarIndex(uint32_t pattern)
{
    return IndexOf(CodabarPatterns, pattern);
}

int PostnetDigit(uint32_t pattern)
{
    return IndexOf(PostnetDigits, pattern);
}

// Each character must occur in Code39Characters, as its place there is its value: "A1" gives 10 +
// 1 = 11.
int Code39CheckValue(const char* data, int length)
{
    int sum = 0;
    for (int i = 0; i < length; ++i)
        sum += int(std::strchr(Code39Characters, data[i]) - Code39Characters);
    return sum % 43;
}

// "123" gives 3*3 + 2*1 + 1*3 = 14 and so 6; the outer modulo turns a 10 into 0.
int Interleaved25CheckDigit(const char* digits, int length)
{
    int sum = 0;
    for (int i = 0; i < length; ++i)
        sum += (digits[length - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// A sum of 37 gives 11, as 48 is the next multiple of 16; a sum of 32 gives 0.
int CodabarCheckValue(const int* values, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return (16 - sum % 16) % 16;
}
} // namespace VexaBarcodes::Symbology
