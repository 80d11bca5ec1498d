// The virtual PC: memory, ports, interrupt vectors and the devices behind them.
// One instance per session; everything the system keeps that a far pointer can
// reach lives in its address space.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "machine/address_space.h"
#include "machine/bios.h"
#include "machine/cpu.h"
#include "machine/data_segment.h"
#include "machine/dos.h"
#include "machine/ems_manager.h"
#include "machine/host_port.h"
#include "machine/interrupt_table.h"
#include "machine/machine_clock.h"
#include "machine/machine_config.h"
#include "machine/mouse_driver.h"
#include "machine/pc_ports.h"
#include "machine/port_bus.h"
#include "machine/video.h"

namespace lyn::machine {

class Machine {
public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    AddressSpace& memory() { return m_memory; }
    PortBus& ports() { return m_ports; }
    InterruptTable& interrupts() { return m_interrupts; }
    Cpu& cpu() { return m_cpu; }
    PcPorts& pc_ports() { return m_pc_ports; }
    Dos& dos() { return m_dos; }
    Bios& bios() { return m_bios; }
    Video& video() { return m_video; }
    MouseDriver& mouse() { return m_mouse; }
    EmsManager& ems() { return m_ems; }
    DataSegment& data() { return m_data; }
    const MachineConfig& config() const { return m_config; }
    MachineClock& clock() { return m_clock; }

    void set_host(HostPort* host) { m_host = host; }
    HostPort* host() { return m_host; }

    // Set by the tick thread (and by anything else that wants the interpreter's
    // attention); the run loop checks it at line starts and calls service().
    bool attention() const { return m_attention.load(std::memory_order_relaxed); }
    void request_attention() {
        m_requested.store(true, std::memory_order_relaxed);
        m_attention.store(true, std::memory_order_relaxed);
    }
    // A request that service() does not take away: the run holds one while a run flag
    // (break, trace, line budget) is set, so that its line start keeps taking the slow path.
    void hold_attention(bool on) {
        m_attention_held.store(on, std::memory_order_relaxed);
        if (on) request_attention();
    }
    // The word itself, for a loop that keeps its address in a register.
    const std::atomic<bool>& attention_word() const { return m_attention; }
    // What a busy program's line start does when attention is asked for: a
    // tick or a request gets service(); the frame timer alone only lets the
    // host show the display, so that host events still come in at the tick
    // rate there, as before the frames.
    void look_in();
    // Runs pending ticks, takes host events without blocking and lets the
    // host show the display (it keeps to its own frame rate).
    void service();
    // Blocks until a host event arrives or timeout_ms passes (< 0: forever),
    // servicing ticks meanwhile, so an idle system uses no CPU.
    void wait_for_event(int timeout_ms);

    // 18.2 Hz tick source on a thread of its own; off in tests unless started.
    void start_ticks();
    void stop_ticks();
    bool ticking() const { return m_ticking.load(std::memory_order_relaxed); }
    uint32_t pending_ticks() const { return m_pending_ticks.load(std::memory_order_relaxed); }
    // Lets machine time pass in tests and scripts without a tick thread.
    void advance_ticks(uint32_t count);

    // Host events go here first; the keyboard and mouse devices take them.
    using EventSink = void (*)(Machine&, const HostEvent&);
    void deliver(const HostEvent& event);
    void set_event_sink(std::function<void(const HostEvent&)> sink) { m_event_sink = std::move(sink); }
    // A device that joins later wraps the sink it finds.
    const std::function<void(const HostEvent&)>& event_sink() const { return m_event_sink; }
    // The host has no more input (a key script is used up).
    bool input_ended() const { return m_input_ended; }
    // The window's close button: while set, closing asks the quit question
    // (the editor takes the request when it next waits for a command) rather
    // than ending the session at once.
    void set_close_asks(bool asks) { m_close_asks = asks; }
    bool close_requested() const { return m_close_requested; }
    void clear_close_request() { m_close_requested = false; }
    // Called once when a termination signal ends the session, before it ends:
    // the place to keep the user's work.
    void set_on_termination(std::function<void()> keep_work) { m_on_termination = std::move(keep_work); }
    // Ends the session because the input ended while the system waits for a
    // key; the host sees the screen as it stands first.
    [[noreturn]] void stop_for_input_end();

private:
    void tick_thread_main();
    void present();
    // Ends the session when a termination signal came.
    void check_termination();
    // Host events pass through a queue of their own: keys wait there while
    // the BIOS buffer is full instead of being lost, and a break overtakes them.
    void take(const HostEvent& event);
    void release_held();
    bool can_take_more() const;

    MachineConfig m_config;
    MachineClock m_clock;
    AddressSpace m_memory;
    PortBus m_ports;
    InterruptTable m_interrupts;
    Cpu m_cpu;
    DataSegment m_data;
    Dos m_dos;
    Bios m_bios;
    Video m_video;
    MouseDriver m_mouse;
    EmsManager m_ems;
    PcPorts m_pc_ports{*this};
    HostPort* m_host = nullptr;
    std::function<void(const HostEvent&)> m_event_sink;
    bool m_input_ended = false;
    bool m_close_asks = false;
    bool m_close_requested = false;
    bool m_terminating = false;
    bool m_keeping_work = false;  // the termination's keep_work runs
    std::function<void()> m_on_termination;
    bool m_host_input_over = false;  // the host said InputEnded; it may still be held
    std::deque<HostEvent> m_held;
    uint64_t m_delivered = 0;

    std::atomic<bool> m_attention{false};
    std::atomic<bool> m_attention_held{false};
    std::atomic<bool> m_requested{false};  // attention asked for other than by the frame timer
    std::atomic<bool> m_frame_due{false};
    std::atomic<uint32_t> m_pending_ticks{0};
    std::atomic<bool> m_ticking{false};
    std::thread m_tick_thread;
};

}  // namespace lyn::machine
