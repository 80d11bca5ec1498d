// The virtual PC: power-on wiring, tick servicing and waiting for the host.
#include "machine/machine.h"

#include <chrono>

#include "machine/machine_stop.h"

namespace lyn::machine {

Machine::Machine(MachineConfig config)
    : m_config(std::move(config)), m_interrupts(m_memory), m_dos(*this), m_bios(*this), m_video(*this), m_mouse(*this), m_ems(*this) {
    if (m_config.clock_start_ms >= 0) m_clock.drive_from(m_config.clock_start_ms);
    m_dos.attach();
    m_data.bind(m_dos.data_segment());
    m_bios.attach();
    m_video.attach();
    m_mouse.attach(m_config.mouse_buttons);
    m_ems.attach(m_config.ems_kb);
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
    if (m_host) {
        // A replay holds time at the tick of the next recorded event until it is taken.
        const uint64_t limit = m_host->tick_limit();
        const uint64_t room = limit > m_clock.ticks() ? limit - m_clock.ticks() : 0;
        if (ticks > room) {
            m_pending_ticks.fetch_add(static_cast<uint32_t>(ticks - room), std::memory_order_relaxed);
            ticks = static_cast<uint32_t>(room);
        }
    }
    for (uint32_t i = 0; i < ticks; ++i) {
        m_clock.tick();
        m_bios.timer_tick();
    }
    if (m_host) {
        release_held();
        HostEvent event;
        while (can_take_more() && m_host->next_event(event, 0)) take(event);
    }
}

namespace {
// Beyond this many held events the host keeps the rest.
constexpr size_t kHeldLimit = 512;
}  // namespace

bool Machine::can_take_more() const { return !m_host_input_over && m_held.size() < kHeldLimit; }

void Machine::take(const HostEvent& event) {
    if (event.kind == HostEvent::Kind::Close) throw MachineStop{0};
    if (event.kind == HostEvent::Kind::InputEnded) m_host_input_over = true;
    if (event.kind == HostEvent::Kind::Key && event.ctrl_break) {
        // The user wants the program stopped: the keys typed ahead go, as
        // the break empties the BIOS buffer too.
        std::erase_if(m_held, [](const HostEvent& e) { return e.kind == HostEvent::Kind::Key; });
        ++m_delivered;
        deliver(event);
        return;
    }
    m_held.push_back(event);
    release_held();
}

void Machine::release_held() {
    while (!m_held.empty()) {
        if (m_held.front().kind == HostEvent::Kind::Key && m_bios.keyboard().full()) return;
        HostEvent event = m_held.front();
        m_held.pop_front();
        ++m_delivered;
        deliver(event);
    }
}

void Machine::wait_for_event(int timeout_ms) {
    uint64_t delivered = m_delivered;
    service();
    if (m_delivered != delivered) return;  // held events were the news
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
        } else if (!can_take_more()) {
            // everything waits behind keys the program has not read
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        } else if (m_host->next_event(event, slice)) {
            take(event);
            if (m_delivered == delivered || m_input_ended) continue;  // nothing for the waiter yet
            service();
            return;
        }
        if (m_attention.load(std::memory_order_relaxed)) {
            service();
            m_host->present(m_video);
            // the tick's poll may have brought the waiter its event
            if (m_delivered != delivered) return;
        }
    }
}

}  // namespace lyn::machine
