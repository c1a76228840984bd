/*
 * Finds the pages of a classic or BigTIFF file held in memory and reads the values of their tags,
 * without decoding samples. The constructor settles byte order and variant, on which every later
 * read depends. Directories follows the chain of links, and Find looks up a tag in one directory;
 * both rely on EntryCount to prove that the directory lies inside the data. An entry from Find has
 * its bytes checked against the file's size, so Numbers, Number and Real read it without checking
 * bounds again.
 */
#include "Platform/Image/TiffStructure.h"

#include "Platform/Image/ByteOrder.h"
#include "Platform/Image/ImageErrors.h"

#include <QSet>

#include <cmath>

namespace Image
{
namespace
{
// The types of values this reader takes, and their sizes.
constexpr uint16_t kByte = 1;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kLong8 = 16;

// Zero marks a type that this reader does not take; Find then gives no entry.
uint64_t TypeSize(uint16_t type)
{
    switch (type) {
    case kByte:
        return 1;
    case kShort:
        return 2;
    case kLong:
        return 4;
    case kRational:
    case kLong8:
        return 8;
    default:
        return 0;
    }
}
} // namespace

CTiffStructure::CTiffStructure(const uint8_t* data, size_t size) : m_data(data), m_size(size)
{
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        ThrowDamagedImage(QStringLiteral("TIFF header"));
    m_little = data[0] == 'I';
    // U16 depends on m_little, so the byte order must be set first. Any version other than 43 is
    // read as classic.
    m_big = U16(2) == 43;
    if (m_big && (size < 16 || U16(4) != 8))
        ThrowDamagedImage(QStringLiteral("BigTIFF header"));
}

// Checks no bounds, like U32 and U64: the caller must have shown that the bytes exist.
uint16_t CTiffStructure::U16(uint64_t at) const
{
    return m_little ? Le16(m_data + at) : Be16(m_data + at);
}

uint32_t CTiffStructure::U32(uint64_t at) const
{
    return m_little ? Le32(m_data + at) : Be32(m_data + at);
}

uint64_t CTiffStructure::U64(uint64_t at) const
{
    return m_little ? Le64(m_data + at) : Be64(m_data + at);
}

// Classic directories: a 2-byte count, 12-byte entries and a 4-byte link; BigTIFF: 8, 20 and 8 bytes.
std::optional<uint64_t> CTiffStructure::EntryCount(uint64_t directory) const
{
    const uint64_t countSize = m_big ? 8 : 2;
    const uint64_t entrySize = m_big ? 20 : 12;
    const uint64_t linkSize = m_big ? 8 : 4;
    // The constructor's minimum sizes keep this subtraction from wrapping. Offset 0 is refused
    // here, which is also how a chain ends.
    if (directory == 0 || directory > m_size - countSize)
        return std::nullopt;
    const uint64_t count = m_big ? U64(directory) : U16(directory);
    // Dividing first keeps count * entrySize from overflowing. In a classic file of 100 bytes with
    // a directory at 8, at most (100 - 10) / 12 = 7 entries fit; they end at 94, leaving room for
    // the link.
    if (count > (m_size - directory - countSize) / entrySize ||
        directory + countSize + count * entrySize > m_size - linkSize)
        return std::nullopt;
    return count;
}

QList<uint64_t> CTiffStructure::Directories() const
{
    QList<uint64_t> directories;
    QSet<uint64_t> seen;
    uint64_t next = m_big ? U64(8) : U32(4);
    // A link back to a directory already seen ends the walk, so a looped chain cannot run forever.
    // An unreadable directory ends it too, keeping the pages found before it.
    while (!seen.contains(next)) {
        const std::optional<uint64_t> count = EntryCount(next);
        if (!count)
            break;
        seen.insert(next);
        directories.append(next);
        const uint64_t link = next + (m_big ? 8 + *count * 20 : 2 + *count * 12);
        next = m_big ? U64(link) : U32(link);
    }
    if (directories.isEmpty())
        ThrowDamagedImage(QStringLiteral("TIFF without a readable directory"));
    return directories;
}

std::optional<CTiffStructure::CEntry> CTiffStructure::Find(uint64_t directory, uint16_t tag) const
{
    const std::optional<uint64_t> count = EntryCount(directory);
    if (!count)
        return std::nullopt;
    const uint64_t entrySize = m_big ? 20 : 12;
    const uint64_t first = directory + (m_big ? 8 : 2);
    for (uint64_t i = 0; i < *count; ++i) {
        const uint64_t at = first + i * entrySize;
        if (U16(at) != tag)
            continue;
        CEntry entry;
        entry.Type = U16(at + 2);
        entry.Count = m_big ? U64(at + 4) : U32(at + 4);
        const uint64_t inPlace = m_big ? 8 : 4;
        const uint64_t typeSize = TypeSize(entry.Type);
        // Values that fit the entry's last field stand in it; longer ones lie where it points.
        if (typeSize == 0 || entry.Count > m_size / typeSize)
            return std::nullopt;
        const uint64_t bytes = entry.Count * typeSize;
        // In a classic file two shorts take 4 bytes and stand in the entry at byte 8; three take
        // 6, so that field holds their offset instead.
        entry.Offset = bytes <= inPlace ? at + (m_big ? 12 : 8) : (m_big ? U64(at + 12) : U32(at + 8));
        if (entry.Offset > m_size || bytes > m_size - entry.Offset)
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

uint64_t CTiffStructure::ValueAt(uint16_t type, uint64_t at) const
{
    switch (type) {
    case kByte:
        return m_data[at];
    case kShort:
        return U16(at);
    case kLong:
        return U32(at);
    default:
        return U64(at);
    }
}

std::optional<std::vector<uint64_t>> CTiffStructure::Numbers(const CEntry& entry) const
{
    if (entry.Type != kByte && entry.Type != kShort && entry.Type != kLong && entry.Type != kLong8)
        return std::nullopt;
    const uint64_t typeSize = TypeSize(entry.Type);
    std::vector<uint64_t> values(size_t(entry.Count));
    for (uint64_t i = 0; i < entry.Count; ++i)
        values[size_t(i)] = ValueAt(entry.Type, entry.Offset + i * typeSize);
    return values;
}

// Gives the first value only, however many the entry holds.
std::optional<uint64_t> CTiffStructure::Number(const CEntry& entry) const
{
    if (entry.Type != kByte && entry.Type != kShort && entry.Type != kLong && entry.Type != kLong8)
        return std::nullopt;
    if (entry.Count == 0)
        return std::nullopt;
    return ValueAt(entry.Type, entry.Offset);
}

std::optional<float> CTiffStructure::Real(const CEntry& entry) const
{
    if (entry.Type != kRational) {
        const std::optional<uint64_t> number = Number(entry);
        return number ? std::optional<float>(float(*number)) : std::nullopt;
    }
    if (entry.Count == 0)
        return std::nullopt;
    const uint32_t numerator = U32(entry.Offset);
    const uint32_t denominator = U32(entry.Offset + 4);
    // The division is done in double because a float cannot hold every 32-bit integer exactly. A
    // zero denominator gives 0, which DotsPerInch turns into 0 as well.
    return denominator == 0 ? 0.0f : float(double(numerator) / double(denominator));
}

// Zero stands for no usable resolution. For example, 118.11 per centimetre times 2.54 is about
// 299.999, rounded to 300.
int32_t DotsPerInch(float value, uint16_t unit)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    if (unit == kUnitCentimeter)
        value *= 2.54f;
    else if (unit != kUnitInch)
        return 0;
    // The range is tested before rounding, so 0.9 gives 0 and not 1, and the result fits an
    // int32_t.
    return value >= 1 && value < 1e6f ? int32_t(std::lround(value)) : 0;
}
} // namespace Image
