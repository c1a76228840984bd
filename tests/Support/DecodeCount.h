#pragma once

#include <cstdint>

// How many page images were decoded in this process since the last reset: JPEG pictures whose decoding
// libjpeg started, and TIFF pages whose pixels libtiff read (the first strip of each, or the whole picture at
// once), whoever asked for them. Counted by the benchmark program's own definitions of those library calls,
// which pass each call on to the library.
namespace DecodeCount
{
int64_t Get();
void Reset();
} // namespace DecodeCount
