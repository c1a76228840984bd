#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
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
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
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

// Runs every piece of work once per round for `rounds` rounds, the pieces taking turns within each round so
// that all meet the same load of the machine, in the order given and in the reverse order every other
// round, so that none always follows the same one. Each piece prepares its run without timing and returns
// the milliseconds of the part it times; the result holds the runs of each piece, by round, in the order
// the pieces were given.
inline std::vector<CTimeSpread> AlternatingRounds(int rounds, const std::vector<std::function<double()>>& pieces)
{
    std::vector<CTimeSpread> times(pieces.size());
    for (auto& spread : times)
        spread.Runs.resize(size_t(rounds));
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < pieces.size(); ++turn) {
            const size_t piece = round % 2 ? pieces.size() - 1 - turn : turn;
            times[piece].Runs[size_t(round)] = pieces[piece]();
        }
    }
    return times;
}

// The runs as "median [least-most]", each divided by `per` (the pages of a run, for a time per page).
inline std::string SpreadText(const CTimeSpread& times, double per = 1, int precision = 3)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", precision, times.Median() / per, precision,
                  times.Least() / per, precision, times.Most() / per);
    return text;
}

// One line: what was timed and its peer, each as the median and range of its runs (divided by `per`, in
// `unit`), the ratio of the medians and its goal. The ratio of the medians; goal 0: no goal.
inline double PrintPairedSpreads(const char* what, const CTimeSpread& ours, const char* peer, const CTimeSpread& theirs,
                                 double per, const char* unit, double goal)
{
    const double ratio = ours.Median() / theirs.Median();
    std::printf("%s: %s %s; %s: %s %s; ratio of the medians %.2f", what, SpreadText(ours, per).c_str(), unit, peer,
                SpreadText(theirs, per).c_str(), unit, ratio);
    if (goal > 0)
        std::printf(" (goal <= %.2f: %s)", goal, ratio <= goal ? "met" : "missed");
    std::printf(" [%zu rounds]\n", ours.Runs.size());
    return ratio;
}

// The times of our work and of its peer doing the same work, taking turns round by round.
struct CPairedSpread
{
    CTimeSpread Ours;
    CTimeSpread Peer;
    double Ratio() const { return Ours.Median() / Peer.Median(); }
};

inline CPairedSpread AlternatingSpread(const std::function<void()>& ours, const std::function<void()>& peer, int rounds)
{
    const auto timed = [](const std::function<void()>& work) { return [&work] { return BestMilliseconds(work, 1); }; };
    std::vector<CTimeSpread> times = AlternatingRounds(rounds, {timed(ours), timed(peer)});
    return {std::move(times[0]), std::move(times[1])};
}

// One line: what was timed, the median and range of both in milliseconds, the ratio of the medians and its goal.
inline void PrintSpreadRow(const char* what, const char* peer, const CPairedSpread& spread, double goal)
{
    PrintPairedSpreads(what, spread.Ours, peer, spread.Peer, 1, "ms", goal);
}
