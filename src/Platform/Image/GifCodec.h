#pragma once

#include "Platform/Image/FormatHeaders.h"
#include "Platform/Image/PixPtr.h"

#include <cstddef>
#include <cstdint>

// GIF files: the first picture, with its transparent colour shown white as on paper.
namespace Image
{
CPageHeader ReadGifHeader(const uint8_t* data, size_t size);
CPixPtr DecodeGif(const uint8_t* data, size_t size);
} // namespace Image
