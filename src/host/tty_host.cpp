// placeholder
#include "host/hosts.h"
namespace lyn::host {
std::unique_ptr<Host> create_tty_host(const HostOptions&) { throw HostError("no tty"); }
}
