// The eight built-in pointer shapes of the graphics modes.
//
//   offset  size  meaning
//   0       2     hot spot x
//   2       2     hot spot y
//   4       32    pointer area, 16 rows of 16 bits, high bit leftmost: a 1 is
//                 part of the pointer (the driver's screen mask is its complement)
//   36      32    pointer image (the driver's cursor mask)
//
// A shape a program gives by address has the same layout.
#pragma once
#include <cstdint>

namespace lyn::runtime {

inline constexpr uint16_t kMouseShapeBytes = 68;

// 0 arrow, 1 text I-beam, 2 busy bee, 3 pointing hand, 4 flat hand,
// 5 thin cross, 6 thick cross, 7 outlined cross.
const uint8_t* built_in_mouse_shape(unsigned number);

}  // namespace lyn::runtime
