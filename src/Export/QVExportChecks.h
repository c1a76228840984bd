#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

class CImageSavingOptions;
class CPage;

// A page whose image is estimated to take more than this is worth a warning before it goes to the
// data-capture server.
inline constexpr int64_t MaxServerPageImageSize = 25165824;

// A rough size of an image of that width, height and colour kind once saved with the options: the
// options are taken as the export takes them for such an image (a custom codec stands for its format and
// a quality, a gray image is never saved in colour, a black-and-white one always as a black-and-white
// TIFF), then the uncompressed size is divided by what the format and quality usually save.
int64_t EstimateSavedImageSize(int32_t width, int32_t height, Image::TColorType kind,
                               const CImageSavingOptions& options);
// The estimate for the page's image; ERR_PY_PAGE_FILE_DELETED without one.
int64_t EstimateSavedPageSize(CPage* page, const CImageSavingOptions& options);

// The host of a server address: what follows its first "/" and the character after it; empty for an
// address without "/".
CUnicodeString GetServerHostPart(const CUnicodeString& address);

// Warns (with the batch's name) when the export goes to another server than the log server's, unless
// the settings skip export warnings or no log server is set. The export goes on either way.
void CheckLogServerMatches(const CUnicodeString& serverAddress, const CUnicodeString& batchName);
