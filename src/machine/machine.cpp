// The virtual PC: power-on wiring, tick servicing and waiting for the host.
#include "machine/machine.h"

#include <chrono>

#include "machine/machine_stop.h"

namespace lyn::machine {

Machine::Machine(MachineConfig config)
    : m_config(std::move(config)), m_interrupts(m_memory), m_dos(*this), m_bios(*this), m_video(*this), m_mouse(*this) {
    m_dos.attach();
    m_data.bind(m_dos.data_segment());
    m_bios.attach();
    m_video.attach();
    m_mouse.attach(m_config.mouse_buttons);
    m_memory.set_rom_protected(true);
}

Machine::~Machine() { stop_ticks(); }

void Machine::start_ticks() {
    if (m_ticking.exchange(true)) return;
    m_tick_thread = std::thread([this] { tick_thread_main(); });
}

void Machine::stop_ticks() {
    if (!m_ticking.exchange(false)) return;
    if (m_tick_thread.joinable()) m_tick_thread.join();
}

void Machine::tick_thread_main() {
    using clock = std::chrono::steady_clock;
    // 1193182 / 65536 Hz
    const auto period = std::chrono::nanoseconds(54925439);
    auto next = clock::now() + period;
    while (m_ticking.load()) {
        std::this_thread::sleep_until(next);
        next += period;
        m_pending_ticks.fetch_add(1, std::memory_order_relaxed);
        m_attention.store(true, std::memory_order_relaxed);
    }
}

void Machine::advance_ticks(uint32_t count) {
    m_pending_ticks.fetch_add(count, std::memory_order_relaxed);
    m_attention.store(true, std::memory_order_relaxed);
    service();
}

void Machine::deliver(const HostEvent& event) {
    if (event.kind == HostEvent::Kind::Close) throw MachineStop{0};
    // Keys already delivered are still to be read: the end of the host's
    // input stops the session only when the program waits for more.
    if (event.kind == HostEvent::Kind::InputEnded) {
        m_input_ended = true;
        return;
    }
    if (m_event_sink) m_event_sink(event);
}

void Machine::service() {
    m_attention.store(false, std::memory_order_relaxed);
    uint32_t ticks = m_pending_ticks.exchange(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < ticks; ++i) m_bios.timer_tick();
    if (m_host) {
        HostEvent event;
        while (!m_input_ended && m_host->next_event(event, 0)) deliver(event);
    }
}

void Machine::wait_for_event(int timeout_ms) {
    service();
    if (m_input_ended && timeout_ms < 0) throw MachineStop{0};
    if (!m_host) return;
    if (m_host) m_host->present(m_video);
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int slice = 55;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) return;
            slice = static_cast<int>(std::min<long long>(left, slice));
        }
        HostEvent event;
        if (m_input_ended) {
            if (timeout_ms < 0) throw MachineStop{0};
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        } else if (m_host->next_event(event, slice)) {
            deliver(event);
            if (m_input_ended) continue;  // nothing for the waiter: the input is over
            service();
            return;
        }
        if (m_attention.load(std::memory_order_relaxed)) {
            service();
            m_host->present(m_video);
        }
    }
}

}  // namespace lyn::machine
