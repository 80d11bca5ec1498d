// Choosing and creating the host that shows the machine.
#pragma once
#include <memory>
#include <string>

#include "machine/host_port.h"

namespace lyn::host {

enum class HostKind { Sdl, Tty, Headless };

struct HostOptions {
    HostKind kind = HostKind::Headless;
    std::string keys;          // key script (headless)
    bool has_keys = false;
    std::string screen_file;   // text dump at exit
    std::string screenshot_file;
};

}  // namespace lyn::host
