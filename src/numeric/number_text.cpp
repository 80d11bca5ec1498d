// Number text: exact digit generation on a fixed-size big integer, then the
// rounding and layout rules of STR$ and PRINT.
#include "numeric/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "numeric/real_arithmetic.h"

namespace lyn::numeric {

namespace {

// Unsigned integer of up to 40 32-bit limbs, least significant first: room
// for 2^1078, the largest value the digit loop below meets.
class BigNumber {
public:
    explicit BigNumber(uint64_t v) {
        m_limb[0] = static_cast<uint32_t>(v);
        m_limb[1] = static_cast<uint32_t>(v >> 32);
        m_size = m_limb[1] ? 2 : (m_limb[0] ? 1 : 0);
    }
    bool is_zero() const { return m_size == 0; }

    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < m_size; ++i) {
            uint64_t product = uint64_t{m_limb[i]} * factor + carry;
            m_limb[i] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry) m_limb[m_size++] = static_cast<uint32_t>(carry);
    }
    void multiply_power_of_ten(int n) {
        for (; n >= 9; n -= 9) multiply(1000000000u);
        static constexpr uint32_t kSmall[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (n > 0) multiply(kSmall[n]);
    }
    void shift_left(int bits) {
        if (is_zero() || bits == 0) return;
        int limbs = bits / 32, rest = bits % 32;
        if (rest) {
            uint32_t carry = 0;
            for (int i = 0; i < m_size; ++i) {
                uint32_t v = m_limb[i];
                m_limb[i] = (v << rest) | carry;
                carry = v >> (32 - rest);
            }
            if (carry) m_limb[m_size++] = carry;
        }
        if (limbs) {
            for (int i = m_size - 1; i >= 0; --i) m_limb[i + limbs] = m_limb[i];
            for (int i = 0; i < limbs; ++i) m_limb[i] = 0;
            m_size += limbs;
        }
    }
    friend int compare(const BigNumber& a, const BigNumber& b) {
        if (a.m_size != b.m_size) return a.m_size < b.m_size ? -1 : 1;
        for (int i = a.m_size - 1; i >= 0; --i)
            if (a.m_limb[i] != b.m_limb[i]) return a.m_limb[i] < b.m_limb[i] ? -1 : 1;
        return 0;
    }
    // *this -= other, with *this >= other.
    void subtract(const BigNumber& other) {
        int64_t borrow = 0;
        for (int i = 0; i < m_size; ++i) {
            int64_t d = int64_t{m_limb[i]} - (i < other.m_size ? other.m_limb[i] : 0) - borrow;
            borrow = d < 0;
            m_limb[i] = static_cast<uint32_t>(d + (borrow << 32));
        }
        while (m_size > 0 && m_limb[m_size - 1] == 0) --m_size;
    }

private:
    uint32_t m_limb[40] = {};
    int m_size = 0;
};

// The decimal digits of a positive double one at a time, as r / s = 0.d1d2... .
class DigitSource {
public:
    // Returns the decimal exponent e of x = 0.d1d2... x 10^e.
    int begin(double x) {
        uint64_t bits = real::bits_of(x);
        uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
        int binary_exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
        m_r = BigNumber(mantissa);
        m_s = BigNumber(1);
        if (binary_exponent >= 0)
            m_r.shift_left(binary_exponent);
        else
            m_s.shift_left(-binary_exponent);
        int e = static_cast<int>(std::floor(std::log10(x))) + 1;
        if (e > 0)
            m_s.multiply_power_of_ten(e);
        else
            m_r.multiply_power_of_ten(-e);
        // log10 may be one off near powers of ten.
        while (compare(m_r, m_s) >= 0) {
            m_s.multiply(10);
            ++e;
        }
        for (;;) {
            BigNumber ten_r = m_r;
            ten_r.multiply(10);
            if (compare(ten_r, m_s) >= 0) break;
            m_r = ten_r;
            --e;
        }
        return e;
    }
    char next() {
        if (m_r.is_zero()) return '0';
        m_r.multiply(10);
        char digit = '0';
        while (compare(m_r, m_s) >= 0) {
            m_r.subtract(m_s);
            ++digit;
        }
        return digit;
    }

private:
    BigNumber m_r{0};
    BigNumber m_s{1};
};

bool counts_as_zero(double x) { return real::is_zero(x) || !std::isfinite(x); }

// Integers below 2^64 are common in PRINT; their digits come straight from the integer.
bool small_integer(double x) { return x < 18446744073709551616.0 && x == std::trunc(x); }

// Fills `digits` and returns the exponent; x is positive and not zero.
int generate(double x, char* digits, int count) {
    if (small_integer(x)) {
        char text[24];
        auto end = std::to_chars(text, text + sizeof text, static_cast<uint64_t>(x)).ptr;
        int length = static_cast<int>(end - text);
        for (int i = 0; i < count; ++i) digits[i] = i < length ? text[i] : '0';
        return length;
    }
    DigitSource source;
    int e = source.begin(x);
    for (int i = 0; i < count; ++i) digits[i] = source.next();
    return e;
}

// Adds one to the last of `count` digits; true when the carry ran out of the first.
bool round_up(char* digits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

}  // namespace

int exact_digits(double x, char* digits, int count) {
    if (counts_as_zero(x)) {
        std::memset(digits, '0', static_cast<size_t>(count > 0 ? count : 0));
        return 0;
    }
    return generate(std::fabs(x), digits, count);
}

size_t number_text(double x, int significant_digits, char* out) {
    if (counts_as_zero(x)) {
        out[0] = '0';
        return 1;
    }
    int n = significant_digits < 1
                ? 1
                : (significant_digits > kMaxSignificantDigits ? kMaxSignificantDigits : significant_digits);
    char d[kMaxSignificantDigits + 1];
    int e = generate(std::fabs(x), d, n + 1);
    if (d[n] >= '5' && round_up(d, n)) {
        d[0] = '1';  // all nines: the rest are zeros now
        ++e;
    }
    int length = n;
    while (length > 1 && d[length - 1] == '0') --length;

    char* p = out;
    if (x < 0) *p++ = '-';
    if (e >= -5 && e <= 12) {
        if (e > 0) {
            for (int i = 0; i < e; ++i) *p++ = i < length ? d[i] : '0';
            if (length > e) {
                *p++ = '.';
                for (int i = e; i < length; ++i) *p++ = d[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -e; ++i) *p++ = '0';
            for (int i = 0; i < length; ++i) *p++ = d[i];
        }
    } else {
        *p++ = d[0];
        *p++ = '.';
        if (length == 1) *p++ = '0';
        for (int i = 1; i < length; ++i) *p++ = d[i];
        int shown = e - 1;
        *p++ = 'E';
        *p++ = shown < 0 ? '-' : '+';
        if (shown < 0) shown = -shown;
        *p++ = static_cast<char>('0' + shown / 100);
        *p++ = static_cast<char>('0' + shown / 10 % 10);
        *p++ = static_cast<char>('0' + shown % 10);
    }
    return static_cast<size_t>(p - out);
}

void fixed_number_text(double x, int width, int decimals, char* out) {
    if (width <= 0) return;
    // Kept digits down to 10^-decimals (at most 309 + 600), one for rounding, one for a carry.
    char kept[kMaxFixedWidth + 320];
    int count = 0;
    if (!counts_as_zero(x)) {
        DigitSource source;
        double magnitude = std::fabs(x);
        int e = source.begin(magnitude);
        int n = e + decimals;
        if (n >= 0) {
            kept[0] = '0';  // room for a carry out of the first digit
            for (int i = 1; i <= n; ++i) kept[i] = source.next();
            bool carry = source.next() >= '5' && round_up(kept + 1, n);
            if (carry) kept[0] = '1';
            int start = carry ? 0 : 1;
            count = n + 1 - start;
            std::memmove(kept, kept + start, static_cast<size_t>(count));
        }
    }
    bool nonzero = false;
    for (int i = 0; i < count; ++i) nonzero |= kept[i] != '0';

    // The whole text, built from the right end of a work field.
    char text[kMaxFixedWidth + 330];
    char* end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < decimals; ++i) {
        int k = count - 1 - i;
        *--p = k >= 0 ? kept[k] : '0';
    }
    if (decimals > 0) *--p = '.';
    int integer_digits = count - decimals;
    if (integer_digits <= 0) *--p = '0';
    for (int k = integer_digits - 1; k >= 0; --k) *--p = kept[k];
    if (x < 0 && nonzero) *--p = '-';

    int length = static_cast<int>(end - p);
    if (length >= width) {
        std::memcpy(out, end - width, static_cast<size_t>(width));
    } else {
        std::memset(out, ' ', static_cast<size_t>(width - length));
        std::memcpy(out + (width - length), p, static_cast<size_t>(length));
    }
}

}  // namespace lyn::numeric
