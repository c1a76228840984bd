#pragma once

#include "Platform/Image/ImageFileFormat.h"
#include "Platform/Objects/Object.h"

#include <cstdint>

namespace Image
{
// The list of file formats ("Image.ExtensionsManager"), in the order of their codes.
class IExtensionsManager : public virtual IObject
{
public:
    // Prepares the codecs: their error output is collected for the exceptions instead of going to the
    // standard error output. Start-up calls it once; calling it again does nothing.
    virtual void LoadExtensions() = 0;
    virtual int32_t GetFileFormatCount() const = 0;
    virtual CPtr<IImageFileFormat> GetFileFormat(int32_t index) const = 0;
    // The format of a code; a code without a format raises "ERR_IMAGE_FORMAT_NOT_AVAILABLE".
    virtual CPtr<IImageFileFormat> GetFileFormatByCode(int32_t code) const = 0;
};

CPtr<IExtensionsManager> CreateExtensionsManager();
} // namespace Image
