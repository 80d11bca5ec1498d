// Writing a rendered frame as a PNG file.
#pragma once
#include <string>

#include "machine/host_port.h"

namespace lyn::host {

// 8-bit RGB, no alpha; throws HostError when the file cannot be written.
void write_png(const std::string& path, const machine::PixelFrame& frame);

}  // namespace lyn::host
