#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/UnicodeString.h"
#include "Workspace/PageImages/PageAnalysis.h"

#include <cstdint>

// Separation of documents by separator pages that carry a barcode.

// Looks for a barcode of the types (0: the default types of the barcode search) on the page's image
// (OpenPageImageForAnalysis). On entry `text` is the value pattern (MatchWildcard; empty: any barcode);
// on return it is the text of the first barcode in the search's order that matches, in the barcode's own
// letter case, or empty when there is none. A page without an image has no barcode.
// A search that fails counts as finding nothing and is written to the log; when only the decoding libraries
// failed, what the own decoders found counts (CLibraryReadingFailure), and that is logged too. The analysis
// classes that cannot be made, and an image file that cannot be read, raise their exceptions. An image of the
// page at hand is searched instead of reading its file again.
bool FindPageBarcode(int32_t rawId, int32_t pageIndex, int32_t pageImageId, uint32_t barcodeTypes, CUnicodeString& text,
                     const CPageImageAtHand& atHand = {});

// Whether the text matches the pattern, without regard to letter case: "?" stands for exactly one
// character, "*" for any run of characters. Where the pattern ends in a literal text, the occurrences of
// that last literal that overlap one found before it are not tried, so "*aa" does not match "aaa" (batch
// types have relied on that reading); every other literal may stand wherever it occurs.
bool MatchWildcard(const CUnicodeString& text, const CUnicodeString& pattern);
