// The virtual PC: power-on wiring, tick servicing and waiting for the host.
#include "machine/machine.h"

#include <algorithm>
#include <chrono>

#include "machine/machine_stop.h"
#include "machine/termination_signals.h"

namespace lyn::machine {

Machine::Machine(MachineConfig config)
    : m_config(std::move(config)),
      m_interrupts(m_memory),
      m_cpu(*this),
      m_dos(*this),
      m_bios(*this),
      m_video(*this),
      m_mouse(*this),
      m_ems(*this) {
    if (m_config.clock_start_ms >= 0) m_clock.drive_from(m_config.clock_start_ms);
    m_cpu.attach();
    m_interrupts.set_processor(&m_cpu);
    m_dos.attach();
    m_data.bind(m_dos.data_segment());
    m_bios.attach();
    m_video.attach();
    m_mouse.attach(m_config.mouse_buttons);
    m_ems.attach(m_config.ems_kb);
    m_pc_ports.attach();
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
    // Between ticks the interpreter is also asked to look in at the frame
    // rate, so that what a busy program draws shows without waiting.
    const auto frame = std::chrono::nanoseconds(16666667);
    auto next_tick = clock::now() + period;
    auto next_frame = clock::now() + frame;
    while (m_ticking.load()) {
        std::this_thread::sleep_until(std::min(next_tick, next_frame));
        auto now = clock::now();
        if (now >= next_tick) {
            next_tick += period;
            m_pending_ticks.fetch_add(1, std::memory_order_relaxed);
        }
        if (now >= next_frame) {
            next_frame = std::max(next_frame + frame, now);
            m_frame_due.store(true, std::memory_order_relaxed);
        }
        m_attention.store(true, std::memory_order_relaxed);
    }
}

void Machine::look_in() {
    m_attention.store(m_attention_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (m_pending_ticks.load(std::memory_order_relaxed) != 0 || m_requested.load(std::memory_order_relaxed)) {
        service();
        return;
    }
    check_termination();
    if (m_frame_due.exchange(false, std::memory_order_relaxed)) present();
}

void Machine::advance_ticks(uint32_t count) {
    m_pending_ticks.fetch_add(count, std::memory_order_relaxed);
    m_attention.store(true, std::memory_order_relaxed);
    service();
}

void Machine::deliver(const HostEvent& event) {
    if (event.kind == HostEvent::Kind::Close) {
        if (!m_close_asks) throw MachineStop{0};
        m_close_requested = true;
        return;
    }
    // Keys already delivered are still to be read: the end of the host's
    // input stops the session only when the program waits for more.
    if (event.kind == HostEvent::Kind::InputEnded) {
        m_input_ended = true;
        return;
    }
    if (m_event_sink) m_event_sink(event);
}

void Machine::service() {
    check_termination();
    m_attention.store(m_attention_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_requested.store(false, std::memory_order_relaxed);
    m_frame_due.store(false, std::memory_order_relaxed);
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
        present();
    }
}

void Machine::check_termination() {
    const int sig = termination_signal();
    if (sig == 0 || m_keeping_work) return;
    if (!m_terminating) {
        m_terminating = true;
        // The dumps show what stood on the screen, not what keeping the work leaves.
        if (m_host) m_host->input_over(m_video);
        m_keeping_work = true;
        try {
            if (m_on_termination) m_on_termination();
        } catch (...) {
            // what could not be kept is lost; the session ends all the same
        }
        m_keeping_work = false;
    }
    throw MachineStop{128 + sig};
}

void Machine::present() {
    if (m_host) m_host->present(m_video);
}

void Machine::stop_for_input_end() {
    if (m_host) m_host->input_over(m_video);
    throw MachineStop{0};
}

namespace {
// Beyond this many held events the host keeps the rest.
constexpr size_t kHeldLimit = 512;
}  // namespace

bool Machine::can_take_more() const { return !m_host_input_over && m_held.size() < kHeldLimit; }

void Machine::take(const HostEvent& event) {
    if (event.kind == HostEvent::Kind::Close && !m_close_asks) throw MachineStop{0};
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
    // keeping the work cannot wait for the user, who asked to end
    if (m_keeping_work) throw MachineStop{128 + termination_signal()};
    uint64_t delivered = m_delivered;
    service();
    if (m_delivered != delivered) return;  // held events were the news
    if (m_input_ended && timeout_ms < 0) stop_for_input_end();
    if (!m_host) return;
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
            if (timeout_ms < 0) stop_for_input_end();
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        } else if (!can_take_more()) {
            // everything waits behind keys the program has not read
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        } else if (m_host->next_event(event, slice)) {
            take(event);
            // the end of the input is news too: the waiter decides at once
            // whether it waits for a key that will never come
            if (m_input_ended) {
                if (timeout_ms < 0) stop_for_input_end();
                return;
            }
            if (m_delivered == delivered) continue;  // nothing for the waiter yet
            service();
            return;
        }
        if (m_attention.load(std::memory_order_relaxed)) {
            service();
            // the tick's poll may have brought the waiter its event
            if (m_delivered != delivered) return;
        } else {
            present();
        }
        check_termination();
    }
}

}  // namespace lyn::machine
