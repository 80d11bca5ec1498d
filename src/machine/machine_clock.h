// The machine's date and time: the host's local time plus an offset that
// DOS's set-date and set-time calls move. A recorded or replayed session's
// clock is driven instead: it starts at the recorded time and moves only
// with the machine's timer ticks, so it reads the same on any host.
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
    // One timer tick: 65,536 periods of 1,193,182 Hz.
    static constexpr int64_t kTickNanoseconds = 54925439;

    // From now on the clock starts at start_ms (local wall time as milliseconds
    // since 1970-01-01 00:00) and moves only with tick(). Set before power-on.
    void drive_from(int64_t start_ms) {
        m_driven = true;
        m_start_ms = start_ms;
    }
    bool driven() const { return m_driven; }
    // The machine's timer ticks since power-on.
    void tick() { ++m_ticks; }
    uint64_t ticks() const { return m_ticks; }
    // What the timer chip counts by when the clock is driven: whole ticks.
    std::chrono::steady_clock::time_point tick_time() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(static_cast<int64_t>(m_ticks) * kTickNanoseconds));
    }

    LocalDateTime now() const {
        const std::chrono::milliseconds wall = wall_time() + m_offset;
        const std::time_t secs = static_cast<std::time_t>(wall.count() / 1000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        const auto ms = static_cast<int>(wall.count() % 1000);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms / 10};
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
        m_offset = target - wall_time();
    }

    // The host's local date and time as milliseconds since 1970-01-01 00:00 of that wall clock.
    static int64_t host_now_ms() { return host_wall_time().count(); }

private:
    std::chrono::milliseconds wall_time() const {
        if (!m_driven) return host_wall_time();
        return std::chrono::milliseconds(m_start_ms + static_cast<int64_t>(m_ticks) * kTickNanoseconds / 1000000);
    }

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
    bool m_driven = false;
    int64_t m_start_ms = 0;
    uint64_t m_ticks = 0;
};

}  // namespace lyn::machine
