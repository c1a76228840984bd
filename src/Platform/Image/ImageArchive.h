#pragma once

#include "Platform/Image/Image.h"

class CArchive;

// An image object in an archive of the object library: a tag, a version, the resolution and the pixels
// as PNG.
namespace Image
{
CPtr<IImage> ReadArchivedImage(CArchive& archive);
void WriteArchivedImage(CArchive& archive, const IImage& image);
} // namespace Image
