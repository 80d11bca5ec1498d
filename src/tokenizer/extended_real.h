// An extended-format value back to a double, as every extended computation ends: 53 bits,
// halves away from zero. Below the smallest normal it is 0, past the largest an infinity
// (the caller raises its error). Here because decimal constants end so too.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lyn::tokenizer {

inline double from_extended(long double x) {
    if (x == 0 || !std::isfinite(x)) return static_cast<double>(x);
    int e;
    const long double scaled = ldexpl(frexpl(fabsl(x), &e), 53);  // [2^52, 2^53)
    long double whole = truncl(scaled);
    if (scaled - whole >= 0.5L) whole += 1.0L;
    // whole <= 2^53 is exact in a double; ldexp is exact down to the smallest normal.
    const double d = std::ldexp(static_cast<double>(whole), e - 53);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if (((bits >> 52) & 0x7FF) == 0) return 0.0;
    return x < 0 ? -d : d;
}

}  // namespace lyn::tokenizer
