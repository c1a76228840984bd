#pragma once

#include "Services/Text/XmlSerialize.h"

#include <cstdint>
#include <optional>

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

    bool ChecksAny() const { return CheckResolution || CheckWidth || CheckHeight; }

    // The child element "PageSizeCheckingOptions" of the batch type's element.
    void Serialize(CXmlElement batchTypeElement, bool reading);
};

// The resolutions an operator chooses the bounds from, in dots per inch.
inline constexpr int32_t PageSizeResolutions[] = {96, 150, 200, 300, 400, 600, 1200, 2400};

enum class PageSizeBounds
{
    Resolution,
    Height,
    Width
};
// The first pair, in that order, that is checked and whose maximum lies below its minimum.
std::optional<PageSizeBounds> FindReversedPageSizeBounds(const CPageSizeCheckingOptions& options);
