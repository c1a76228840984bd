#pragma once

#include <cstdint>
#include <functional>

namespace Imbrel
{
class CSaneDevice;

// Where a scan stands with a page when the page hook runs: before the page is started, and once it has
// started, before its data is read.
enum class TPageStage
{
    Starting,
    Started,
};
// Runs on the worker at each stage of each page of a scan, as part of the device's call: a hook that waits
// is a device that does not answer. Only tests give one, when they register the scanner classes, to make
// the device fail or wait; the program's scans have none.
using TPageHook = std::function<void(CSaneDevice& device, int32_t pageIndex, TPageStage stage)>;
} // namespace Imbrel
