#pragma once

#include <QList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The structure of a TIFF file held in memory, read without libtiff: its directories and their entries,
// classic or BigTIFF, in either byte order. Every offset is checked against the file's size, so that a
// damaged or cut file gives no value rather than one read from outside it.
namespace Image
{
class CTiffStructure
{
public:
    // An entry of a directory: the type and number of its values and where they lie in the file.
    struct CEntry
    {
        uint16_t Type = 0;
        uint64_t Count = 0;
        uint64_t Offset = 0;
    };

    // A file without a TIFF header raises a damaged-image error. The bytes must outlive the structure.
    CTiffStructure(const uint8_t* data, size_t size);

    // Where the directories of the pages lie, in the order of the file, found by following their links once;
    // a file without a readable directory raises a damaged-image error.
    QList<uint64_t> Directories() const;
    // The entry of the tag in the directory at the offset (the first of its name); none when the directory
    // has none or its values lie outside the file.
    std::optional<CEntry> Find(uint64_t directory, uint16_t tag) const;
    // The values of an entry of unsigned integers (BYTE, SHORT, LONG, LONG8); none for other types.
    std::optional<std::vector<uint64_t>> Numbers(const CEntry& entry) const;
    // The first of them; none as well for an entry without values.
    std::optional<uint64_t> Number(const CEntry& entry) const;
    // The first value of a RATIONAL entry or of unsigned integers as libtiff gives it to a float (a zero
    // denominator gives 0); none for other types.
    std::optional<float> Real(const CEntry& entry) const;

private:
    uint16_t U16(uint64_t at) const;
    uint32_t U32(uint64_t at) const;
    uint64_t U64(uint64_t at) const;
    // The number of entries of the directory at the offset, none when they do not all lie in the file.
    std::optional<uint64_t> EntryCount(uint64_t directory) const;
    uint64_t ValueAt(uint16_t type, uint64_t at) const;

    const uint8_t* m_data;
    size_t m_size;
    bool m_little = true;
    bool m_big = false;
};

// The values of the resolution unit tag.
constexpr uint16_t kUnitInch = 2;
constexpr uint16_t kUnitCentimeter = 3;

// A resolution tag's value in dots per inch, by the unit tag's value; 0 for none that makes sense.
int32_t DotsPerInch(float value, uint16_t unit);
} // namespace Image
