// placeholder
#include "host/hosts.h"
namespace lyn::host {
std::unique_ptr<Host> create_sdl_host(const HostOptions&) { throw HostError("no sdl"); }
bool sdl_display_available() { return false; }
}
