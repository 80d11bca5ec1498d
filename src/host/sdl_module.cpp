// The window host as a loadable module: the two entry points the loader looks up, so
// that SDL and the libraries it pulls in load only when a window is wanted.
#include "host/hosts.h"

extern "C" {

__attribute__((visibility("default"))) lyn::host::Host* lyn_sdl_create_host(const lyn::host::HostOptions* options) {
    return lyn::host::create_sdl_host(*options).release();
}

__attribute__((visibility("default"))) bool lyn_sdl_display_available() { return lyn::host::sdl_display_available(); }
}
