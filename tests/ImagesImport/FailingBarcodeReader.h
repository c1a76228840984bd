#pragma once

#include "Platform/Barcode/LibraryReading.h"
#include "Support/PageDrawing.h"

#include <leptonica/allheaders.h>

#include <chrono>

// The barcode reader that fails on marked pages (FailingReader/main.cpp), for the separation tests.
namespace FailingBarcodeReader
{
// While it lives, the barcode search reads with the failing reader and waits 2 seconds for a page.
class CInUse
{
public:
    CInUse() { VexaBarcodes::SetLibraryReader(PELLARY_FAILING_BARCODE_READER, std::chrono::seconds(2)); }
    ~CInUse() { VexaBarcodes::SetLibraryReader(PELLARY_BARCODE_READER, VexaBarcodes::LibraryReadingDeadline); }
    CInUse(const CInUse&) = delete;
    CInUse& operator=(const CInUse&) = delete;
};

// The reader never finishes the page.
inline void MarkToHang(Pix* page)
{
    PageDrawing::FillRect(page, {0, 0, 1, 1});
}

// The reader aborts on the page.
inline void MarkToAbort(Pix* page)
{
    const int32_t width = int32_t(pixGetWidth(page)), height = int32_t(pixGetHeight(page));
    PageDrawing::FillRect(page, {width - 1, height - 1, width, height});
}
} // namespace FailingBarcodeReader
