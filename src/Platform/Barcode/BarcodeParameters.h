#pragma once

#include "Platform/Objects/Object.h"

#include <cstdint>

namespace VexaBarcodes
{
// What a barcode search looks for ("VexaBarcodeParameters"): a set of TBarcodeType bits and a set of
// TBarcodeOrientation bits. A new object holds DefaultBarcodeTypes and all four orientations; an empty set
// finds nothing.
class IVexaBarcodeParameters : public virtual IObject
{
public:
    virtual uint32_t GetBarcodeTypes() const = 0;
    virtual void SetBarcodeTypes(uint32_t types) = 0;
    virtual uint32_t GetOrientations() const = 0;
    virtual void SetOrientations(uint32_t orientations) = 0;
};

CPtr<IVexaBarcodeParameters> CreateBarcodeParameters();
} // namespace VexaBarcodes
