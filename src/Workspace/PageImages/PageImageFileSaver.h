#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scripting/Variant.h"

class CPage;

// Saves pages into one image file as a script asks (options: the script's optional image-saving options argument, Empty
// when left out). The saving lives with the exports; the program registers it at start-up.
class IPageImageFileSaver
{
public:
    virtual ~IPageImageFileSaver() = default;
    virtual void SavePages(const CArray<CPage*>& pages, const CUnicodeString& fileName, const CVariant& options) = 0;
};

void SetPageImageFileSaver(IPageImageFileSaver* saver);
// The registered saver; none registered is an internal error.
IPageImageFileSaver& GetPageImageFileSaver();
