#pragma once

#include <cstddef>
#include <cstdint>

struct Pix;

// Rows of pixels in the byte order of image files: 1 bit per pixel with the most significant bit first
// and 1 for black, one byte per pixel for gray, or red, green and blue bytes for colour.
namespace Image
{
size_t PackedRowSize(const Pix* pix);
void PackRow(const Pix* pix, int32_t y, uint8_t* out);
void UnpackRow(Pix* pix, int32_t y, const uint8_t* in);
} // namespace Image
