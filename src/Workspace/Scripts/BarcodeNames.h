#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

// The names that scripts give barcode types and orientations, and the codes of the barcode search.

// The name of a type code (one bit, or 0 for "Unknown"); a code without a name gives
// ERR_PY_SCRIPT_BAD_BARCODE_TYPE.
CUnicodeString GetBarcodeTypeName(uint32_t code);
// The name of an orientation code; one without a name gives ERR_PY_SCRIPT_BAD_BARCODE_ORIENTATION.
CUnicodeString GetBarcodeOrientationName(uint32_t code);
// The code of a name, without regard to letter case; an unknown name gives the same errors.
uint32_t GetBarcodeTypeCode(const CUnicodeString& name);
uint32_t GetBarcodeOrientationCode(const CUnicodeString& name);
