// The barcode reader "pellary-barcode": the programs that search barcodes start it beside themselves and
// hand it their pages, so that zbar and zxing-cpp run apart from them (LibraryReading.h).
#include "Platform/Barcode/IsolatedWorker.h"
#include "Platform/Barcode/LibraryReading.h"

int main(int argc, char* argv[])
{
    return VexaBarcodes::ServeIsolatedCalls(argc, argv, VexaBarcodes::ReadRequestedPage);
}
