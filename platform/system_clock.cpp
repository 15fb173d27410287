// The real clock: a monotonic millisecond count, the local time read afresh (localtime_r), a seeded generator.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <random>

#include "platform/still_picture.h"

namespace platform {

namespace {

std::tm LocalNow()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

class RealClock final : public Clock {
public:
    std::int64_t ElapsedMilliseconds() override
    {
        if (StillFrame() != 0) return 0;
        auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    }
    int LocalHour() override { return LocalNow().tm_hour; }
    int LocalMinute() override { return LocalNow().tm_min; }
    int LocalSecond() override { return LocalNow().tm_sec; }
    int LocalDay() override { return LocalNow().tm_mday; }
    int LocalMonth() override { return LocalNow().tm_mon + 1; }
    int LocalWeekday() override { return LocalNow().tm_wday; }
    std::string FormatLocalDate(const std::string& mask) override
    {
        std::tm t = LocalNow();
        return FormatDate(mask, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
    int Random(int min, int max) override
    {
        if (max < min) return max;
        return std::uniform_int_distribution<int>(min, max)(generator_);
    }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    std::mt19937 generator_{SnowSeed().value_or(std::random_device{}())};
};

} // namespace

Clock& SystemClock()
{
    static RealClock clock;
    return clock;
}

} // namespace platform
