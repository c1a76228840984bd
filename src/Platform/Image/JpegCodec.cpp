#include "Platform/Image/JpegCodec.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/Orientation.h"
#include "Platform/Image/PixOperations.h"
#include "Platform/Image/TiffStructure.h"

#include <leptonica/allheaders.h>

#include <QFile>

#include <algorithm>
#include <cstring>

namespace Image
{
namespace
{
// What the markers before the first scan say.
struct CJpegLayout
{
    int32_t Width = 0;
    int32_t Height = 0;
    int Components = 0;
    bool Progressive = false;
    bool Arithmetic = false;
    int Orientation = 1;
};

// The orientation tag of the first directory of EXIF data (a TIFF structure), 1 when there is none.
int ExifOrientation(const uint8_t* tiff, size_t size)
{
    constexpr uint16_t kOrientationTag = 0x0112;
    constexpr uint16_t kShort = 3;
    try {
        const CTiffStructure exif(tiff, size);
        const std::optional<CTiffStructure::CEntry> entry = exif.Find(exif.Directories().front(), kOrientationTag);
        if (!entry || entry->Type != kShort)
            return 1;
        const std::optional<uint64_t> value = exif.Number(*entry);
        return value ? ValidOrientation(int(*value)) : 1;
    } catch (const CImageDataError&) {
        return 1;
    }
}

// Whether the bytes end with the end-of-image marker, zero bytes after it allowed.
bool EndsWithImageEnd(const uint8_t* data, size_t size)
{
    while (size > 0 && data[size - 1] == 0)
        --size;
    return size >= 2 && data[size - 2] == 0xff && data[size - 1] == 0xd9;
}

// Whether the stream reaches its end-of-image marker: segments are skipped by their lengths and scan data up
// to the next marker that is neither a stuffed zero nor a restart. What follows the marker does not matter.
// libjpeg only warns of a missing end in its last step, after the pixels were taken.
bool ReachesImageEnd(const uint8_t* data, size_t size)
{
    size_t at = 2;
    while (at + 2 <= size) {
        if (data[at] != 0xff)
            return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xd9)
            return true;
        if (marker == 0xff || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += marker == 0xff ? 1 : 2;
            continue;
        }
        if (at + 4 > size)
            return false;
        at += 2 + Be16(data + at + 2);
        if (marker != 0xda)
            continue;
        // Scan data: the next 0xff that starts a marker.
        for (;;) {
            const void* found = at < size ? std::memchr(data + at, 0xff, size - at) : nullptr;
            if (!found)
                return false;
            at = size_t(static_cast<const uint8_t*>(found) - data);
            if (at + 1 >= size)
                return false;
            const uint8_t next = data[at + 1];
            if (next != 0x00 && next != 0xff && !(next >= 0xd0 && next <= 0xd7))
                break;
            at += next == 0xff ? 1 : 2;
        }
    }
    return false;
}

bool IsFrameMarker(uint8_t marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

CJpegLayout LayoutOf(const uint8_t* data, size_t size)
{
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        ThrowDamagedImage(QStringLiteral("JPEG header"));
    CJpegLayout layout;
    bool frame = false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xff)
            ThrowDamagedImage(QStringLiteral("JPEG marker expected at %1").arg(at));
        const uint8_t marker = data[at + 1];
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            break;
        const size_t length = Be16(data + at + 2);
        if (length < 2 || length > size - at - 2)
            ThrowDamagedImage(QStringLiteral("JPEG segment length"));
        const uint8_t* segment = data + at + 4;
        const size_t content = length - 2;
        if (IsFrameMarker(marker) && !frame) {
            if (content < 6)
                ThrowDamagedImage(QStringLiteral("JPEG frame header"));
            frame = true;
            layout.Height = Be16(segment + 1);
            layout.Width = Be16(segment + 3);
            layout.Components = segment[5];
            layout.Progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            layout.Arithmetic = marker >= 0xc9;
        } else if (marker == 0xe1 && content >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0 &&
                   layout.Orientation == 1) {
            layout.Orientation = ExifOrientation(segment + 6, content - 6);
        }
        at += 2 + length;
    }
    if (!frame)
        ThrowDamagedImage(QStringLiteral("JPEG without a frame header"));
    return layout;
}
} // namespace

