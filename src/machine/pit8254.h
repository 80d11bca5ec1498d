// The 8254 programmable interval timer (ports 40h-43h) and the speaker gate
// at port 61h. Counters follow the host's steady clock, so a program that
// latches channel 0 sees it count down at 1,193,182 Hz.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace lyn::machine {

class Machine;

class Pit8254 {
public:
    using Clock = std::chrono::steady_clock;
    using TimeSource = std::function<Clock::time_point()>;
    static constexpr double kInputHz = 1193182.0;

    explicit Pit8254(Machine& machine);
    // Registers the ports; channel 0 runs as the BIOS leaves it (mode 3, 65,536).
    void attach();
    // Replaces the steady clock (tests step time by hand).
    void set_time_source(TimeSource now);
    Clock::time_point now() const { return m_now(); }
    // Puts channel 0's period boundary at the given time, so that its count
    // and the BIOS tick count tell the same time (only while it runs as the
    // BIOS set it up).
    void align_channel0(Clock::time_point period_start);

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);
    uint8_t read_port61();
    void write_port61(uint8_t value);

    // A tone on channel 2 for the given number of timer ticks (the BIOS bell).
    void beep(double frequency_hz, int ticks);
    // Called on every timer tick: ends a bell that has run its time.
    void on_tick();
    // What the speaker plays now, 0 when silent.
    double speaker_frequency() const { return m_speaker_hz; }

private:
    struct Channel {
        uint8_t mode = 3;
        uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
        bool bcd = false;
        uint32_t reload = 65536;
        Clock::time_point start{};
        bool gate = true;
        bool count_latched = false;
        uint16_t latched_count = 0;
        bool status_latched = false;
        uint8_t latched_status = 0;
        bool read_high_next = false;
        bool write_high_next = false;
        uint8_t written_low = 0;
    };
    struct State {
        uint16_t count;
        bool out;
    };

    State state_of(const Channel& ch) const;
    void latch_count(Channel& ch);
    void latch_status(Channel& ch);
    void write_control(uint8_t value);
    void load_count(int index, uint16_t value);
    void update_speaker();

    Machine& m_machine;
    TimeSource m_now;
    std::array<Channel, 3> m_channels{};
    uint8_t m_port61 = 0;
    bool m_refresh_toggle = false;
    int m_beep_ticks_left = 0;
    double m_speaker_hz = 0;
};

}  // namespace lyn::machine
