#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Objects/Array.h"
#include "Platform/Scripting/Variant.h"

class CPage;

// The page's image to be saved; ERR_PY_PAGE_FILE_DELETED when none can be opened.
CPtr<Image::IImage> OpenPageImage(CPage* page);

// Saves the pages, in order, into one image file as a script asks: options is the optional argument the
// script gave (Empty when left out; else an image-saving options object, also by reference; anything else
// is E_INVALIDARG). Every check comes first (a page without its image file, a crop rectangle outside a
// page, an existing file the options do not allow to overwrite, several pages in a single-page format);
// the file is then written beside the target and renamed over it when complete, so a failure leaves
// whatever was there. The pages themselves never change.
void SavePagesToImageFile(const CArray<CPage*>& pages, CUnicodeString fileName, const CVariant& options);

// Lets the workspace's script items save their pages through SavePagesToImageFile.
void RegisterPageImageFileSaver();
void UnregisterPageImageFileSaver();
