// Line styles of DEFLINE and the fill patterns of DEFFILL.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace lyn::runtime::graphics {

inline constexpr int kFillPatternCount = 37;
using FillPattern = std::array<uint8_t, 8>;

// DEFLINE style 0 to 6 through the style table; any other value is the pattern itself.
uint16_t line_style_pattern(int32_t style);
// DEFFILL n: above 36 or negative selects pattern 1.
const FillPattern& fill_pattern(int32_t n);

}  // namespace lyn::runtime::graphics
