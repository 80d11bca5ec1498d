// Choosing and creating the host that shows the machine.
#pragma once
#include <memory>
#include <string>

#include "machine/host_port.h"

namespace lyn::host {

enum class HostKind { Auto, Sdl, Tty, Headless };

struct HostOptions {
    HostKind kind = HostKind::Auto;
    std::string keys;          // key script (headless)
    bool has_keys = false;
    bool echo_stdout = false;  // batch runs: screen output also goes to stdout
    std::string screen_file;   // text dump at exit
    std::string screenshot_file;
};

// A host: the machine's door to the user, plus what it does at the end.
class Host : public machine::HostPort {
public:
    // Writes the --screen and --screenshot dumps and restores the terminal.
    virtual void finish(const machine::Display& display) = 0;
};

// Auto: SDL when a display is available, else the terminal when stdin and
// stdout are terminals, else headless.
HostKind resolve_host_kind(HostKind requested);
std::unique_ptr<Host> create_host(const HostOptions& options);

}  // namespace lyn::host
