#include "ImagesImport/PaperSizes.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{
struct CPaperSize
{
    int32_t Code;
    const char* Key;
    const char16_t* Message;
    // 0 by 0 for the codes without a size.
    int32_t Width;
    int32_t Height;
};

// The search order of FindPaperSizeCode.
constexpr CPaperSize kPaperSizes[] = {
    {PaperSizeCode::None, "None", u"MSG_PY_SCAN_DIALOG_MAXSIZE", 0, 0},
    {12, "A0", u"MSG_PY_A0_SIZE", 33110, 46811},
    {13, "A1", u"MSG_PY_A1_SIZE", 23386, 33110},
    {14, "A2", u"MSG_PY_A2_SIZE", 16535, 23386},
    {15, "A3", u"MSG_PY_A3_SIZE", 11693, 16535},
    {16, "A4", u"MSG_PY_A4_SIZE", 8268, 11693},
    {17, "A5", u"MSG_PY_A5_SIZE", 5827, 8268},
    {2, "Tabloid", u"MSG_PY_TABLOID_SIZE", 11000, 17000},
    {4, "Legal", u"MSG_PY_LEGAL_SIZE", 8500, 14000},
    {6, "Letter", u"MSG_PY_LETTER_SIZE", 8500, 11000},
    {34, "QUARTO", u"MSG_PY_QUARTO_SIZE", 8465, 10118},
    {8, "Executive", u"MSG_PY_EXECUTIVE_SIZE", 7250, 10500},
    {9, "Statement", u"MSG_PY_STATEMENT_SIZE", 5500, 8500},
    {18, "B1_ISO", u"MSG_PY_B1_ISO_SIZE", 27835, 39370},
    {19, "B2_ISO", u"MSG_PY_B2_ISO_SIZE", 19685, 27835},
    {20, "B3_ISO", u"MSG_PY_B3_ISO_SIZE", 13898, 19685},
    {21, "B4_ISO", u"MSG_PY_B4_ISO_SIZE", 9843, 13898},
    {22, "B5_ISO", u"MSG_PY_B5_ISO_SIZE", 6929, 9843},
    {23, "B6_ISO", u"MSG_PY_B6_ISO_SIZE", 4921, 6929},
    {27, "C3", u"MSG_PY_C3_SIZE", 12756, 18031},
    {28, "C4", u"MSG_PY_C4_SIZE", 9016, 12756},
    {29, "C5", u"MSG_PY_C5_SIZE", 6378, 9016},
    {30, "C6", u"MSG_PY_C6_SIZE", 4488, 6378},
    {24, "B4", u"MSG_PY_B4_JIS_SIZE", 10118, 14331},
    {25, "B5", u"MSG_PY_B5_JIS_SIZE", 7165, 10118},
    {26, "B6", u"MSG_PY_B6_JIS_SIZE", 5039, 7165},
    {3, "Fanfold", u"MSG_PY_FANFOLD_SIZE", 11000, 14880},
    {5, "Folio", u"MSG_PY_FOLIO_SIZE", 8500, 13000},
    {7, "Slide", u"MSG_PY_SLIDE_SIZE", 7330, 11000},
    {10, "GermanLegalFanfold", u"MSG_PY_GERMAN_LEGAL_FANFOLD_SIZE", 8500, 13000},
    {11, "GermanFanfold", u"MSG_PY_GERMAN_FANFOLD_SIZE", 8500, 12000},
    {31, "RA2", u"MSG_PY_RA2_SIZE", 16929, 24016},
    {32, "RA3", u"MSG_PY_RA3_SIZE", 12008, 16929},
    {33, "RA4", u"MSG_PY_RA4_SIZE", 8465, 12008},
    {35, "DL", u"MSG_PY_DL_SIZE", 4331, 8662},
    {36, "Envelope14", u"MSG_PY_ENVELOPE_14_SIZE", 5000, 11500},
    {37, "Envelope12", u"MSG_PY_ENVELOPE_12_SIZE", 4750, 11000},
    {38, "Envelope11", u"MSG_PY_ENVELOPE_11_SIZE", 4500, 10380},
    {39, "Envelope10", u"MSG_PY_ENVELOPE_10_SIZE", 4130, 9500},
    {40, "Envelope9", u"MSG_PY_ENVELOPE_9_SIZE", 3880, 8880},
    {41, "EnvelopeCheck", u"MSG_PY_ENVELOPE_CHECK_SIZE", 3880, 8580},
    {42, "EnvelopeMonarch", u"MSG_PY_ENVELOPE_MONARCH_SIZE", 3880, 7500},
    {PaperSizeCode::Custom, "Custom", u"MSG_PY_SCAN_DIALOG_SELECTION", 0, 0},
};

constexpr int64_t kTolerance = 4;

bool HasSize(const CPaperSize& size)
{
    return size.Code != PaperSizeCode::None && size.Code != PaperSizeCode::Custom;
}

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
    return std::array<CEnumItem, sizeof...(I) + 1>{CEnumItem{kPaperSizes[I].Code, kPaperSizes[I].Key}...,
                                                   CEnumItem{0, nullptr}};
}

constexpr auto kPaperSizeNames = MakeNames(std::make_index_sequence<std::size(kPaperSizes)>());
} // namespace

const CEnumItem* const PaperSizeNames = kPaperSizeNames.data();

CUnicodeString GetPaperSizeName(int32_t code)
{
    const CPaperSize* size = FindPaperSize(code);
    PY_ASSERT(size);
    return Messages::Text(QString::fromUtf16(size->Message));
}

QSize GetPaperSize(int32_t code)
{
    const CPaperSize* size = FindPaperSize(code);
    PY_ASSERT(size && HasSize(*size));
    return {size->Width, size->Height};
}

int32_t FindPaperSizeCode(int32_t width, int32_t height)
{
    for (const CPaperSize& size : kPaperSizes) {
        if (HasSize(size) && std::abs(int64_t{width} - size.Width) <= kTolerance &&
            std::abs(int64_t{height} - size.Height) <= kTolerance)
            return size.Code;
    }
    return PaperSizeCode::Custom;
}
