#pragma once

#include "Platform/Image/ImageFileFormat.h"

namespace Image
{
// The page writer of a format that can be written; creates (or empties) the file at once.
CPtr<IPageWriter> CreatePageWriter(TFileFormat format, const CUnicodeString& name, const CUnicodeString& path);
// Save parameters of a format that can be written: ITiffImageSaveParams for TIFF.
CPtr<IImageSaveParams> CreateSaveParams(TFileFormat format);
} // namespace Image
