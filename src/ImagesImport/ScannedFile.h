#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/UnicodeString.h"

// A page file that a scanner handed over, and its page as the scanner told it (empty when not told: the file
// is then read to learn it).
struct CScannedFile
{
    CUnicodeString Path;
    Image::CImageInfo Page;
};
