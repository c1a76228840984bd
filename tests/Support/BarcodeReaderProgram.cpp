// Test and benchmark programs are not beside the barcode reader's program: they are pointed at it before
// their first page.
#include "Platform/Barcode/LibraryReading.h"

namespace
{
const bool pointed = [] {
    VexaBarcodes::SetLibraryReader(PELLARY_BARCODE_READER, VexaBarcodes::LibraryReadingDeadline);
    return true;
}();
} // namespace
