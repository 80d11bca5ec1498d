// Real arithmetic on doubles, done on the integer mantissa: results are
// truncated, never rounded; overflow raises "Overflow", underflow gives 0.
// The peephole optimiser folds constants with these same routines.
#pragma once
#include <bit>
#include <cstdint>

namespace lyn::runtime::real {

inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }
inline unsigned exponent_field(double x) { return static_cast<unsigned>((bits_of(x) >> 52) & 0x7FF); }
// A number whose exponent field is 0 counts as zero (denormals read as 0).
inline bool is_zero(double x) { return exponent_field(x) == 0; }

double add(double a, double b);
double subtract(double a, double b);
double multiply(double a, double b);
double divide(double a, double b);
// 2 x and x / 2: only the exponent changes.
double twice(double x);
double half(double x);
double negate(double x);

// -1, 0 or 1, exact; both zeros are equal.
int compare(double a, double b);

// Real to 32-bit integer by truncation (token 1, assignments, integer parameters).
int32_t to_int32(double x);
// Rounds halves away from zero; same range and error as to_int32.
int32_t cint(double x);
double floor(double x);
double ceil(double x);
double trunc(double x);
double frac(double x);
double round(double x);
// To the 4-byte SINGLE{} form; too large raises "SINGLE{} overflow".
uint32_t to_single(double x);

double power(double base, double exponent);
double power_integer(double base, int32_t exponent);
double square(double x);

}  // namespace lyn::runtime::real
