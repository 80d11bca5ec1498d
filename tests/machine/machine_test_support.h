// Helpers for the machine tests: BIOS calls by register and a scripted host.
#pragma once
#include <deque>
#include <vector>

#include "machine/machine.h"

namespace lyn::machine::testing {

inline Registers call_int(Machine& m, uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.interrupts().raise(number, r);
    return r;
}

inline MachineConfig config_for(AdapterModel adapter, bool mono = false) {
    MachineConfig c;
    c.adapter = adapter;
    c.monochrome_monitor = mono;
    return c;
}

// Hands out its events one per poll (an empty poll first when asked), then
// reports that input ended; records speaker calls.
class ScriptedHost : public HostPort {
public:
    std::deque<HostEvent> events;
    int idle_polls_before_each = 0;
    bool end_when_empty = true;
    std::vector<double> tones;

    void present(const Display&) override {}
    bool next_event(HostEvent& event, int) override {
        if (events.empty() && !end_when_empty) return false;
        if (!events.empty() && m_idle < idle_polls_before_each) {
            ++m_idle;
            return false;
        }
        m_idle = 0;
        if (events.empty()) {
            event = {};
            event.kind = HostEvent::Kind::InputEnded;
            return true;
        }
        event = events.front();
        events.pop_front();
        return true;
    }
    void speaker(double hz) override { tones.push_back(hz); }
    const char* name() const override { return "scripted"; }

private:
    int m_idle = 0;
};

inline HostEvent key_event(uint16_t bios_key, uint8_t shift = 0) {
    HostEvent e;
    e.kind = HostEvent::Kind::Key;
    e.bios_key = bios_key;
    e.shift_flags = shift;
    return e;
}

}  // namespace lyn::machine::testing
