#pragma once

#include <cstdint>

// The bar patterns of the symbologies that this layer decodes itself. A pattern lists the elements of a
// character from the first (the highest bit) on, 1 for a wide element and 0 for a narrow one; the first
// element is a bar and bars and spaces alternate.
namespace VexaBarcodes::Symbology
{
// Two of five: five elements, two of them wide, by digit. Interleaved, Industrial, IATA and Matrix 2 of 5
// use it (in bars and spaces, in bars only, or in bar-space-bar-space-bar).
inline constexpr uint8_t TwoOfFive[10] = {0b00110, 0b10001, 0b01001, 0b11000, 0b00101,
                                          0b10100, 0b01100, 0b00011, 0b10010, 0b01010};
int TwoOfFiveDigit(uint32_t pattern); // -1 for none

// Code 39: nine elements, three of them wide. The first 43 characters carry the check values 0 to 42;
// the last one, '*', is the start and stop character.
inline constexpr char Code39Characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
inline constexpr int Code39CharacterCount = 44;
inline constexpr int Code39StartStop = 43;
uint16_t Code39Pattern(int index);
int Code39Index(uint32_t pattern); // -1 for none

// Codabar: seven elements (four bars). The characters carry the check values 0 to 19; A to D start and
// stop a symbol.
inline constexpr char CodabarCharacters[] = "0123456789-$:/.+ABCD";
inline constexpr int CodabarCharacterCount = 20;
inline constexpr uint8_t CodabarPatterns[CodabarCharacterCount] = {0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21,
                                                                   0x24, 0x30, 0x48, 0x0C, 0x18, 0x45, 0x51,
                                                                   0x54, 0x15, 0x1A, 0x29, 0x0B, 0x0E};
int CodabarIndex(uint32_t pattern); // -1 for none
inline bool IsCodabarStartStop(int index)
{
    return index >= 16;
}

// Postnet: five bars per digit, two of them tall (1), between two tall frame bars.
inline constexpr uint8_t PostnetDigits[10] = {0b11000, 0b00011, 0b00101, 0b00110, 0b01001,
                                              0b01010, 0b01100, 0b10001, 0b10010, 0b10100};
int PostnetDigit(uint32_t pattern); // -1 for none

// Patch codes: four bars (two wide) with narrow spaces, read in the direction in which the sheet is fed.
struct CPatchCode
{
    uint8_t Bars;
    const char* Text;
};
inline constexpr CPatchCode PatchCodes[6] = {{0b1100, "Patch I"},  {0b1001, "Patch II"}, {0b1010, "Patch III"},
                                             {0b0110, "Patch IV"}, {0b0011, "Patch VI"}, {0b0101, "Patch T"}};

// Check characters.
int Code39CheckValue(const char* data, int length);          // the value of the check character, 0 to 42
int Interleaved25CheckDigit(const char* digits, int length); // weights 3 and 1 from the right
int CodabarCheckValue(const int* values, int count);         // the value that brings the sum to a multiple of 16
} // namespace VexaBarcodes::Symbology
