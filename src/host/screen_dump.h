// The dumps a run leaves behind: the text screen as UTF-8 and the picture as PNG.
#pragma once
#include <string>

#include "host/host_factory.h"
#include "machine/host_port.h"

namespace lyn::host {

// One line per row, code page 437 shown as Unicode, trailing blanks removed,
// each line ending in "\n".
std::string screen_text(const machine::TextScreenView& view);

// Writes --screen and --screenshot as the options ask; throws HostError.
void write_exit_dumps(const HostOptions& options, const machine::Display& display);

}  // namespace lyn::host
