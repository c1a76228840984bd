/*
 * Ties the paper size codes to their keys, their display names and their dimensions. One table
 * holds code, key and message for each size, while the dimensions come from the scanner layer
 * through SizeOf. The lookups by code and by dimensions both walk that table, and the exported
 * name list is generated from it at compile time, so a new row reaches all of them without further
 * edits.
 */
#include "ImagesImport/PaperSizes.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Scanner/PaperSizes.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
// One row of the table: Key is the name exported in PaperSizeNames, Message the identifier of the
// text shown to the user.
struct CPaperSize
{
    int32_t Code;
    const char* Key;
    const char16_t* Message;
};

// The search order of FindPaperSizeCode.
constexpr CPaperSize kPaperSizes[] = {
    {PaperSizeCode::None, "None", u"MSG_PY_SCAN_DIALOG_MAXSIZE"},
    {12, "A0", u"MSG_PY_A0_SIZE"},
    {13, "A1", u"MSG_PY_A1_SIZE"},
    {14, "A2", u"MSG_PY_A2_SIZE"},
    {15, "A3", u"MSG_PY_A3_SIZE"},
    {16, "A4", u"MSG_PY_A4_SIZE"},
    {17, "A5", u"MSG_PY_A5_SIZE"},
    {2, "Tabloid", u"MSG_PY_TABLOID_SIZE"},
    {4, "Legal", u"MSG_PY_LEGAL_SIZE"},
    {6, "Letter", u"MSG_PY_LETTER_SIZE"},
    {34, "QUARTO", u"MSG_PY_QUARTO_SIZE"},
    {8, "Executive", u"MSG_PY_EXECUTIVE_SIZE"},
    {9, "Statement", u"MSG_PY_STATEMENT_SIZE"},
    {18, "B1_ISO", u"MSG_PY_B1_ISO_SIZE"},
    {19, "B2_ISO", u"MSG_PY_B2_ISO_SIZE"},
    {20, "B3_ISO", u"MSG_PY_B3_ISO_SIZE"},
    {21, "B4_ISO", u"MSG_PY_B4_ISO_SIZE"},
    {22, "B5_ISO", u"MSG_PY_B5_ISO_SIZE"},
    {23, "B6_ISO", u"MSG_PY_B6_ISO_SIZE"},
    {27, "C3", u"MSG_PY_C3_SIZE"},
    {28, "C4", u"MSG_PY_C4_SIZE"},
    {29, "C5", u"MSG_PY_C5_SIZE"},
    {30, "C6", u"MSG_PY_C6_SIZE"},
    {24, "B4", u"MSG_PY_B4_JIS_SIZE"},
    {25, "B5", u"MSG_PY_B5_JIS_SIZE"},
    {26, "B6", u"MSG_PY_B6_JIS_SIZE"},
    {3, "Fanfold", u"MSG_PY_FANFOLD_SIZE"},
    {5, "Folio", u"MSG_PY_FOLIO_SIZE"},
    {7, "Slide", u"MSG_PY_SLIDE_SIZE"},
    {10, "GermanLegalFanfold", u"MSG_PY_GERMAN_LEGAL_FANFOLD_SIZE"},
    {11, "GermanFanfold", u"MSG_PY_GERMAN_FANFOLD_SIZE"},
    {31, "RA2", u"MSG_PY_RA2_SIZE"},
    {32, "RA3", u"MSG_PY_RA3_SIZE"},
    {33, "RA4", u"MSG_PY_RA4_SIZE"},
    {35, "DL", u"MSG_PY_DL_SIZE"},
    {36, "Envelope14", u"MSG_PY_ENVELOPE_14_SIZE"},
    {37, "Envelope12", u"MSG_PY_ENVELOPE_12_SIZE"},
    {38, "Envelope11", u"MSG_PY_ENVELOPE_11_SIZE"},
    {39, "Envelope10", u"MSG_PY_ENVELOPE_10_SIZE"},
    {40, "Envelope9", u"MSG_PY_ENVELOPE_9_SIZE"},
    {41, "EnvelopeCheck", u"MSG_PY_ENVELOPE_CHECK_SIZE"},
    {42, "EnvelopeMonarch", u"MSG_PY_ENVELOPE_MONARCH_SIZE"},
    {PaperSizeCode::Custom, "Custom", u"MSG_PY_SCAN_DIALOG_SELECTION"},
};

// The largest accepted difference, for width and height separately and in the units of
// GetStandardPaperSize: 4 off still matches, 5 off does not.
constexpr int64_t kTolerance = 4;

// The scanner layer knows the size of every standard code; "None" and "Custom" have none.
std::optional<QSize> SizeOf(int32_t code)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!Imbrel::GetStandardPaperSize(code, width, height))
        return std::nullopt;
    return QSize(width, height);
}

// The result points into the constant table, so it stays valid for the whole run; it is null for a
// code without a row.
const CPaperSize* FindPaperSize(int32_t code)
{
    for (const CPaperSize& size : kPaperSizes) {
        if (size.Code == code)
            return &size;
    }
    return nullptr;
}

template <std::size_t... I>
constexpr auto MakeNames(std::index_sequence<I...>)
{
    // The pack expands to one item per row, in table order, followed by an item with a null name
    // that marks the end, as the exported pointer carries no length.
    return std::array<CEnumItem, sizeof...(I) + 1>{CEnumItem{kPaperSizes[I].Code, kPaperSizes[I].Key}...,
                                                   CEnumItem{0, nullptr}};
}

// A named object rather than a temporary, because PaperSizeNames keeps pointing into its storage.
constexpr auto kPaperSizeNames = MakeNames(std::make_index_sequence<std::size(kPaperSizes)>());
} // namespace

const CEnumItem* const PaperSizeNames = kPaperSizeNames.data();

CUnicodeString GetPaperSizeName(int32_t code)
{
    const CPaperSize* size = FindPaperSize(code);
    // The code must have a row in the table; callers cannot pass an arbitrary number.
    PY_ASSERT(size);
    return Messages::Text(QString::fromUtf16(size->Message));
}

QSize GetPaperSize(int32_t code)
{
    // The table is asked first, so a code that the scanner layer knows but the table lacks trips
    // the assertion too, as do the codes without dimensions.
    const std::optional<QSize> size = FindPaperSize(code) ? SizeOf(code) : std::nullopt;
    PY_ASSERT(size);
    return *size;
}

int32_t FindPaperSizeCode(int32_t width, int32_t height)
{
    // The first row within tolerance wins, so the order of the rows decides between sizes that lie
    // close together. Width is compared with width only: a sheet turned on its side is not matched
    // to the upright size.
    for (const CPaperSize& entry : kPaperSizes) {
        const std::optional<QSize> size = SizeOf(entry.Code);
        // Subtracting in 64 bits keeps extreme arguments from overflowing, such as the smallest
        // int32_t minus a positive width. Rows without dimensions are skipped.
        if (size && std::abs(int64_t{width} - size->width()) <= kTolerance &&
            std::abs(int64_t{height} - size->height()) <= kTolerance)
            return entry.Code;
    }
    return PaperSizeCode::Custom;
}
