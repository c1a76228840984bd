#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

// The time of one run of the work, in seconds.
inline double RunSeconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

// The shortest runs of our work and of its peer doing the same work, in milliseconds. The two take turns,
// so that both meet the same load of the machine.
struct CPairedTimes
{
    double Ours = 1e300;
    double Peer = 1e300;
    double Ratio() const { return Ours / Peer; }
};

inline CPairedTimes BestAlternating(const std::function<void()>& ours, const std::function<void()>& peer, int repeats)
{
    CPairedTimes best;
    for (int i = 0; i < repeats; ++i) {
        best.Ours = std::min(best.Ours, BestMilliseconds(ours, 1));
        best.Peer = std::min(best.Peer, BestMilliseconds(peer, 1));
    }
    return best;
}

// One line: what was timed, both figures, their ratio and its goal.
// goal 0: a row for comparison only, without a goal.
inline void PrintPairedRow(const char* what, const char* peer, const CPairedTimes& times, double goal)
{
    std::printf("%s: %.1f ms; %s: %.1f ms; ratio %.2f", what, times.Ours, peer, times.Peer, times.Ratio());
    if (goal > 0)
        std::printf(" (goal <= %.2f)", goal);
    std::printf("\n");
}

// The times of several runs of one piece of work: their median and their range.
struct CTimeSpread
{
    std::vector<double> Runs;

    void Add(double time) { Runs.push_back(time); }
    double Median() const
    {
        std::vector<double> sorted = Runs;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double Least() const { return *std::min_element(Runs.begin(), Runs.end()); }
    double Most() const { return *std::max_element(Runs.begin(), Runs.end()); }
};
