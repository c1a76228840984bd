#pragma once

#include "Services/Text/XmlSerialize.h"

#include <cstdint>

// The turn applied to scanned pages when RotateImages is set.
namespace ImageRotation
{
enum : int32_t
{
    Clockwise = 0,
    UpsideDown = 1,
    CounterClockwise = 2
};
}

// The cleanup applied to scanned pages.
class CImageProcessingOptions
{
public:
    bool Despeckle = false;
    bool Deskew = false;
    bool DeskewBySeparators = false;
    bool DeskewBySquares = false;
    bool RotateImages = false;
    int32_t ImageRotationType = ImageRotation::Clockwise;
    bool ConvertToBW = false;

    // The child element "ImageProcessingOptions" of the batch type's element.
    void Serialize(CXmlElement batchTypeElement, bool reading);
};
