#pragma once

#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Image/Rect.h"

#include <cstdint>
#include <vector>

struct Pix;

namespace VexaBarcodes
{
// The barcode search on Leptonica pixels (any depth): finds the barcodes of the type set that read in one
// of the orientations, inside `area` (the null rectangle: the whole image; other parts of the image are
// ignored). The two-dimensional types count only with `twoDimensional`. Results are in image coordinates
// and in reading order of the page (top edge, then left edge); a value of one type counts once, its
// rectangle covering every place where it stands. A failure of Leptonica raises "ERR_BARCODE_SEARCH_FAILED"
// (or a memory exception): an empty result is never a failed search. So does a failure of the decoding
// libraries on the page (one they report, or their worker's end, hang or wrong answer, LibraryReading.h);
// when the own decoders searched the page too, it raises as CLibraryReadingFailure with their results, so
// that the libraries' failure costs a caller that takes them only the libraries' types.
//
// Own decoders read Code 39 (all three kinds), Codabar, the two-of-five family, Postnet and patch codes on
// scan lines across the page in both axes and both directions, a line every 1/75 inch (300 dpi when the
// image's resolution is not trusted, PageResolution.h), gray pages taken black below the middle gray
// level; Postnet again on bands of the page sheared by small angles where rows of its bars did not read.
// zbar reads EAN, UPC, Code 128, UCC-128 and Code 93 on the gray page, a line every 1/37 inch; zxing-cpp
// reads PDF417 where the scan lines found its start pattern, Aztec and DataMatrix around compact blobs,
// QR codes on the whole page.
std::vector<CFoundBarcode> FindBarcodes(Pix* pix, const Image::CRect& area, uint32_t types, uint32_t orientations,
                                        bool twoDimensional);

// The types that the own decoders read.
inline constexpr uint32_t LineDecoderTypes = BT_Code39 | BT_CheckCode39 | BT_Code39WithoutAsterisk | BT_Codabar |
                                             BT_CheckCodabar | BT_Interleaved25 | BT_CheckInterleaved25 |
                                             BT_Industrial25 | BT_IATA25 | BT_Matrix25 | BT_Postnet | BT_Patch;
} // namespace VexaBarcodes
