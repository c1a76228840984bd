/*
 * Reads, checks and writes JPEG 2000 files, leaving the pixels to Leptonica and working on the raw
 * bytes for the resolution and for missing tiles. BoxAt and FindBox walk the nested boxes, and the
 * other functions find their way through the container with them. ReadJpeg2kHeader takes the size
 * from the library, adds the resolution, then checks the image size and the tile-parts.
 * DecodeJpeg2k repeats neither check, so they protect a decode only when the header was read
 * first. EncodeJpeg2k passes the library's bytes through AddJpeg2kResolution.
 */
#include "Platform/Image/Jpeg2kCodec.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/ImageErrors.h"
#include "Platform/Image/SaveModes.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace Image
{
namespace
{
// The offsets count from the start of the whole data, not of the enclosing box, so Content and End
// can be handed straight back to FindBox to search the children.
struct CBox
{
    size_t Start;   // of the box header
    size_t Content; // of the box content
    size_t End;
    char Type[4];
};

// The box starting at `at` within [at, end); none when its header does not fit.
std::optional<CBox> BoxAt(const uint8_t* data, size_t at, size_t end)
{
    // The order is tested first because the unsigned difference would wrap round to a huge number.
    if (end < at || end - at < 8)
        return std::nullopt;
    CBox box;
    box.Start = at;
    std::memcpy(box.Type, data + at + 4, 4);
    uint64_t length = Be32(data + at);
    box.Content = at + 8;
    // A length of 1 says that the real one follows the type as 64 bits, which moves the content to
    // 16 bytes after the start. A length of 0 means that the box fills the rest of the range.
    if (length == 1) {
        if (end - at < 16)
            return std::nullopt;
        length = (uint64_t(Be32(data + at + 8)) << 32) | Be32(data + at + 12);
        box.Content = at + 16;
    } else if (length == 0) {
        length = end - at;
    }
    // The length includes the box's own header, so a smaller one is malformed. Rejecting it also
    // makes FindBox advance by at least 8 bytes a step. Comparing with the bytes left, rather than
    // adding to `at`, keeps a huge 64-bit length from overflowing.
    if (length < box.Content - at || length > end - at)
        return std::nullopt;
    box.End = at + size_t(length);
    return box;
}

// Gives the first match among the boxes that lie side by side in the range, without descending
// into them. A malformed box ends the search just as the end of the range does, so the caller
// cannot tell the two apart.
std::optional<CBox> FindBox(const uint8_t* data, size_t start, size_t end, const char* type)
{
    size_t at = start;
    while (const auto box = BoxAt(data, at, end)) {
        if (std::memcmp(box->Type, type, 4) == 0)
            return box;
        at = box->End;
    }
    return std::nullopt;
}

// Dots per metre of a resolution field: numerator / denominator × 10^exponent.
double Density(const uint8_t* p, int numerator, int denominator, int exponent)
{
    // The arguments are offsets from p, and the caller has to make sure that the field is long
    // enough for them. The numbers are big-endian and unsigned.
    const int n = (p[numerator] << 8) | p[numerator + 1];
    const int d = (p[denominator] << 8) | p[denominator + 1];
    if (d == 0)
        return 0;
    // The exponent is a signed byte: 0xfe is -2, so 300 / 1 with it gives 3 dots per metre.
    return double(n) / d * std::pow(10.0, double(int8_t(p[exponent])));
}

void PutBe16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xff));
    out.append(char(value & 0xff));
}

void PutBe32(QByteArray& out, uint32_t value)
{
    PutBe16(out, int(value >> 16));
    PutBe16(out, int(value & 0xffff));
}

