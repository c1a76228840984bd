#pragma once

#include "Platform/Image/Image.h"

class QDataStream;

// An image object in an archive: a tag, a version, the resolution and the pixels as PNG.
namespace Image
{
CPtr<IImage> ReadArchivedImage(QDataStream& archive);
void WriteArchivedImage(QDataStream& archive, const IImage& image);
} // namespace Image
