/*
 * Stands in for three libjpeg and libtiff calls: the wrappers add to one shared atomic counter as
 * a decode begins, then forward their arguments unchanged to the definition that Next finds.
 */
#include "Support/DecodeCount.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <stdio.h>

#include <jpeglib.h>
#include <tiffio.h>

namespace
{
std::atomic<int64_t> g_decodes{0};

// The library's own definition of the call, found behind this program's.
void* Next(const char* name)
{
    // RTLD_NEXT skips this program's own definition; a lookup that found the wrapper again would
    // make it call itself without end.
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "no library definition of %s\n", name);
        std::abort();
    }
    return found;
}
} // namespace

namespace DecodeCount
{
int64_t Get()
{
    return g_decodes.load();
}

void Reset()
{
    g_decodes = 0;
}
} // namespace DecodeCount

extern "C" {
boolean jpeg_start_decompress(j_decompress_ptr info)
{
    static auto* const next = reinterpret_cast<decltype(&jpeg_start_decompress)>(Next("jpeg_start_decompress"));
    ++g_decodes;
    return next(info);
}

tmsize_t TIFFReadEncodedStrip(TIFF* tiff, uint32_t strip, void* buffer, tmsize_t size)
{
    static auto* const next = reinterpret_cast<decltype(&TIFFReadEncodedStrip)>(Next("TIFFReadEncodedStrip"));
    // A page of 12 strips read in order counts once, at strip 0.
    if (strip == 0)
        ++g_decodes;
    return next(tiff, strip, buffer, size);
}

int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t width, uint32_t height)
{
    static auto* const next = reinterpret_cast<decltype(&TIFFRGBAImageGet)>(Next("TIFFRGBAImageGet"));
    ++g_decodes;
    return next(image, raster, width, height);
}
}
