#pragma once

#include <cstdint>

namespace VexaBarcodes
{
// The barcode types of a search; each is one bit of a type set. "Unknown" (0) stands for no type.
enum TBarcodeType : uint32_t
{
    BT_Unknown = 0x0,
    BT_Code39 = 0x1,
    BT_CheckCode39 = 0x2,
    BT_Interleaved25 = 0x4,
    BT_CheckInterleaved25 = 0x8,
    BT_EAN13 = 0x10,
    BT_Code128 = 0x20,
    BT_EAN8 = 0x40,
    BT_PDF417 = 0x80,
    BT_Codabar = 0x100,
    BT_CheckCodabar = 0x200,
    BT_UPCA = 0x400,
    BT_UPCE = 0x800,
    BT_Industrial25 = 0x1000,
    BT_IATA25 = 0x2000,
    BT_Matrix25 = 0x4000,
    BT_Code93 = 0x8000,
    BT_Postnet = 0x10000,
    BT_UCC128 = 0x20000,
    BT_Patch = 0x40000,
    BT_Code39WithoutAsterisk = 0x80000,
    BT_Aztec = 0x100000,
    BT_DataMatrix = 0x200000,
    BT_QRCode = 0x400000,
};

// Every named type but the check-digit variants, UPC-A and Code 39 without asterisks, plus bits that name
// no type (those are ignored).
inline constexpr uint32_t DefaultBarcodeTypes = 0xDFF7F9F5;
// The two-dimensional types are read only while the process-wide switch is on (GlobalFormAnalyzerParams.h).
inline constexpr uint32_t TwoDimensionalBarcodeTypes = BT_Aztec | BT_DataMatrix | BT_QRCode;

// The direction in which a barcode reads on the page.
enum TBarcodeOrientation : uint32_t
{
    BO_LeftToRight = 1,
    BO_DownToTop = 2,
    BO_RightToLeft = 4,
    BO_TopToDown = 8,
};
inline constexpr uint32_t AllBarcodeOrientations = 15;
} // namespace VexaBarcodes
