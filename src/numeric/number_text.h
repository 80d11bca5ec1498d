// Number text: exact decimal digits of a double, the text STR$ and PRINT show
// (rounded to the DEFNUM digits, plain or exponent form), and the fixed-width
// form of STR$ with decimals. Plain buffers, no allocation: PRINT, PRINT USING,
// the tokenizer's constant folding and the peephole pass share it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyn::numeric {

inline constexpr int kDefaultSignificantDigits = 15;
// A double needs at most 17 digits to be told apart from its neighbours.
inline constexpr int kMaxSignificantDigits = 17;
// Longest number text: "-0.00000" and 17 digits, or "-d.dddddddddddddddd" with "E-308".
inline constexpr size_t kNumberTextMax = 32;

// The first `count` decimal digits ('0' to '9') of |x|, exact and truncated,
// as 0.d1d2d3... x 10^exponent; returns the exponent. Zero (and any number
// whose exponent field is 0) gives zeros and exponent 0.
int exact_digits(double x, char* digits, int count);

// The number text of x, without a leading or trailing blank; significant
// digits outside 1..17 are clamped. Writes at most kNumberTextMax characters
// (no terminator) and returns how many.
size_t number_text(double x, int significant_digits, char* out);

// x rounded to `decimals` decimals (halves away from zero), right-justified in
// exactly `width` characters, spaces on the left; what does not fit is lost on
// the left. No "." when decimals is 0; no "-" when the rounded value is 0.
// The caller keeps 0 <= decimals <= width <= kMaxFixedWidth.
inline constexpr int kMaxFixedWidth = 600;
void fixed_number_text(double x, int width, int decimals, char* out);

}  // namespace lyn::numeric
