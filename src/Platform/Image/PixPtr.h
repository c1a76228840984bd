#pragma once

#include <memory>

struct Pix;

namespace Image
{
// Owns a Leptonica image.
struct CPixDeleter
{
    void operator()(Pix* pix) const noexcept;
};
using CPixPtr = std::unique_ptr<Pix, CPixDeleter>;
} // namespace Image
