// Real arithmetic on the integer mantissa, truncating as a coprocessor-less
// machine does; see real_arithmetic.h.
#include "runtime/core/real_arithmetic.h"

#include <cmath>

#include "runtime/core/run_error.h"

namespace lyn::runtime::real {

namespace {

constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
constexpr uint64_t kHidden = uint64_t{1} << 52;
constexpr uint64_t kSign = uint64_t{1} << 63;
constexpr int kMaxExponent = 0x7FE;

double assemble(uint64_t sign, int exponent, uint64_t mantissa) {
    if (exponent <= 0) return from_bits(sign);  // underflow gives zero
    if (exponent > kMaxExponent) raise_error(error::kOverflow);
    return from_bits(sign | (uint64_t(exponent) << 52) | (mantissa & kFraction));
}

double zero_with_sign(uint64_t sign) { return from_bits(sign); }

}  // namespace

double add(double a, double b) {
    uint64_t ua = bits_of(a), ub = bits_of(b);
    int ea = static_cast<int>((ua >> 52) & 0x7FF), eb = static_cast<int>((ub >> 52) & 0x7FF);
    if (ea == 0) return b;
    if (eb == 0) return a;
    if (ea < eb || (ea == eb && (ua & kFraction) < (ub & kFraction))) {
        std::swap(ua, ub);
        std::swap(ea, eb);
    }
    int shift = ea - eb;
    if (shift > 52) return from_bits(ua);
    uint64_t ma = (ua & kFraction) | kHidden;
    uint64_t mb = ((ub & kFraction) | kHidden) >> shift;
    uint64_t sign = ua & kSign;
    if ((ua ^ ub) & kSign) {
        uint64_t m = ma - mb;
        if (m == 0) return 0.0;
        int lead = 63 - std::countl_zero(m);
        int up = 52 - lead;
        return assemble(sign, ea - up, m << up);
    }
    uint64_t m = ma + mb;
    if (m >> 53) {
        m >>= 1;
        ++ea;
    }
    return assemble(sign, ea, m);
}

double subtract(double a, double b) { return add(a, negate(b)); }

double negate(double x) { return from_bits(bits_of(x) ^ kSign); }

double multiply(double a, double b) {
    uint64_t ua = bits_of(a), ub = bits_of(b);
    int ea = static_cast<int>((ua >> 52) & 0x7FF), eb = static_cast<int>((ub >> 52) & 0x7FF);
    uint64_t sign = (ua ^ ub) & kSign;
    if (ea == 0 || eb == 0) return zero_with_sign(0);
    unsigned __int128 p = static_cast<unsigned __int128>((ua & kFraction) | kHidden) * ((ub & kFraction) | kHidden);
    int e = ea + eb - 1023;
    uint64_t m;
    if (p >> 105) {
        m = static_cast<uint64_t>(p >> 53);
        ++e;
    } else {
        m = static_cast<uint64_t>(p >> 52);
    }
    if (e <= 0) return 0.0;
    return assemble(sign, e, m);
}

double divide(double a, double b) {
    uint64_t ua = bits_of(a), ub = bits_of(b);
    int ea = static_cast<int>((ua >> 52) & 0x7FF), eb = static_cast<int>((ub >> 52) & 0x7FF);
    if (eb == 0) raise_error(1);
    if (ea == 0) return 0.0;
    uint64_t sign = (ua ^ ub) & kSign;
    uint64_t ma = (ua & kFraction) | kHidden, mb = (ub & kFraction) | kHidden;
    int e = ea - eb + 1023;
    uint64_t q;
    if (ma < mb) {
        q = static_cast<uint64_t>((static_cast<unsigned __int128>(ma) << 53) / mb);
        --e;
    } else {
        q = static_cast<uint64_t>((static_cast<unsigned __int128>(ma) << 52) / mb);
    }
    if (e <= 0) return 0.0;
    return assemble(sign, e, q);
}

double twice(double x) {
    uint64_t u = bits_of(x);
    int e = static_cast<int>((u >> 52) & 0x7FF);
    if (e == 0) return 0.0;
    return assemble(u & kSign, e + 1, u);
}

double half(double x) {
    uint64_t u = bits_of(x);
    int e = static_cast<int>((u >> 52) & 0x7FF);
    if (e == 0) return 0.0;
    return assemble(u & kSign, e - 1, u);
}

int compare(double a, double b) {
    bool za = is_zero(a), zb = is_zero(b);
    if (za && zb) return 0;
    // Zeros that are not exactly +0/-0 (denormals) compare as zero too.
    double x = za ? 0.0 : a, y = zb ? 0.0 : b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int32_t to_int32(double x) {
    if (is_zero(x)) return 0;
    if (x >= 2147483648.0 || x < -2147483648.0) raise_error(error::kOverflow);
    return static_cast<int32_t>(x);  // truncates toward zero
}

int32_t cint(double x) {
    if (is_zero(x)) return 0;
    double r = round(x);
    return to_int32(r);
}

double floor(double x) { return is_zero(x) ? 0.0 : std::floor(x); }
double ceil(double x) { return is_zero(x) ? 0.0 : std::ceil(x); }
double trunc(double x) { return is_zero(x) ? 0.0 : std::trunc(x); }
double frac(double x) { return is_zero(x) ? 0.0 : subtract(x, trunc(x)); }
double round(double x) {
    if (is_zero(x)) return 0.0;
    return x >= 0 ? floor(add(x, 0.5)) : ceil(subtract(x, 0.5));
}

uint32_t to_single(double x) {
    if (is_zero(x)) return 0;
    if (std::fabs(x) > 3.4028234663852886e38) raise_error(5);
    float f = static_cast<float>(x);
    return std::bit_cast<uint32_t>(f);
}

double power_integer(double base, int32_t exponent) {
    if (exponent == 0) return 1.0;
    if (is_zero(base)) {
        if (exponent < 0) raise_error(3);
        return 0.0;
    }
    // Repeated squaring in the extended format.
    long double result = 1.0L, factor = base;
    uint64_t n = exponent < 0 ? uint64_t(-int64_t(exponent)) : uint64_t(exponent);
    while (n) {
        if (n & 1) result *= factor;
        n >>= 1;
        if (n) factor *= factor;
    }
    if (exponent < 0) result = 1.0L / result;
    if (!std::isfinite(result) || std::fabs(result) > 1.7976931348623157e308L) raise_error(error::kOverflow);
    if (std::fabs(result) < 2.2250738585072014e-308L) return 0.0;
    return static_cast<double>(result);
}

double power(double base, double exponent) {
    if (is_zero(exponent)) return 1.0;
    if (is_zero(base)) {
        if (exponent < 0) raise_error(3);
        return 0.0;
    }
    if (exponent == std::trunc(exponent) && std::fabs(exponent) < 2147483648.0)
        return power_integer(base, static_cast<int32_t>(exponent));
    if (base < 0) raise_error(3);
    long double r = expl(static_cast<long double>(exponent) * logl(static_cast<long double>(base)));
    if (!std::isfinite(r) || r > 1.7976931348623157e308L) raise_error(error::kOverflow);
    if (r < 2.2250738585072014e-308L) return 0.0;
    return static_cast<double>(r);
}

double square(double x) { return power_integer(x, 2); }

}  // namespace lyn::runtime::real
