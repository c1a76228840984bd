/*
 * Translates between the barcode library's numeric codes and the names scripts use for barcode
 * types and orientations. Two constant tables hold the pairs, and both directions search the same
 * table, so a new entry works for reading and writing at once. A code or name that is not in its
 * table raises the error key the caller passed, not a default.
 */
#include "Workspace/Scripts/BarcodeNames.h"

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Objects/Exceptions.h"

#include <span>

using namespace Qt::StringLiterals;
using namespace VexaBarcodes;

namespace
{
// One row of a table; the name points to a string literal, so rows can be constexpr and own
// nothing.
struct CBarcodeName
{
    uint32_t code;
    const char16_t* name;
};

constexpr CBarcodeName kTypeNames[] = {
    {BT_Unknown, u"Unknown"},
    {BT_Code39, u"Code39"},
    {BT_CheckCode39, u"CheckCode39"},
    {BT_Interleaved25, u"Interleaved25"},
    {BT_CheckInterleaved25, u"CheckInterleaved25"},
    {BT_EAN13, u"EAN13"},
    {BT_Code128, u"Code128"},
    {BT_EAN8, u"EAN8"},
    {BT_PDF417, u"PDF417"},
    {BT_Codabar, u"Codabar"},
    {BT_CheckCodabar, u"CheckCodabar"},
    {BT_UPCA, u"UPCA"},
    {BT_UPCE, u"UPCE"},
    {BT_Industrial25, u"Industrial25"},
    {BT_IATA25, u"IATA25"},
    {BT_Matrix25, u"Matrix25"},
    {BT_Code93, u"Code93"},
    {BT_Postnet, u"Postnet"},
    {BT_UCC128, u"UCC128"},
    {BT_Patch, u"Patch"},
    {BT_Code39WithoutAsterisk, u"Code39WithoutAsterisk"},
    {BT_QRCode, u"QRCode"},
    {BT_Aztec, u"Aztec"},
    {BT_DataMatrix, u"DataMatrix"},
};

constexpr CBarcodeName kOrientationNames[] = {
    {BO_LeftToRight, u"LeftToRight"},
    {BO_DownToTop, u"DownToTop"},
    {BO_RightToLeft, u"RightToLeft"},
    {BO_TopToDown, u"TopToDown"},
};

// Finds the row whose code is equal to the one given. GenerateCheck does not return, so no value
// is needed after the loop.
CUnicodeString NameOf(std::span<const CBarcodeName> names, uint32_t code, const CUnicodeString& error)
{
    for (const CBarcodeName& entry : names) {
        if (entry.code == code)
            return QString::fromUtf16(entry.name);
    }
    GenerateCheck(error);
}

// Case is ignored on the way in but not kept: "qrcode" gives BT_QRCode, and NameOf turns that back
// into "QRCode".
uint32_t CodeOf(std::span<const CBarcodeName> names, const CUnicodeString& name, const CUnicodeString& error)
{
    for (const CBarcodeName& entry : names) {
        if (name.compare(QString::fromUtf16(entry.name), Qt::CaseInsensitive) == 0)
            return entry.code;
    }
    GenerateCheck(error);
}
} // namespace

CUnicodeString GetBarcodeTypeName(uint32_t code)
{
    // Types and orientations have separate tables, so a code is looked up among its own kind and
    // reported with its own error.
    return NameOf(kTypeNames, code, u"ERR_PY_SCRIPT_BAD_BARCODE_TYPE"_s);
}

CUnicodeString GetBarcodeOrientationName(uint32_t code)
{
    return NameOf(kOrientationNames, code, u"ERR_PY_SCRIPT_BAD_BARCODE_ORIENTATION"_s);
}

uint32_t GetBarcodeTypeCode(const CUnicodeString& name)
{
    return CodeOf(kTypeNames, name, u"ERR_PY_SCRIPT_BAD_BARCODE_TYPE"_s);
}

uint32_t GetBarcodeOrientationCode(const CUnicodeString& name)
{
    return CodeOf(kOrientationNames, name, u"ERR_PY_SCRIPT_BAD_BARCODE_ORIENTATION"_s);
}
