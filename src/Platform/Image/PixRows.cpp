/*
 * Moves single rows between Leptonica's 32-bit words and tightly packed bytes. PackRow and
 * UnpackRow are each other's counterpart and both take the row's length from PackedRowSize, so a
 * buffer must hold at least that many bytes; the depth must be 1, 8 or 32.
 */
#include "Platform/Image/PixRows.h"

#include "Platform/Objects/Exceptions.h"

#include <QtEndian>

#include <leptonica/allheaders.h>

namespace Image
{
size_t PackedRowSize(const Pix* pix)
{
    const size_t width = size_t(pixGetWidth(pix));
    switch (pixGetDepth(pix)) {
    case 1:
        // Rounded up to whole bytes, not to words: 10 pixels take 2 bytes in 1 bit, 10 in gray and
        // 30 in colour.
        return (width + 7) / 8;
    case 8:
        return width;
    case 32:
        return width * 3;
    }
    PY_INTERNAL_ERROR();
}

void PackRow(const Pix* pix, int32_t y, uint8_t* out)
{
    const l_uint32* line = pixGetData(const_cast<Pix*>(pix)) + size_t(y) * size_t(pixGetWpl(pix));
    const int32_t width = pixGetWidth(pix);
    if (pixGetDepth(pix) == 32) {
        for (int32_t x = 0; x < width; ++x) {
            const l_uint32 word = line[x];
            *out++ = uint8_t(word >> 24);
            *out++ = uint8_t(word >> 16);
            *out++ = uint8_t(word >> 8);
        }
        return;
    }
    // Leptonica keeps the first pixel in a word's most significant byte: whole words go across big-endian.
    const size_t bytes = PackedRowSize(pix);
    const size_t words = bytes / 4;
    for (size_t i = 0; i < words; ++i)
        qToBigEndian(quint32(line[i]), out + 4 * i);
    // The bytes after the last whole word: in a gray row of 6 pixels, bytes 4 and 5 come from the
    // top of the second word, by shifts of 24 and 16.
    for (size_t i = words * 4; i < bytes; ++i)
        out[i] = uint8_t(line[i / 4] >> (24 - 8 * (i % 4)));
}

void UnpackRow(Pix* pix, int32_t y, const uint8_t* in)
{
    l_uint32* line = pixGetData(pix) + size_t(y) * size_t(pixGetWpl(pix));
    const int32_t width = pixGetWidth(pix);
    if (pixGetDepth(pix) == 32) {
        for (int32_t x = 0; x < width; ++x, in += 3)
            line[x] = (l_uint32(in[0]) << 24) | (l_uint32(in[1]) << 16) | (l_uint32(in[2]) << 8) | 0xff;
        return;
    }
    const size_t bytes = PackedRowSize(pix);
    const size_t whole = bytes / 4;
    for (size_t w = 0; w < whole; ++w)
        line[w] = qFromBigEndian<quint32>(in + 4 * w);
    // The last, partly filled word is built from zero, so nothing is read past the end of `in` and
    // the unused bytes are cleared.
    const size_t words = (bytes + 3) / 4;
    if (words > whole) {
        l_uint32 word = 0;
        for (size_t i = whole * 4; i < bytes; ++i)
            word |= l_uint32(in[i]) << (24 - 8 * (i % 4));
        line[whole] = word;
    }
    // Bits past the width stay clear, as Leptonica expects of the padding.
    if (pixGetDepth(pix) == 1 && width % 32 != 0)
        line[words - 1] &= ~l_uint32(0) << (32 - width % 32);
}
} // namespace Image
