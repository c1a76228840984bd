#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QDateTime>

#include <chrono>
#include <compare>
#include <cstdint>

// A point in time, UTC inside, kept as a 64-bit file time: 100-nanosecond units since 1601-01-01 00:00 UTC.
// The default value is the zero time (that very moment), which callers use as "no time".
class CTime
{
public:
    using TDuration = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

    constexpr CTime() = default;
    static constexpr CTime FromFileTime(uint64_t fileTime) { return CTime(fileTime); }
    static CTime GetCurrentTime();
    // A QDateTime in any time zone; an invalid one or one before 1601 gives the zero time.
    static CTime FromDateTime(const QDateTime& dateTime);

    constexpr uint64_t GetFileTime() const { return m_fileTime; }
    constexpr bool IsZero() const { return m_fileTime == 0; }
    // In UTC, to the millisecond.
    QDateTime ToDateTime() const;

    // Local time formatted by a strftime pattern, e.g. "%Y.%m.%d %H:%M:%S".
    CUnicodeString Format(const CUnicodeString& pattern) const;

    // The text form, ISO 8601 in UTC: "2012-03-07T14:05:09Z", with ".fffffff" when there are fractions of
    // a second. FromString accepts exactly that form (years 1601 to 9999) and answers false for anything else.
    CUnicodeString ToString() const;
    static bool FromString(const CUnicodeString& text, CTime& time);

    constexpr auto operator<=>(const CTime&) const = default;
    constexpr TDuration operator-(const CTime& other) const
    {
        return TDuration(static_cast<int64_t>(m_fileTime - other.m_fileTime));
    }
    constexpr CTime operator+(TDuration duration) const
    {
        return CTime(m_fileTime + static_cast<uint64_t>(duration.count()));
    }
    constexpr CTime operator-(TDuration duration) const
    {
        return CTime(m_fileTime - static_cast<uint64_t>(duration.count()));
    }

private:
    constexpr explicit CTime(uint64_t fileTime) : m_fileTime(fileTime) {}

    uint64_t m_fileTime = 0;
};
