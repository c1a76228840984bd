#pragma once

#include "Platform/Image/Region.h"
#include "Platform/Objects/Object.h"

#include <cstdint>

namespace Image
{
// The flags of a document-creation mode, set as a pair (options, flags) the way the callers pass them.
// The options word (0x14000800, or 0) and CDF_Process have no effect of their own here; the other flags
// and the mode's values choose the work.
enum TCreateDocumentFlags : uint32_t
{
    CDO_DocumentOptions = 0x14000800,
    CDF_ConvertToBlackWhite = 0x10000,
    CDF_SetResolution = 0x20000,
    CDF_Process = 0x100000,
};

// Deskew methods; 0 does not deskew.
enum TDeskewFlags : int32_t
{
    DS_ByBlackSquares = 0x03,
    DS_ByLines = 0x0C,
    DS_ByText = 0x30,
    DS_All = 0x3F,
};

// How the image services make a document of an image ("Image.CreateDocumentMode"). In this order:
// despeckle the regions, turn by the rotation, deskew, bring to the resolution (CDF_SetResolution: an
// image with a resolution is resampled to keep its size on paper, one without gets it), and convert to
// black and white at the threshold 127 (CDF_ConvertToBlackWhite).
class ICreateDocumentMode : public virtual IObject
{
public:
    virtual void SetModeFlags(uint32_t options, uint32_t flags) = 0;
    virtual uint32_t GetModeOptions() const = 0;
    virtual uint32_t GetModeFlags() const = 0;
    // Used with CDF_SetResolution; both must then be positive.
    virtual void SetResolution(int32_t x, int32_t y) = 0;
    virtual int32_t GetXResolution() const = 0;
    virtual int32_t GetYResolution() const = 0;
    // TDeskewFlags combined, 0 to 63.
    virtual void SetDeskew(int32_t flags) = 0;
    virtual int32_t GetDeskew() const = 0;
    // A clockwise turn by 0, 90, 180 or -90 (270) degrees.
    virtual void SetRotation(int32_t degrees) = 0;
    virtual int32_t GetRotation() const = 0;
    // The areas to despeckle, in pixels of the image the document is made from.
    virtual int32_t GetRegionCount() const = 0;
    virtual CPtr<IRegion> GetRegion(int32_t index) const = 0;
    virtual void AddRegion(const CPtr<IRegion>& region) = 0;
    virtual void RemoveAllRegions() = 0;
};

CPtr<ICreateDocumentMode> CreateDocumentModeObject();
} // namespace Image
