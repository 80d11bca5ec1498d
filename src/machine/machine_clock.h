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

class MachineClock {
public:
    LocalDateTime now() const {
        auto t = std::chrono::system_clock::now() + m_offset;
        auto secs = std::chrono::system_clock::to_time_t(t);
        std::tm tm{};
        localtime_r(&secs, &tm);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms / 10)};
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
        tm.tm_isdst = -1;
        auto target = std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
                      std::chrono::milliseconds(wanted.hundredths * 10);
        m_offset = std::chrono::duration_cast<std::chrono::milliseconds>(target - std::chrono::system_clock::now());
    }

private:
    std::chrono::milliseconds m_offset{0};
};

}  // namespace lyn::machine
