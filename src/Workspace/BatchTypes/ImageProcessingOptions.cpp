/*
 * Moves the page-cleanup settings between the object and its XML element, with one list of items
 * serving both directions so that the names written are the names read.
 */
#include "Workspace/BatchTypes/ImageProcessingOptions.h"

using namespace Qt::StringLiterals;

namespace
{
const CEnumItem ImageRotationNames[] = {{ImageRotation::Clockwise, "Clockwise"},
                                        {ImageRotation::UpsideDown, "UpsideDown"},
                                        {ImageRotation::CounterClockwise, "CounterClockwise"},
                                        {0, nullptr}};
}

void CImageProcessingOptions::Serialize(CXmlElement batchTypeElement, bool reading)
{
    const CXmlElement element = GetOrCreateChildElement(batchTypeElement, reading, u"ImageProcessingOptions"_s);
    // When reading, a missing element leaves every member at the value it had.
    if (!element)
        return;
    XmlSerializeBool(element, reading, Despeckle, u"Despeckle"_s);
    XmlSerializeBool(element, reading, Deskew, u"Deskew"_s);
    XmlSerializeBool(element, reading, DeskewBySeparators, u"DeskewBySeparators"_s);
    XmlSerializeBool(element, reading, DeskewBySquares, u"DeskewBySquares"_s);
    XmlSerializeBool(element, reading, RotateImages, u"RotateImages"_s);
    // The turn is handled whatever RotateImages says, not only while rotation is on.
    SerializeEnumValue(element, reading, ImageRotationType, u"ImageRotationType"_s, ImageRotationNames);
    XmlSerializeBool(element, reading, ConvertToBW, u"ConvertToBW"_s);
}
