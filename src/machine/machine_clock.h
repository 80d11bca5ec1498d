// The machine's date and time: the host's local time plus an offset that
// DOS's set-date and set-time calls move.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace lyn::machine {

struct LocalDateTime {
    int year, month, day, weekday;  // weekday 0 = Sunday
    int hour, minute, second, hundredths;
};

// The offset is kept against the host's local wall time read as a plain count
// of seconds, so the machine's clock has no daylight saving of its own: any
// time of any day can be set and reads back as set.
class MachineClock {
public:
    LocalDateTime now() const {
        const std::chrono::milliseconds wall = host_wall_time() + m_offset;
        const std::time_t secs = static_cast<std::time_t>(wall.count() / 1000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        const auto ms = static_cast<int>(wall.count() % 1000);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ms / 10};
    }
    // Seconds since local midnight, with fractions, as the tick count derives from it.
    double seconds_since_midnight() const {
        auto d = now();
        return d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
    }
    // Moves the machine's clock so that now() reads the given local time.
    void set(const LocalDateTime& wanted) {
        std::tm tm{};
        // The years DOS can date (1980 to 2107): far ones would overflow the host clock.
        tm.tm_year = std::clamp(static_cast<int>(wanted.year), 1980, 2107) - 1900;
        tm.tm_mon = wanted.month - 1;
        tm.tm_mday = wanted.day;
        tm.tm_hour = wanted.hour;
        tm.tm_min = wanted.minute;
        tm.tm_sec = wanted.second;
        const std::chrono::milliseconds target =
            std::chrono::seconds(timegm(&tm)) + std::chrono::milliseconds(wanted.hundredths * 10);
        m_offset = target - host_wall_time();
    }

private:
    // The host's local date and time as milliseconds since 1970-01-01 00:00 of that wall clock.
    static std::chrono::milliseconds host_wall_time() {
        const auto now = std::chrono::system_clock::now();
        const std::time_t secs = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&secs, &tm);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        return std::chrono::seconds(timegm(&tm)) + std::chrono::milliseconds(ms);
    }

    std::chrono::milliseconds m_offset{0};
};

}  // namespace lyn::machine
