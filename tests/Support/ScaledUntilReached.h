#pragma once

#include <functional>

// Runs the attempt with its times scaled by 1, 2, 4, … while it says that a deadline ended it before it got to
// what it shows (a loaded machine may take any time to get there), until they are 256 times as long; the scale
// of the last attempt.
inline int ScaledUntilReached(const std::function<bool(int scale)>& attempt)
{
    int scale = 1;
    while (!attempt(scale) && scale < 256)
        scale *= 2;
    return scale;
}
