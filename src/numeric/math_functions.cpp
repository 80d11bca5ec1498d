// The mathematical functions over the x87 extended format.
#include "numeric/math_functions.h"

#include <array>
#include <cfloat>
#include <cmath>

#include "numeric/real_arithmetic.h"
#include "errors/run_error.h"

namespace lyn::numeric::math {

using errors::raise_error;

namespace {

// Back to a double: too small becomes 0, too large raises the given error.
double to_double(long double r, int overflow_error = err::overflow) {
    // NaN needs its own test, since the magnitude comparison below is false for it and would let
    // it through.
    if (std::isnan(r)) raise_error(err::range_error);
    long double mag = std::fabs(r);
    if (mag > static_cast<long double>(DBL_MAX)) raise_error(overflow_error);
    const double d = real::from_extended(r);
    if (std::isinf(d)) raise_error(overflow_error);
    return d;
}

// Whatever real::is_zero accepts enters the long double functions as a plain 0.
long double ext(double x) { return real::is_zero(x) ? 0.0L : static_cast<long double>(x); }

bool is_nonnegative_integer(double x) { return x >= 0 && x == std::trunc(x); }

// sin(d degrees) * 2^31 truncated for d = 0..90, then a 0 entry.
const std::array<uint32_t, 92>& sine_table() {
    // Built on the first call and shared by later ones.
    static const std::array<uint32_t, 92> table = [] {
        std::array<uint32_t, 92> t{};
        const long double pi = 3.14159265358979323846264338327950288L;
        for (int d = 0; d <= 90; ++d) {
            long double v = sinl(pi * d / 180.0L) * 2147483648.0L;
            // 90 degrees is set outright so that rounding in sinl cannot leave it just under 2^31.
            t[static_cast<size_t>(d)] = d == 90 ? 0x80000000u : static_cast<uint32_t>(v);
        }
        t[91] = 0;
        return t;
    }();
    return table;
}

double sinq_sixteenths(long double sixteenths) {
    int64_t n;
    long double mag = std::fabs(sixteenths);
    // Angles below one sixteenth of a degree, or too large for the range, count as angle 0; others
    // round to the nearest sixteenth, halves away from zero.
    if (mag < 1.0L || mag >= 2147483648.0L)
        n = 0;
    else
        n = static_cast<int64_t>(sixteenths >= 0 ? floorl(sixteenths + 0.5L) : ceill(sixteenths - 0.5L));
    // A full turn is 360 * 16 = 5760. The remainder keeps the sign of n, so negative angles are
    // lifted by one turn: -16 becomes 5744.
    n %= 5760;
    if (n < 0) n += 5760;
    bool negative = false;
    // The second half turn repeats the first with the sign flipped, and the test below mirrors the
    // second quarter onto the first. 5744 becomes 2864, then 16, so the result is minus the sine
    // of 1 degree.
    if (n >= 2880) {
        negative = true;
        n -= 2880;
    }
    if (n > 1440) n = 2880 - n;
    const auto& t = sine_table();
    auto d = static_cast<size_t>(n / 16);
    uint32_t f = static_cast<uint32_t>(n % 16);
    // Linear interpolation between whole degrees: 24 sixteenths takes t[1] plus eight steps
    // towards t[2]. The step is truncated before it is multiplied, so reordering would change the
    // low bits.
    uint32_t v = f == 0 ? t[d] : t[d] + ((t[d + 1] - t[d]) / 16) * f;
    // 2^31 fixed point, converted exactly.
    double r = static_cast<double>(v) / 2147483648.0;
    return negative ? -r : r;
}

}  // namespace

double sqr(double x) {
    // Tested before the sign, so a negative value that counts as zero gives 0 instead of an error.
    if (real::is_zero(x)) return 0.0;
    if (x < 0) raise_error(err::negative_square_root);
    return to_double(sqrtl(ext(x)));
}
// Unlike the other functions here, a result too large is reported as a range error, not an
// overflow.
double exp(double x) { return to_double(expl(ext(x)), err::range_error); }
double log(double x) {
    if (real::is_zero(x) || x < 0) raise_error(err::range_error);
    return to_double(logl(ext(x)));
}
double log2(double x) {
    if (real::is_zero(x) || x < 0) raise_error(err::range_error);
    return to_double(log2l(ext(x)));
}
double log10(double x) {
    if (real::is_zero(x) || x < 0) raise_error(err::range_error);
    return to_double(log10l(ext(x)));
}
double sin(double x) { return to_double(sinl(ext(x))); }
double cos(double x) { return to_double(cosl(ext(x))); }
double tan(double x) { return to_double(tanl(ext(x))); }
double asin(double x) {
    // NaN slips past both comparisons, but asinl passes it on and to_double raises the same error.
    if (x < -1 || x > 1) raise_error(err::range_error);
    return to_double(asinl(ext(x)));
}
double acos(double x) {
    if (x < -1 || x > 1) raise_error(err::range_error);
    return to_double(acosl(ext(x)));
}
double atan(double x) { return to_double(atanl(ext(x))); }
double sinh(double x) { return to_double(sinhl(ext(x))); }
double cosh(double x) { return to_double(coshl(ext(x))); }
double tanh(double x) { return to_double(tanhl(ext(x))); }
double arsinh(double x) { return to_double(asinhl(ext(x))); }
double arcosh(double x) {
    if (x < 1) raise_error(err::range_error);
    return to_double(acoshl(ext(x)));
}
double artanh(double x) {
    // The end points are excluded, unlike in asin, because the function is infinite there.
    if (x <= -1 || x >= 1) raise_error(err::range_error);
    return to_double(atanhl(ext(x)));
}

double fact(double n) {
    if (!is_nonnegative_integer(n)) raise_error(err::range_error);
    long double r = 1.0L;
    for (double i = 2; i <= n; ++i) {
        r *= i;
        // Checking inside the loop stops a huge n early: 170! still fits a double, 171! ends here.
        if (r > static_cast<long double>(DBL_MAX)) raise_error(err::overflow);
    }
    return to_double(r);
}

double permut(double n, double k) {
    if (!is_nonnegative_integer(n) || !is_nonnegative_integer(k) || k > n) raise_error(err::range_error);
    long double r = 1.0L;
    // Multiplies only the top k factors: permut(5, 2) is 4 * 5 = 20, and k = 0 leaves 1.
    for (double i = n - k + 1; i <= n; ++i) {
        r *= i;
        if (r > static_cast<long double>(DBL_MAX)) raise_error(err::overflow);
    }
    return to_double(r);
}

double combin(double n, double k) {
    if (!is_nonnegative_integer(n) || !is_nonnegative_integer(k) || k > n) raise_error(err::range_error);
    // Choosing k or n - k gives the same count, so the shorter loop is used.
    if (k > n - k) k = n - k;
    long double r = 1.0L;
    for (double i = 1; i <= k; ++i) {
        // After step i, r is the number of ways to choose i from n - k + i: combin(5, 2) goes 4,
        // then 4 * 5 / 2 = 10. The final roundl removes any fraction left by rounding.
        r = r * (n - k + i) / i;
        if (r > static_cast<long double>(DBL_MAX)) raise_error(err::overflow);
    }
    return to_double(roundl(r));
}

double rad(double degrees) { return to_double(ext(degrees) * 3.14159265358979323846264338327950288L / 180.0L); }
double deg(double radians) { return to_double(ext(radians) * 180.0L / 3.14159265358979323846264338327950288L); }
double pi() { return 3.141592653589793; }

double sinq(double degrees) { return sinq_sixteenths(ext(degrees) * 16.0L); }
// Cosine is the sine a quarter turn ahead: 0 degrees becomes 1440 sixteenths, the 90-degree entry,
// and gives exactly 1.
double cosq(double degrees) { return sinq_sixteenths((ext(degrees) + 90.0L) * 16.0L); }

}  // namespace lyn::numeric::math
