// Real arithmetic on the integer mantissa, truncating as a coprocessor-less
// machine does; see real_arithmetic.h.
#include "runtime/core/real_arithmetic.h"

#include <cfloat>
#include <cmath>

#include "errors/run_error.h"
#include "tokenizer/extended_real.h"

namespace lyn::runtime::real {

void raise_overflow() { raise_error(err::overflow); }
void raise_divide_by_zero() { raise_error(err::divide_by_zero); }

// The range check follows the rounding, so 2147483647.5 becomes 2147483648 and overflows.
int32_t cint(double x) {
    if (is_zero(x)) return 0;
    double r = round(x);
    return to_int32(r);
}

// The path for fractions, large values and zeros: 7.5 and 2 give 3.75, cut to 3, times 2 is 6,
// leaving 1.5. A zero divisor raises its error inside divide.
double mod_slow(double a, double b) { return subtract(a, multiply(trunc(divide(a, b)), b)); }
double int_div_slow(double a, double b) { return trunc(divide(a, b)); }
double round(double x) {
    if (is_zero(x)) return 0.0;
    return x >= 0 ? floor(add(x, 0.5)) : ceil(subtract(x, 0.5));
}

uint32_t to_single(double x) {
    if (is_zero(x)) return 0;
    // Tested before the cast, since converting a double outside the float range is undefined.
    if (std::fabs(x) > 3.4028234663852886e38) raise_error(err::single_overflow);
    float f = static_cast<float>(x);
    return std::bit_cast<uint32_t>(f);
}

double from_extended(long double x) { return tokenizer::from_extended(x); }

namespace {
// An extended result as the operators give it: Overflow past the largest double.
double checked_real(long double x) {
    if (!std::isfinite(x) || fabsl(x) > static_cast<long double>(DBL_MAX)) raise_error(err::overflow);
    const double d = from_extended(x);
    if (std::isinf(d)) raise_error(err::overflow);
    return d;
}
}  // namespace

double power_integer(double base, int32_t exponent) {
    // Tested before the base, so 0 to the power 0 is 1.
    if (exponent == 0) return 1.0;
    if (is_zero(base)) {
        if (exponent < 0) raise_error(err::range_error);
        return 0.0;
    }
    // Repeated squaring in the extended format.
    long double result = 1.0L, factor = base;
    // Widened to 64 bits first, because -2147483648 has no positive 32-bit counterpart.
    uint64_t n = exponent < 0 ? uint64_t(-int64_t(exponent)) : uint64_t(exponent);
    while (n) {
        // For exponent 5, binary 101, the result takes factor 1 and then factor 4 as the base is
        // squared along.
        if (n & 1) result *= factor;
        n >>= 1;
        if (n) factor *= factor;
    }
    if (exponent < 0) result = 1.0L / result;
    return checked_real(result);
}

double power(double base, double exponent) {
    if (is_zero(exponent)) return 1.0;
    if (is_zero(base)) {
        if (exponent < 0) raise_error(err::range_error);
        return 0.0;
    }
    // Whole exponents take the multiplying route, which also accepts a negative base; the
    // logarithm below needs a positive one.
    if (exponent == std::trunc(exponent) && std::fabs(exponent) < 2147483648.0)
        return power_integer(base, static_cast<int32_t>(exponent));
    if (base < 0) raise_error(err::range_error);
    long double r = expl(static_cast<long double>(exponent) * logl(static_cast<long double>(base)));
    return checked_real(r);
}

double square(double x) { return power_integer(x, 2); }

}  // namespace lyn::runtime::real
