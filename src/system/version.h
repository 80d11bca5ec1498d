// The system's name and version, as the start screen and the tools report them.
#pragma once

namespace lyn::system {

inline constexpr const char* kSystemName = "LYN-BASIC";
inline constexpr const char* kVersionText = "0.1.0";

}  // namespace lyn::system