// Numerator and exponent of a density in dots per metre, so that the numerator fits 16 bits.
void Encode(double dotsPerMetre, int& numerator, int& exponent)
{
    exponent = 0;
    // The limit is 65535.5 because lround would take that value up to 65536, one more than 16 bits
    // hold. 70000 becomes 7000 with exponent 1. The exponent stops at 127, the largest that a
    // signed byte can store.
    while (dotsPerMetre >= 65535.5 && exponent < 127) {
        dotsPerMetre /= 10;
        ++exponent;
    }
    numerator = int(std::lround(dotsPerMetre));
}
// Refuses a code stream whose tile-parts run past its end or that leaves tiles out, before OpenJPEG
// allocates the picture: it would decode what there is and leave the rest blank.
void CheckCodeStream(const uint8_t* data, size_t size)
{
    size_t at = 0;
    size_t end = size;
    // A bare code stream starts with ff 4f and is checked from its first byte. Anything else is
    // taken as a container, where the stream is the content of the \"jp2c\" box.
    if (size < 2 || data[0] != 0xff || data[1] != 0x4f) {
        const auto box = FindBox(data, 0, size, "jp2c");
        if (!box)
            ThrowDamagedImage(QStringLiteral("JPEG 2000 file without a code stream"));
        at = box->Content;
        end = box->End;
    }
    if (end - at < 2 || data[at] != 0xff || data[at + 1] != 0x4f)
        ThrowDamagedImage(QStringLiteral("JPEG 2000 code stream"));
    at += 2;
    // The main header up to the first tile-part: the image and tile sizes give the number of tiles.
    constexpr uint8_t kSiz = 0x51;
    constexpr uint8_t kSot = 0x90;
    uint64_t tiles = 0;
    while (true) {
        if (end - at < 4 || data[at] != 0xff)
            ThrowDamagedImage(QStringLiteral("JPEG 2000 header ends early"));
        const uint8_t marker = data[at + 1];
        if (marker == kSot)
            break;
        // The length counts its own two bytes but not the two of the marker, hence the 2 added
        // when stepping to the next segment and taken off the bytes left here.
        const size_t length = Be16(data + at + 2);
        if (length < 2 || length > end - at - 2)
            ThrowDamagedImage(QStringLiteral("JPEG 2000 header ends early"));
        if (marker == kSiz) {
            if (length < 38)
                ThrowDamagedImage(QStringLiteral("JPEG 2000 image and tile size"));
            // Skips the marker, the length and one more two-byte field. The eight 32-bit numbers
            // from here end 36 bytes into the segment's length, within the 38 required above.
            const uint8_t* p = data + at + 6;
            const uint64_t width = Be32(p), height = Be32(p + 4);
            const uint64_t tileWidth = Be32(p + 16), tileHeight = Be32(p + 20);
            const uint64_t tileLeft = Be32(p + 24), tileTop = Be32(p + 28);
            if (tileWidth == 0 || tileHeight == 0 || tileLeft >= width || tileTop >= height)
                ThrowDamagedImage(QStringLiteral("JPEG 2000 image and tile size"));
            // Both divisions round up, since a partly covered tile counts too. Width and height
            // are the far edges of the image, measured from the same origin as the first tile's
            // corner. With 1000 by 600, tiles of 256 by 256 and the corner at 0, this gives 4 * 3
            // = 12 tiles. The 64-bit operands keep the sums and the product from overflowing.
            tiles =
                ((width - tileLeft + tileWidth - 1) / tileWidth) * ((height - tileTop + tileHeight - 1) / tileHeight);
        }
        at += 2 + length;
    }
    // Tile indexes have 16 bits.
    if (tiles == 0 || tiles > 65535)
        ThrowDamagedImage(QStringLiteral("JPEG 2000 with %1 tiles").arg(tiles));
    // A tile may be split over several tile-parts, so the flags make sure that `found` counts
    // different tiles and not parts.
    std::vector<bool> present(tiles, false);
    uint64_t found = 0;
    // Stops at the first bytes that do not start another tile-part, such as the end marker.
    // Whether that was too early is decided by the count after the loop.
    while (end - at >= 2 && data[at] == 0xff && data[at + 1] == kSot) {
        if (end - at < 12)
            ThrowDamagedImage(QStringLiteral("JPEG 2000 data ends early"));
        const uint16_t tile = Be16(data + at + 4);
        const uint32_t length = Be32(data + at + 6);
        if (tile >= tiles)
            ThrowDamagedImage(QStringLiteral("JPEG 2000 tile %1 of %2").arg(tile).arg(tiles));
        if (!present[tile]) {
            present[tile] = true;
            ++found;
        }
        // A length of 0 is the last tile-part's, which runs to the end.
        if (length == 0)
            break;
        // The length runs from the first byte of the tile-part's marker, so adding it lands on the
        // next one. Its smallest value is the 12 bytes of this segment and the 2 of the marker
        // that opens the data, which also keeps the loop moving.
        if (length < 14 || length > end - at)
            ThrowDamagedImage(QStringLiteral("JPEG 2000 data ends early"));
        at += length;
    }
    if (found < tiles)
        ThrowDamagedImage(QStringLiteral("JPEG 2000 data holds %1 of its %2 tiles").arg(found).arg(tiles));
}
} // namespace

// Goes down from the header box to the resolution box and then to one of its two fields. Each
// missing level returns early with the zeros set at the start.
void ReadJpeg2kResolution(const uint8_t* data, size_t size, int32_t& x, int32_t& y)
{
    x = y = 0;
    const auto header = FindBox(data, 0, size, "jp2h");
    if (!header)
        return;
    const auto resolution = FindBox(data, header->Content, header->End, "res ");
    if (!resolution)
        return;
    auto field = FindBox(data, resolution->Content, resolution->End, "resc");
    if (!field)
        field = FindBox(data, resolution->Content, resolution->End, "resd");
    // The field is four 16-bit numbers followed by two exponent bytes, 10 bytes in all.
    if (!field || field->End - field->Content < 10)
        return;
    const uint8_t* p = data + field->Content;
    // The vertical density comes first in the field: bytes 0 to 3 and exponent 8 are vertical,
    // bytes 4 to 7 and exponent 9 horizontal.
    y = DotsPerInchOfMetre(Density(p, 0, 2, 8));
    x = DotsPerInchOfMetre(Density(p, 4, 6, 9));
    // A resolution known in one direction only is dropped, so callers see both values or neither.
    if (x == 0 || y == 0)
        x = y = 0;
}

