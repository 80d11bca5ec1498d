// Creating the host that shows the machine.
#include "host/host_factory.h"

#include <unistd.h>

#include "host/hosts.h"

namespace lyn::host {

HostKind resolve_host_kind(HostKind requested) {
    if (requested != HostKind::Auto) return requested;
    if (sdl_display_available()) return HostKind::Sdl;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return HostKind::Tty;
    return HostKind::Headless;
}

std::unique_ptr<Host> create_host(const HostOptions& options) {
    HostKind kind = resolve_host_kind(options.kind);
    if (kind == HostKind::Sdl) {
        if (options.kind == HostKind::Sdl) return create_sdl_host(options);
        try {
            return create_sdl_host(options);
        } catch (const HostError&) {
            // a display that answers but gives no window: use the next choice
            kind = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? HostKind::Tty : HostKind::Headless;
        }
    }
    if (kind == HostKind::Tty) return create_tty_host(options);
    return create_headless_host(options);
}

}  // namespace lyn::host
