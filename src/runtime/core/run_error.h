// A run-time error on its way to the innermost restart point.
// Raised only through raise_error, so that every failure passes one place.
#pragma once
#include <cstdint>

namespace lyn::runtime {

struct RunError {
    int8_t number;  // negative: negated DOS or system error code
};

[[noreturn]] inline void raise_error(int number) { throw RunError{static_cast<int8_t>(number)}; }

namespace error {
inline constexpr int kOverflow = 2;
inline constexpr int kRedimension = 7;
inline constexpr int kDimTooBig = 10;
inline constexpr int kStringTooLong = 13;
inline constexpr int kExpressionTooComplex = 14;
inline constexpr int kTypeUndefined = 32;
inline constexpr int kBlocksDestroyed = -7;  // a damaged chain in memory
inline constexpr int kOutOfMemory = -8;
inline constexpr int kAddressWrong = -9;
}  // namespace error

}  // namespace lyn::runtime
