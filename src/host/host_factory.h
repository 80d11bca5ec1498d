// Choosing and creating the host that shows the machine.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "machine/host_port.h"

namespace lyn::host {

enum class HostKind { Auto, Sdl, Tty, Headless };

struct HostOptions {
    HostKind kind = HostKind::Auto;
    std::string keys;  // key script (headless); see host/key_script.h
    bool has_keys = false;
    bool echo_stdout = false;  // batch runs: screen output also goes to stdout
    std::string screen_file;   // text dump at exit
    std::string screenshot_file;
    // Headless without a key script but with echo_stdout: each line read from
    // here arrives as its characters and Enter; the end of the file ends input.
    int input_fd = 0;
    // Mouse events in emulated screen pixels (the window and terminal hosts).
    bool mouse_events = true;
    // The window host: the picture stretched to 4:3, as a monitor showed it;
    // full screen from the start.
    bool aspect_4_3 = false;
    bool fullscreen = false;
    // Debugging the window host: the window as drawn, written as PNG at finish.
    std::string window_capture_file;
};

// A host could not be set up, or a dump could not be written.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A host: the machine's door to the user, plus what it does at the end.
//
// Events: Key carries a BIOS key code and the shift flags while it went down
// (ctrl_break set for Ctrl-Break, with key code 0). KeyUp carries no key: the
// shift flags alone changed (a shift key pressed or let go, or the modifiers
// of the last key released). The insert state (bit 7) turns over on Ins in
// every host; the lock states (bits 4-6) only the window host can see, the
// others report them as off. InputEnded (headless) comes only when the
// machine waits (timeout_ms != 0) after the last key, so that a run is not
// cut off while the keys it was given are still being worked on.
class Host : public machine::HostPort {
public:
    // Keeps the screen as it stands for finish(): the dumps show it rather
    // than what the session's unwinding leaves.
    void input_over(const machine::Display& display) override;
    // Writes the --screen and --screenshot dumps and restores the terminal.
    // Throws HostError when a dump cannot be written (the terminal is
    // restored first).
    virtual void finish(const machine::Display& display) = 0;
    // Program output for a batch run: written to stdout by the headless host
    // when echo_stdout is set, dropped by the others.
    virtual void echo_text(std::string_view utf8) { (void)utf8; }
    // The terminal host prints the last text screen after restoring the
    // terminal, so that a batch run's output stays visible.
    virtual void set_keep_screen_on_exit(bool keep) { (void)keep; }
    // The title the host shows for the editor's program (the window's).
    virtual std::string title() const { return {}; }

protected:
    // Copied machine text as the UTF-8 a clipboard holds (line feeds kept).
    static std::string clipboard_utf8(std::string_view cp437);

    // The display finish() shows and dumps: the still kept by input_over(),
    // else the one it was given.
    const machine::Display& last_sight(const machine::Display& display) const { return m_still ? *m_still : display; }

private:
    std::shared_ptr<const machine::Display> m_still;
};

// Auto: SDL when a display is available, else the terminal when stdin and
// stdout are terminals, else headless.
HostKind resolve_host_kind(HostKind requested);
// Throws HostError when the host cannot be set up (with Auto, SDL falls back
// to the next choice), KeyScriptError for a malformed key script.
std::unique_ptr<Host> create_host(const HostOptions& options);

}  // namespace lyn::host
