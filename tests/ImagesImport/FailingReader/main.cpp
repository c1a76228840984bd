// A barcode reader that reads pages as the workstation's does but fails on a page marked by a black pixel,
// as a decoder might: it never finishes a page whose first pixel is black, as a decoder that loops, and
// aborts on a page whose last pixel is black.
#include "Platform/Barcode/IsolatedWorker.h"
#include "Platform/Barcode/LibraryReading.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[])
{
    return VexaBarcodes::ServeIsolatedCalls(argc, argv, [](std::string_view request, std::span<const uint8_t> gray) {
        while (!gray.empty() && gray.front() == 0)
            ::pause();
        if (!gray.empty() && gray.back() == 0)
            std::abort();
        return VexaBarcodes::ReadRequestedPage(request, gray);
    });
}
