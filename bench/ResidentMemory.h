#pragma once

#include "BenchSupport.h"
#include "Services/Process/HeapReserve.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The memory of this process that is in RAM, in megabytes, read from /proc/self/status: "VmRSS" now,
// "VmHWM" the most since the last reset.
inline double ResidentMegabytes(const char* field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        Fail("cannot read /proc/self/status");
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    Fail("no resident memory in /proc/self/status");
}

// The resident memory before a piece of work, the most it reached while the work ran, and what is left
// after it, once the work and its objects are gone and the free heap it asked to give back is given back.
struct CResidentSpan
{
    double Before = 0;
    double Peak = 0;
    double After = 0;
};

inline CResidentSpan MeasureResident(const std::function<void()>& work)
{
    CResidentSpan span;
    WaitForFreeHeapGivenBack();
    span.Before = ResidentMegabytes();
    // Writing 5 to clear_refs starts the high-water mark afresh from what is resident now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        Fail("cannot reset the resident high-water mark");
    clear.close();
    work();
    WaitForFreeHeapGivenBack();
    span.Peak = ResidentMegabytes("VmHWM");
    span.After = ResidentMegabytes();
    return span;
}

// Large work is measured in a few rounds, one after the other in one process; the goal: what is resident after
// the work at most 50 MB above what was before it.
constexpr int kMemoryRounds = 3;
constexpr double kMostKeptMegabytes = 50;

// The span that kept the most memory.
inline CResidentSpan MostKept(const std::vector<CResidentSpan>& spans)
{
    return *std::max_element(spans.begin(), spans.end(), [](const CResidentSpan& a, const CResidentSpan& b) {
        return a.After - a.Before < b.After - b.Before;
    });
}

// The round that kept the most memory.
inline CResidentSpan MostKeptOf(int rounds, const std::function<CResidentSpan()>& round)
{
    std::vector<CResidentSpan> spans;
    for (int i = 0; i < rounds; ++i)
        spans.push_back(round());
    return MostKept(spans);
}

// One line: the resident memory before, at the peak and after the work in the round that kept the most, what
// it kept, and the goal for that (at most `goal` megabytes above what was there before).
inline void PrintResidentRow(const char* what, const CResidentSpan& span, int rounds, double goal)
{
    const double kept = span.After - span.Before;
    std::printf("%s: resident before %.1f MB, peak %.1f MB, after %.1f MB; kept %.1f MB (goal <= %.0f MB: %s) "
                "[the round that kept the most of %d]\n",
                what, span.Before, span.Peak, span.After, kept, goal, kept <= goal ? "met" : "missed", rounds);
}
