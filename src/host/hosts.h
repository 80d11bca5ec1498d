// The three hosts behind the factory (private to src/host).
#pragma once
#include <memory>

#include "host/host_factory.h"

namespace lyn::host {

std::unique_ptr<Host> create_headless_host(const HostOptions& options);
std::unique_ptr<Host> create_tty_host(const HostOptions& options);
std::unique_ptr<Host> create_sdl_host(const HostOptions& options);
// A display is set (DISPLAY or WAYLAND_DISPLAY) and SDL's video starts.
bool sdl_display_available();

}  // namespace lyn::host