CPageHeader ReadJpegHeader(const uint8_t* data, size_t size)
{
    const CJpegLayout layout = LayoutOf(data, size);
    CPageHeader header;
    header.Info.Width = layout.Width;
    header.Info.Height = layout.Height;
    // libjpeg keeps every coefficient of a progressive picture (two bytes per sample) until its last scan.
    header.Bits = (layout.Components == 1 ? 8 : 32) + (layout.Progressive ? 16 * layout.Components : 0);
    CheckImageSize(header.Info.Width, header.Info.Height, header.Bits);
    // Huffman coding spends at least one bit on each 8 by 8 block of the first scan (arithmetic coding
    // can spend less).
    // A tiny file declaring a huge picture would otherwise cost the memory and time of the picture.
    const int64_t blocks = (int64_t(layout.Width) + 7) / 8 * ((int64_t(layout.Height) + 7) / 8);
    if (!layout.Arithmetic && int64_t(size) < blocks / 8)
        ThrowDamagedImage(QStringLiteral("%1 bytes cannot hold a picture of %2 by %3 pixels")
                              .arg(size)
                              .arg(layout.Width)
                              .arg(layout.Height));
    l_int32 x = 0;
    l_int32 y = 0;
    CLibraryMessages messages;
    if (readResolutionMemJpeg(data, size, &x, &y) == 0 && x > 0 && y > 0) {
        header.Info.XResolution = x;
        header.Info.YResolution = y;
    }
    if (OrientationSwapsSides(layout.Orientation)) {
        std::swap(header.Info.Width, header.Info.Height);
        std::swap(header.Info.XResolution, header.Info.YResolution);
    }
    return header;
}

int ReadJpegOrientation(const uint8_t* data, size_t size)
{
    return LayoutOf(data, size).Orientation;
}

CPixPtr DecodeJpeg(const uint8_t* data, size_t size, int32_t reduction)
{
    const CJpegLayout layout = LayoutOf(data, size);
    CLibraryMessages messages;
    l_int32 warnings = 0;
    CPixPtr pix(pixReadMemJpeg(data, size, 0, reduction, &warnings, 0));
    if (!pix || warnings > 0 || !ReachesImageEnd(data, size)) {
        const QString detail = QStringLiteral("the JPEG data is truncated or corrupt");
        ThrowDamagedImage(messages.Text().isEmpty() ? detail : detail + QStringLiteral("; ") + messages.Text());
    }
    return ApplyOrientation(NormalisePix(std::move(pix)), layout.Orientation);
}

bool JpegDataIsComplete(const uint8_t* data, size_t size)
{
    return size >= 4 && data[0] == 0xff && data[1] == 0xd8 && EndsWithImageEnd(data + 2, size - 2);
}

namespace
{
// Padding beyond a few kilobytes is not a writer's.
constexpr qint64 kPaddedTail = 4096;
} // namespace

bool JpegFileIsComplete(const CUnicodeString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != QByteArray("\xff\xd8", 2) ||
        !file.seek(std::max<qint64>(2, file.size() - kPaddedTail)))
        return false;
    const QByteArray tail = file.read(kPaddedTail);
    return EndsWithImageEnd(reinterpret_cast<const uint8_t*>(tail.constData()), size_t(tail.size()));
}

bool JpegFileBytesAreComplete(const uint8_t* data, size_t size)
{
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8)
        return false;
    const size_t tail = std::max<size_t>(2, size > size_t(kPaddedTail) ? size - size_t(kPaddedTail) : 0);
    return EndsWithImageEnd(data + tail, size - tail);
}
} // namespace Image
