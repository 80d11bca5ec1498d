// The decimal scanner: exact mantissa accumulation, scaling in the extended format.
#include "tokenizer/decimal_scanner.h"

#include <cfloat>
#include <cmath>

#include "numeric/extended_real.h"

namespace lyn::tokenizer {

using numeric::from_extended;

namespace {

// Reads number text in one pass: the digits build a 64-bit integer, while the point and the
// exponent only adjust a power of ten. A single scaling step in the extended format then precedes
// the narrowing to double, and the range is checked on that result. The consumed count is set
// before any range check, so a failed number can still be stepped over.
constexpr uint64_t kMantissaLimit = uint64_t{1} << 60;
constexpr int kExponentLimit = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 10^n by repeated squaring in the extended format; exact up to 10^27.
long double power_of_ten(int n) {
    // For n = 5 (binary 101) the result takes 10, then 10^4, giving 10^5.
    long double result = 1.0L, factor = 10.0L;
    while (n) {
        if (n & 1) result *= factor;
        n >>= 1;
        if (n) factor *= factor;
    }
    return result;
}

}  // namespace

DecimalScan scan_decimal(const char* text, size_t length) {
    DecimalScan scan;
    size_t i = 0;
    auto at = [&](size_t k) -> char { return k < length ? text[k] : '\0'; };
    // A lone "." passes this test and yields 0 with one character consumed.
    if (!is_digit(at(0)) && at(0) != '.') return scan;

    uint64_t mantissa = 0;
    int decimal_exponent = 0;
    for (; is_digit(at(i)); ++i) {
        // Below 2^60 another digit still fits: ten times the limit is about 1.15e19, under the
        // 64-bit maximum of 1.84e19. Further integer digits only raise the exponent.
        if (mantissa < kMantissaLimit)
            mantissa = mantissa * 10 + static_cast<uint64_t>(at(i) - '0');
        else
            ++decimal_exponent;
    }
    if (at(i) == '.') {
        for (++i; is_digit(at(i)); ++i) {
            if (mantissa >= kMantissaLimit) continue;  // digits beyond the precision are dropped
            mantissa = mantissa * 10 + static_cast<uint64_t>(at(i) - '0');
            // "12.5" becomes 125 with exponent -1.
            --decimal_exponent;
        }
    }
    bool exponent_too_large = false;
    char letter = at(i);
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        ++i;
        bool negative = false;
        // The sign is taken only before a digit: "5E+" consumes "5E" and leaves the "+".
        if ((at(i) == '+' || at(i) == '-') && is_digit(at(i + 1))) negative = at(i++) == '-';
        int written = 0;
        for (; is_digit(at(i)); ++i) {
            // The remaining digits are still consumed, but no longer added, so written cannot
            // overflow.
            if (exponent_too_large) continue;
            written = written * 10 + (at(i) - '0');
            if (written > kExponentLimit) exponent_too_large = true;
        }
        decimal_exponent += negative ? -written : written;
    }
    scan.consumed = static_cast<uint16_t>(i);
    // Tested before the zero mantissa, so "0E2000" fails too.
    if (exponent_too_large) {
        scan.status = DecimalStatus::exponent_too_large;
        return scan;
    }
    if (mantissa == 0) {
        scan.status = DecimalStatus::ok;
        return scan;
    }
    long double scaled = static_cast<long double>(mantissa);
    if (decimal_exponent > 0)
        scaled *= power_of_ten(decimal_exponent);
    else if (decimal_exponent < 0)
        scaled /= power_of_ten(-decimal_exponent);
    double value = from_extended(scaled);
    // The mantissa is nonzero here, so anything below DBL_MIN, subnormals included, counts as too
    // small.
    if (std::isinf(value) || value < DBL_MIN) {
        scan.status = DecimalStatus::out_of_range;
        return scan;
    }
    scan.value = value;
    scan.status = DecimalStatus::ok;
    return scan;
}

}  // namespace lyn::tokenizer
