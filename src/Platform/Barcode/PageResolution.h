#pragma once

#include <cstdint>

namespace VexaBarcodes
{
// The resolution at which the analysis reads a page: the image's own, unless it is 0 or beyond any
// scanner, in which case the page is taken as 300 dpi. `what` names the analysis for the log line that
// says so; without it nothing is logged.
inline constexpr int32_t DefaultResolution = 300;
inline constexpr int32_t HighestTrustedResolution = 2400;
int32_t AnalysisResolution(int32_t resolution, const char* what = nullptr);
} // namespace VexaBarcodes