QByteArray AddJpeg2kResolution(const QByteArray& file, int32_t x, int32_t y)
{
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    const auto header = FindBox(data, 0, size_t(file.size()), "jp2h");
    // The new length is written over the first four bytes of the header box. That works only for
    // the short 8-byte form, because a 64-bit length is stored elsewhere, so such a file is
    // returned unchanged.
    if (x <= 0 || y <= 0 || !header || header->Content != header->Start + 8)
        return file;

    int xNumerator = 0, xExponent = 0, yNumerator = 0, yExponent = 0;
    // An inch is 0.0254 metres: 300 dots per inch are 11811.02 per metre, stored as 11811 with
    // exponent 0.
    Encode(x / 0.0254, xNumerator, xExponent);
    Encode(y / 0.0254, yNumerator, yExponent);
    QByteArray box;
    // The outer box takes 26 bytes: its own header, the header of the inner box and the 10 bytes
    // of the field. The inner box takes 18.
    PutBe32(box, 8 + 8 + 10);
    box.append("res ", 4);
    PutBe32(box, 8 + 10);
    box.append("resc", 4);
    PutBe16(box, yNumerator);
    PutBe16(box, 1);
    PutBe16(box, xNumerator);
    PutBe16(box, 1);
    box.append(char(yExponent));
    box.append(char(xExponent));

    QByteArray result = file;
    // The box becomes the last child of the header box. Inserting behind header->Start leaves that
    // offset valid for the replacement below.
    result.insert(qsizetype(header->End), box);
    QByteArray length;
    // The enclosing length has to grow by the inserted bytes, or readers would look for the next
    // box in the middle of the new one. A header box of 45 bytes becomes one of 71.
    PutBe32(length, uint32_t(header->End - header->Start + size_t(box.size())));
    result.replace(qsizetype(header->Start), 4, length);
    return result;
}

QByteArray EncodeJpeg2k(Pix* pix, int32_t quality)
{
    // The coder needs every resolution level to keep at least one pixel of the shorter side.
    const l_int32 shorter = std::min(pixGetWidth(pix), pixGetHeight(pix));
    l_int32 levels = 1;
    // A shorter side of 5 pixels gives 3 levels, as 5 >> 2 is 1 and 5 >> 3 is 0. From 16 pixels on
    // the limit of 5 applies.
    while (levels < 5 && (shorter >> levels) >= 1)
        ++levels;
    CLibraryMessages messages;
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemJp2k(&data, &size, pix, Jpeg2kSignalToNoise(quality), levels, 0, 0) != 0 || !data)
        GenerateCheck(QStringLiteral("ERR_IMAGE_OPERATION_FAILED"), QStringLiteral("JPEG 2000"), messages.Text());
    // The byte array makes its own copy, so the library's buffer can be freed right after it.
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    lept_free(data);
    return AddJpeg2kResolution(file, pixGetXRes(pix), pixGetYRes(pix));
}
CPageHeader ReadJpeg2kHeader(const uint8_t* data, size_t size)
{
    CLibraryMessages messages;
    CPageHeader header;
    l_int32 bitsPerSample = 0;
    l_int32 samples = 0;
    l_int32 codec = 0;
    if (readHeaderMemJp2k(data, size, &header.Info.Width, &header.Info.Height, &bitsPerSample, &samples, &codec) != 0)
        ThrowDamagedImage(messages.Text());
    ReadJpeg2kResolution(data, size, header.Info.XResolution, header.Info.YResolution);
    // The decoder holds each sample as a 32-bit number besides the picture it makes.
    header.Bits = 32 * samples + (samples == 1 ? 8 : 32);
    // One sample comes to 40 bits per pixel and three to 128. The size is checked before
    // CheckCodeStream allocates its tile flags.
    CheckImageSize(header.Info.Width, header.Info.Height, header.Bits);
    CheckCodeStream(data, size);
    return header;
}

CPixPtr DecodeJpeg2k(const uint8_t* data, size_t size)
{
    // Reduction 1 and no clipping box: the whole picture at full size.
    return ReadWithLeptonica([&] { return pixReadMemJp2k(data, size, 1, nullptr, 0, 0); });
}
} // namespace Image
