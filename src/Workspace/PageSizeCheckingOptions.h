#pragma once

#include "Shared/XmlSerialize.h"

#include <cstdint>

// The bounds of resolution, width and height that the pages of a batch type must keep; each pair counts
// only while its check is on.
class CPageSizeCheckingOptions
{
public:
    bool CheckResolution = false;
    int32_t MinResolution = 200;
    int32_t MaxResolution = 600;
    bool CheckWidth = false;
    int32_t MinWidth = 1600;
    int32_t MaxWidth = 6400;
    bool CheckHeight = false;
    int32_t MinHeight = 1600;
    int32_t MaxHeight = 6400;

    // The child element "PageSizeCheckingOptions" of the batch type's element.
    void Serialize(CXmlElement batchTypeElement, bool reading);
};
