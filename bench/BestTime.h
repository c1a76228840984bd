#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

// The shortest of `repeats` runs of the work, in milliseconds: the run least disturbed by the rest of the
// machine.
inline double BestMilliseconds(const std::function<void()>& work, int repeats)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The shortest of `repeats` runs of the work in seconds, each after its own preparation (not timed).
inline double BestSeconds(const std::function<void()>& prepare, const std::function<void()>& work, int repeats)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
