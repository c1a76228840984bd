#pragma once

#include <QList>

#include <cstdint>

namespace Imbrel
{
// The size of a standard paper-size code (2 to 42) in thousandths of an inch, portrait; false for
// PS_Maximum, PS_Custom and unknown codes.
bool GetStandardPaperSize(int32_t code, int32_t& width, int32_t& height);
// The standard codes, ascending, whose size fits into width by height.
QList<int32_t> StandardPaperSizesWithin(int32_t width, int32_t height);
} // namespace Imbrel
