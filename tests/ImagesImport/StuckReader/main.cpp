// A barcode reader that reads pages as the workstation's does but never finishes a page whose first pixel is
// black, as a decoder that loops on a page.
#include "Platform/Barcode/IsolatedWorker.h"
#include "Platform/Barcode/LibraryReading.h"

#include <unistd.h>

int main(int argc, char* argv[])
{
    return VexaBarcodes::ServeIsolatedCalls(argc, argv, [](std::string_view request, std::span<const uint8_t> gray) {
        while (!gray.empty() && gray[0] == 0)
            ::pause();
        return VexaBarcodes::ReadRequestedPage(request, gray);
    });
}
