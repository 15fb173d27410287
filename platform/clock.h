// Time and chance: elapsed milliseconds, the local date and time, random numbers.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the first call in the process (which reads 0).
    virtual std::int64_t ElapsedMilliseconds() = 0;
    // Each part comes from a fresh reading of the local date and time.
    virtual int LocalHour() = 0;    // 0..23
    virtual int LocalMinute() = 0;  // 0..59
    virtual int LocalSecond() = 0;  // 0..59
    virtual int LocalDay() = 0;     // 1..31
    virtual int LocalMonth() = 0;   // 1..12
    virtual int LocalWeekday() = 0; // 0 Sunday .. 6 Saturday
    // The current local date through a mask: %yyyy %mm %dd %hh %ii %ss.
    virtual std::string FormatLocalDate(const std::string& mask) = 0;
    // A whole number from min to max, both included; max when max < min.
    virtual int Random(int min, int max) = 0;
};

// The real clock: monotonic elapsed time, localtime_r, a seeded standard generator.
Clock& SystemClock();

// Formats a broken-down time through the mask (shared by the real clock and fakes).
std::string FormatDate(const std::string& mask, int year, int month, int day, int hour, int minute, int second);

} // namespace platform
