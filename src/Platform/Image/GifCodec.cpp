#include "Platform/Image/GifCodec.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/ImageErrors.h"

#include <leptonica/allheaders.h>

#include <functional>

namespace Image
{
namespace
{
struct CGifFrame
{
    int32_t Width;
    int32_t Height;
    // The colour index that the graphic control before the frame makes transparent; -1 for none.
    int Transparent;
};

// Calls `visit` for each frame of the file in order, until it returns false.
void VisitGifFrames(const uint8_t* data, size_t size, const std::function<bool(const CGifFrame&)>& visit)
{
    if (size < 13)
        ThrowDamagedImage(QStringLiteral("GIF header"));
    size_t at = 13;
    if (data[10] & 0x80)
        at += 3 * (size_t(2) << (data[10] & 7));
    int transparent = -1;
    auto skipSubBlocks = [&] {
        while (at < size && data[at] != 0)
            at += 1 + size_t(data[at]);
        ++at;
    };
    while (at < size && data[at] != 0x3b) {
        if (data[at] == 0x21) {
            // A graphic control: 4 bytes of flags, delay and the transparent index.
            if (at + 8 <= size && data[at + 1] == 0xf9 && data[at + 2] == 4)
                transparent = (data[at + 3] & 1) ? data[at + 6] : -1;
            at += 2;
            skipSubBlocks();
        } else if (data[at] == 0x2c) {
            if (at + 10 > size)
                break;
            const uint8_t flags = data[at + 9];
            if (!visit({Le16(data + at + 5), Le16(data + at + 7), transparent}))
                return;
            transparent = -1;
            at += 10;
            if (flags & 0x80)
                at += 3 * (size_t(2) << (flags & 7));
            ++at; // the code size
            skipSubBlocks();
        } else {
            break;
        }
    }
}
} // namespace

CPageHeader ReadGifHeader(const uint8_t* data, size_t size)
{
    // The decoder keeps every frame: walk them all, so that their pixels can be counted beforehand.
    CPageHeader header;
    header.Bits = 8;
    int64_t totalPixels = 0;
    bool first = true;
    VisitGifFrames(data, size, [&](const CGifFrame& frame) {
        if (first) {
            header.Info.Width = frame.Width;
            header.Info.Height = frame.Height;
            first = false;
        }
        CheckImageSize(frame.Width, frame.Height, 8);
        totalPixels += int64_t(frame.Width) * frame.Height;
        if (totalPixels > kMaxImageBytes)
            ThrowImageTooLarge(header.Info.Width, header.Info.Height);
        return true;
    });
    if (first)
        ThrowDamagedImage(QStringLiteral("GIF without an image"));
    return header;
}

CPixPtr DecodeGif(const uint8_t* data, size_t size)
{
    CPixPtr pix = ReadWithLeptonica([&] { return pixReadMemGif(data, size); });
    int transparent = -1;
    VisitGifFrames(data, size, [&](const CGifFrame& frame) {
        transparent = frame.Transparent;
        return false;
    });
    PIXCMAP* colormap = pixGetColormap(pix.get());
    if (colormap && transparent >= 0 && transparent < pixcmapGetCount(colormap))
        pixcmapResetColor(colormap, transparent, 255, 255, 255);
    return pix;
}
} // namespace Image
