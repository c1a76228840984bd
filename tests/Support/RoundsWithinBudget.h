#pragma once

#include <algorithm>
#include <chrono>

// Whether the program is built with a sanitizer, whose checks make each of its steps several times as slow.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderASanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
inline constexpr bool UnderASanitizer = true;
#else
inline constexpr bool UnderASanitizer = false;
#endif
#else
inline constexpr bool UnderASanitizer = false;
#endif

// The rounds of a stress test that fit its time budget on this machine: at least `least`, so that the test
// always shows what it is there to show (one at the least), then another while one more of the rounds' mean length still ends
// within the budget, up to `most`, or half of that under a sanitizer (which checks every step of a round, but
// makes each several times as slow). Not thread-safe: each thread that keeps a budget has one of its own.
class CRoundsWithinBudget
{
public:
    CRoundsWithinBudget(int least, int most, std::chrono::milliseconds budget)
        : m_least(std::max(least, 1)), m_most(std::max(m_least, UnderASanitizer ? most / 2 : most)),
          m_start(Clock::now()), m_end(m_start + budget)
    {
    }

    // Whether another round is to run; the rounds before it have ended.
    bool Another()
    {
        const Clock::time_point now = Clock::now();
        if (m_started >= m_most || (m_started >= m_least && now + (now - m_start) / m_started > m_end))
            return false;
        ++m_started;
        return true;
    }

    // The rounds started so far: the number of the running one, counted from 1.
    int Started() const { return m_started; }

private:
    using Clock = std::chrono::steady_clock;

    const int m_least;
    const int m_most;
    const Clock::time_point m_start;
    const Clock::time_point m_end;
    int m_started = 0;
};
