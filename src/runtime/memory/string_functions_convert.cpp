// Conversions between numbers and strings: radix and decimal text, STR$,
// VAL and VAL?, the binary forms MKx$ / CVx and Microsoft Binary Format.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "numeric/number_text.h"
#include "numeric/real_arithmetic.h"
#include "errors/run_error.h"
#include "runtime/memory/raw_words.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"
#include "tokenizer/decimal_scanner.h"

namespace lyn::runtime::memory {

namespace real = numeric::real;
using numeric::fixed_number_text;
using numeric::kMaxFixedWidth;
using numeric::kNumberTextMax;
using numeric::number_text;

namespace {

// The digit field of the radix conversions: 39 digits and room to spare.
constexpr int kDigitField = 40;
// Widths are cut to this limit, so digits written backwards from the end of a kDigitField buffer
// cannot run past its start.
constexpr int kMaxDigitWidth = kDigitField - 1;

const uint8_t* bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// A negative width becomes 0, which gives an empty string, and a width above 39 becomes 39. No
// error is raised for either.
int clamp_width(int32_t w) { return w < 0 ? 0 : (w > kMaxDigitWidth ? kMaxDigitWidth : w); }

// Writes the lowest `count` digits of n (base 2^bits) ending at `end`; returns the first.
char* radix_digits(uint32_t n, int bits, int count, char* end) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // With bits = 4 the mask is 15, so n = 0x2F yields 'F' first and then '2' to its left. Once n
    // has run out, the remaining places are filled with '0'.
    uint32_t mask = (1u << bits) - 1;
    for (int i = 0; i < count; ++i) {
        *--end = kDigits[n & mask];
        // Shifting a 32-bit value by 32 or more is undefined in C++, so that case is answered with
        // 0 directly.
        n = bits < 32 ? n >> bits : 0;
    }
    // end has moved down by count, so it now points at the leftmost digit. A count of 0 writes
    // nothing and returns end unchanged.
    return end;
}

// Writes the lowest `count` decimal digits of n ending at `end`.
char* decimal_digits(uint32_t n, int count, char* end) {
    // The count decides the length, not the number: 42 with count 5 gives "00042", and 12345 with
    // count 2 gives "45".
    for (int i = 0; i < count; ++i) {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return end;
}

// Any other character yields 99, above every base used here, so the test d >= base in scan() ends
// the number on it without a separate check.
int digit_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// For text the scanner found out of range: true when the number is too large
// rather than too small, judged by the power of ten of its leading digit.
bool magnitude_too_large(const uint8_t* t, uint32_t n) {
    uint32_t i = 0;
    // Tracks the number as 0.d... x 10^order, where d is the first nonzero digit. "1E400" ends at
    // 1 + 400 = 401, too large; "0.001E-400" ends at -2 - 400 = -402, too small.
    long order = 0;
    bool significant = false;
    for (; i < n && is_digit(t[i]); ++i)
        if (significant || t[i] != '0') {
            // Leading zeros don't count, but once a nonzero digit is seen every later digit before
            // the point raises the order, zeros included.
            significant = true;
            ++order;
        }
    if (i < n && t[i] == '.')
        for (++i; i < n && is_digit(t[i]); ++i)
            if (!significant) {
                // Zeros directly after the point lower the order until the first nonzero digit:
                // 0.05 is 0.5 x 10^-1, so its order is -1. Digits after that one have no
                // influence.
                if (t[i] != '0')
                    significant = true;
                else
                    --order;
            }
    if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        bool negative = i < n && t[i] == '-';
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        long written = 0;
        // The cap keeps a long run of exponent digits from overflowing written, while staying far
        // beyond what a double can hold.
        for (; i < n && is_digit(t[i]); ++i) written = std::min(written * 10 + (t[i] - '0'), 100000L);
        order += negative ? -written : written;
    }
    // The sign alone is enough because the text is already known to be out of range, so order lies
    // far from 0 on one side or the other.
    return order > 0;
}

// Overflow travels as a flag instead of being raised inside scan(), so that a caller holding a
// temporary can release it before the error leaves the function.
struct ValResult {
    ValScan scan;
    bool overflow = false;
};

// Shared by scan_val, string_val and string_val_count. The consumed count runs from the start of
// chars, so it includes leading spaces, prefix and sign: two spaces followed by "$1F" give the
// value 31 and a count of 5.
ValResult scan(const uint8_t* chars, uint16_t length) {
    ValResult result;
    uint32_t i = 0;
    while (i < length && chars[i] == ' ') ++i;
    // An empty or blank string has no number, and the result goes back untouched.
    if (i == length) return result;

    // Bits per digit of the prefixed forms; it stays 0 when there is no prefix, which sends the
    // text on to the decimal branch.
    int bits = 0;
    uint32_t digits_at = i;
    if (chars[i] == '$') {
        bits = 4;
        digits_at = i + 1;
    } else if (chars[i] == '%') {
        bits = 1;
        digits_at = i + 1;
    } else if (chars[i] == '&') {
        bits = 4;  // "&" and any other character: hexadecimal, that character not consumed
        digits_at = i + 1;
        // Reads as 0 when "&" is the last character, so none of the letter cases match and the
        // digit loop finds nothing. "&B1" matches no letter case either: B stays a digit, and the
        // value is 0xB1 = 177.
        uint8_t letter = i + 1 < length ? chars[i + 1] : 0;
        if (letter == 'H' || letter == 'h')
            digits_at = i + 2;
        else if (letter == 'X' || letter == 'x')
            bits = 1, digits_at = i + 2;
        else if (letter == 'O' || letter == 'o' || letter == 'Q' || letter == 'q')
            bits = 3, digits_at = i + 2;
    }
    if (bits) {
        uint32_t value = 0;
        uint32_t at = digits_at;
        int base = 1 << bits;
        for (; at < length; ++at) {
            int d = digit_value(chars[at]);
            // The first character that is no digit of this base ends the number: "&O178" stops at
            // the 8 with the value 15 and a count of 4.
            if (d >= base) break;
            // Computed in 64 bits so the test below can see a carry out of 32 bits. "$123456789"
            // keeps eight digits, value 0x12345678, and leaves the 9 unconsumed.
            uint64_t next = (uint64_t{value} << bits) | static_cast<uint32_t>(d);
            if (next > 0xFFFFFFFFu) break;  // the value would pass 32 bits
            value = static_cast<uint32_t>(next);
        }
        if (at == digits_at) return result;  // a prefix without digits is no number
        // The 32 bits are read as a signed number, so "$FFFFFFFF" gives -1.
        result.scan.value = static_cast<int32_t>(value);
        result.scan.consumed = static_cast<uint16_t>(at);
        return result;
    }

    bool negative = false;
    uint32_t number_at = i;
    // A sign is recognized here, after the prefix test, so it belongs to decimal numbers. The
    // scanner gets the text behind it, and the sign is applied to the value afterwards.
    if (chars[i] == '+' || chars[i] == '-') {
        negative = chars[i] == '-';
        ++number_at;
    }
    const char* text = reinterpret_cast<const char*>(chars + number_at);
    uint32_t rest = length - number_at;
    tokenizer::DecimalScan decimal = tokenizer::scan_decimal(text, rest);
    // Leaves before consumed is set, so spaces or a sign in front of something that is no number
    // are not counted as read.
    if (decimal.status == tokenizer::DecimalStatus::no_number) return result;
    // Set ahead of the switch, so that a number out of range still reports how many characters it
    // took.
    result.scan.consumed = static_cast<uint16_t>(number_at + decimal.consumed);
    switch (decimal.status) {
        case tokenizer::DecimalStatus::ok:
            result.scan.value = negative ? real::negate(decimal.value) : decimal.value;
            break;
        case tokenizer::DecimalStatus::out_of_range:
            // Too small is an underflow, which gives 0 as in the arithmetic.
            result.overflow = magnitude_too_large(chars + number_at, decimal.consumed);
            break;
        default:  // an exponent above 1,000 makes the whole number 0
            break;
    }
    return result;
}

// The binary forms: the first `size` bytes of a, or null when a is shorter.
template <size_t size, typename Read>
auto read_binary(StringStore& store, FarPtr a, Read read) {
    // The view points into the argument's block, so the bytes are copied out before the temporary
    // is released, and read works on the local buffer.
    StringValue v = store.value(a);
    uint8_t buffer[size] = {};
    bool long_enough = v.length >= size;
    if (long_enough) std::memcpy(buffer, v.chars, size);
    store.release_temporary(a);
    // A string that is too short gives the zero of the reader's return type instead of an error.
    // Characters beyond the first size bytes are ignored.
    return long_enough ? read(buffer) : decltype(read(buffer)){};
}

// Bytes from a string can form any bit pattern. NaN becomes 0 and an infinity the largest double
// of its sign, so what leaves here is finite.
double from_ieee(double x) {
    if (std::isnan(x)) return 0.0;
    if (std::isinf(x)) return x < 0 ? -DBL_MAX : DBL_MAX;
    return x;
}

}  // namespace

// ==== Radix and decimal text ====

FarPtr string_radix(StringStore& store, uint32_t n, int bits_per_digit) {
    char field[kDigitField];
    // Starts at 1 so that 0 still prints as "0".
    int count = 1;
    // Adds one for every further group of bits: 0x1F with 4 bits leaves 1 after the first shift,
    // hence 2 digits. The longest case, 32 binary digits, fits the field. bits_per_digit must be
    // at least 1, or the loop would not end.
    for (uint32_t rest = n >> bits_per_digit; rest; rest >>= bits_per_digit) ++count;
    char* first = radix_digits(n, bits_per_digit, count, field + kDigitField);
    return make_temporary(store, bytes(first), static_cast<uint16_t>(count));
}

// The string has exactly the clamped width: 0xABC in width 2 gives "BC", in width 5 "00ABC".
FarPtr string_radix_width(StringStore& store, uint32_t n, int bits_per_digit, int32_t w) {
    char field[kDigitField];
    int count = clamp_width(w);
    char* first = radix_digits(n, bits_per_digit, count, field + kDigitField);
    return make_temporary(store, bytes(first), static_cast<uint16_t>(count));
}

FarPtr string_dec(StringStore& store, int32_t n) {
    char field[kDigitField];
    // The result code needs no check: a 32-bit integer takes at most 11 characters, sign included,
    // and the field has 40.
    auto end = std::to_chars(field, field + kDigitField, n).ptr;
    return make_temporary(store, bytes(field), static_cast<uint16_t>(end - field));
}

FarPtr string_dec_width(StringStore& store, int32_t n, int32_t w) {
    char field[kDigitField];
    int count = clamp_width(w);
    // Negating in unsigned arithmetic also works for -2147483648, whose magnitude 2147483648 does
    // not fit an int32_t.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    char* end = field + kDigitField;
    char* first = end - count;
    // The minus sign takes the first place of the width: -42 in width 5 gives "-0042", and in
    // width 1 just "-". With width 0, first equals end, so the count test keeps the sign from
    // being written behind the field.
    if (n < 0 && count > 0) {
        decimal_digits(magnitude, count - 1, end);
        *first = '-';
    } else {
        decimal_digits(magnitude, count, end);
    }
    return make_temporary(store, bytes(first), static_cast<uint16_t>(count));
}

// ==== Number text ====

FarPtr string_str(StringStore& store, double x, int significant_digits) {
    char text[kNumberTextMax];
    size_t length = number_text(x, significant_digits, text);
    return make_temporary(store, bytes(text), static_cast<uint16_t>(length));
}

FarPtr string_str_width(StringStore& store, double x, int32_t w, int significant_digits) {
    // As unsigned, a negative width becomes a huge one and fails the same limit test as a width
    // that is too large.
    uint32_t width = static_cast<uint32_t>(w);
    if (width > kMaxStrWidth) raise_error(err::string_too_long);
    char text[kNumberTextMax];
    size_t length = number_text(x, significant_digits, text);
    char field[kMaxStrWidth];
    // A text that is too long keeps its right-hand end: "12.5" in width 3 becomes "2.5". A shorter
    // one is padded with spaces on the left.
    if (length >= width) {
        std::memcpy(field, text + (length - width), width);
    } else {
        std::memset(field, ' ', width - length);
        std::memcpy(field + (width - length), text, length);
    }
    return make_temporary(store, bytes(field), static_cast<uint16_t>(width));
}

FarPtr string_str_fixed(StringStore& store, double x, int32_t w, int32_t d) {
    uint32_t width = static_cast<uint32_t>(w);
    // This test must come before the buffer is filled, since the width is also the number of
    // characters taken from field. A negative width fails it through the unsigned cast.
    if (width > static_cast<uint32_t>(kMaxFixedWidth)) raise_error(err::string_too_long);
    // The decimals are held between 0 and the width; w is known to be non-negative here.
    int decimals = d < 0 ? 0 : std::min(d, w);
    char field[kMaxFixedWidth];
    fixed_number_text(x, w, decimals, field);
    return make_temporary(store, bytes(field), static_cast<uint16_t>(width));
}

// ==== VAL ====

ValScan scan_val(const uint8_t* chars, uint16_t length) {
    // Works on plain characters and holds no temporary, so the overflow can be raised straight
    // away.
    ValResult result = scan(chars, length);
    if (result.overflow) raise_error(err::overflow);
    return result.scan;
}

double string_val(StringStore& store, FarPtr a) {
    StringValue v = store.value(a);
    ValResult result = scan(v.chars, v.length);
    // Released before the error test, so that an overflow does not leave the argument's slot
    // occupied.
    store.release_temporary(a);
    if (result.overflow) raise_error(err::overflow);
    return result.scan.value;
}

int32_t string_val_count(StringStore& store, FarPtr a) {
    StringValue v = store.value(a);
    ValResult result = scan(v.chars, v.length);
    store.release_temporary(a);
    // The overflow flag is ignored on purpose of the count: a number too large for VAL still
    // reports its characters without an error.
    return result.scan.consumed;
}

// ==== Binary forms of numbers ====

FarPtr string_mki(StringStore& store, int32_t n) {
    uint8_t out[2];
    // Keeps the low 16 bits: 70000 is stored as 4464, with no range check.
    store16(out, static_cast<uint16_t>(n));
    return make_temporary(store, out, 2);
}

FarPtr string_mkl(StringStore& store, int32_t n) {
    uint8_t out[4];
    store32(out, static_cast<uint32_t>(n));
    return make_temporary(store, out, 4);
}

FarPtr string_mks(StringStore& store, double x) {
    uint8_t out[4];
    store32(out, real::to_single(x));
    return make_temporary(store, out, 4);
}

FarPtr string_mkd(StringStore& store, double x) {
    uint8_t out[8];
    // Copies the double's bytes as they lie in memory; from_ieee_double reads them back the same
    // way, so the two must stay in step.
    std::memcpy(out, &x, 8);
    return make_temporary(store, out, 8);
}

FarPtr string_mksmbf(StringStore& store, double x) {
    uint8_t out[4];
    to_mbf_single(x, out);
    return make_temporary(store, out, 4);
}

FarPtr string_mkdmbf(StringStore& store, double x) {
    uint8_t out[8];
    to_mbf_double(x, out);
    return make_temporary(store, out, 8);
}

int32_t string_cvi(StringStore& store, FarPtr a) {
    return read_binary<2>(store, a, [](const uint8_t* p) { return int32_t{load16(p)}; });
}
int32_t string_cvl(StringStore& store, FarPtr a) {
    // The unsigned word is reinterpreted as signed, so four bytes of 255 give -1.
    return read_binary<4>(store, a, [](const uint8_t* p) { return static_cast<int32_t>(load32(p)); });
}
double string_cvs(StringStore& store, FarPtr a) {
    return read_binary<4>(store, a, [](const uint8_t* p) { return from_ieee_single(p); });
}
double string_cvd(StringStore& store, FarPtr a) {
    return read_binary<8>(store, a, [](const uint8_t* p) { return from_ieee_double(p); });
}
double string_cvsmbf(StringStore& store, FarPtr a) {
    // The result skips from_ieee because the format, as decoded in from_mbf, has no patterns for
    // infinity or NaN.
    return read_binary<4>(store, a, [](const uint8_t* p) { return from_mbf_single(p); });
}
double string_cvdmbf(StringStore& store, FarPtr a) {
    return read_binary<8>(store, a, [](const uint8_t* p) { return from_mbf_double(p); });
}

double from_ieee_single(const uint8_t in[4]) {
    uint32_t bits = load32(in);
    // An exponent field of 0 covers both zeros and the denormals, so tiny singles and -0 come back
    // as plain 0.
    if ((bits & 0x7F800000u) == 0) return 0.0;  // zero and denormals
    float f = std::bit_cast<float>(bits);
    // Infinity must be caught while the value is still a single, to give the largest single;
    // from_ieee would turn it into the largest double. NaN is left to from_ieee.
    if (std::isinf(f)) return f < 0 ? -FLT_MAX : FLT_MAX;
    return from_ieee(f);
}

double from_ieee_double(const uint8_t in[8]) {
    double x;
    std::memcpy(&x, in, 8);
    if (real::is_zero(x)) return 0.0;
    return from_ieee(x);
}

// ==== Microsoft Binary Format ====
//
//   single:  [m7..0] [m15..8] [s m22..16] [exponent]       value = 1.m x 2^(exponent - 129)
//   double:  [m7..0] ... [m47..40] [s m54..48] [exponent]  exponent 0: the value is 0

namespace {
// x = f x 2^k with 0.5 <= f < 1; MBF's exponent byte is k + 128.
template <int mantissa_bits>
void to_mbf(double x, uint8_t* out, int size) {
    // Clearing first lets the early returns below leave a valid zero, since an exponent byte of 0
    // means 0. Zero, NaN, infinities and underflow end that way.
    std::memset(out, 0, static_cast<size_t>(size));
    if (real::is_zero(x) || !std::isfinite(x)) return;
    int k;
    // For 1.0 this gives f = 0.5 and k = 1, hence the exponent byte 129.
    double f = std::frexp(std::fabs(x), &k);
    // Scales f to an integer whose top bit is set: 0.5 with 24 bits is 0x800000. Singles can be
    // rounded here; for 56 bits the 53 bits of a double fit exactly.
    uint64_t m = static_cast<uint64_t>(std::llround(std::ldexp(f, mantissa_bits)));
    if (m >> mantissa_bits) {  // rounding carried into the next power of two
        m >>= 1;
        ++k;
    }
    int exponent = k + 128;
    if (exponent < 1) return;
    // Too large for the exponent byte: the value becomes the largest one the format can hold, with
    // its sign kept below.
    if (exponent > 255) {
        exponent = 255;
        m = (uint64_t{1} << mantissa_bits) - 1;
    }
    for (int i = 0; i < size - 1; ++i) out[i] = static_cast<uint8_t>(m >> (8 * i));
    // The top mantissa bit is 1 for every nonzero value, so it is not stored and its place carries
    // the sign. 1.0 becomes the single 00 00 00 81, and -1.0 becomes 00 00 80 81.
    out[size - 2] = static_cast<uint8_t>((out[size - 2] & 0x7F) | (x < 0 ? 0x80 : 0));
    out[size - 1] = static_cast<uint8_t>(exponent);
}

template <int mantissa_bits>
double from_mbf(const uint8_t* in, int size) {
    int exponent = in[size - 1];
    if (exponent == 0) return 0.0;
    uint64_t m = 0;
    for (int i = 0; i < size - 1; ++i) m |= uint64_t{in[i]} << (8 * i);
    // Drops the sign bit, which sits in the place of the mantissa's top bit; the next step puts
    // the implied 1 back there.
    m &= (uint64_t{1} << (mantissa_bits - 1)) - 1;
    m |= uint64_t{1} << (mantissa_bits - 1);
    // For the bytes of 1.0, m is 2^23 and the power is 129 - 128 - 24 = -23, which gives 1. The
    // wider type is used because a 56-bit mantissa can hold more bits than the 53 of a double;
    // from_extended makes the double.
    long double value = std::ldexp(static_cast<long double>(m), exponent - 128 - mantissa_bits);
    double result = real::from_extended(value);
    return (in[size - 2] & 0x80) ? -result : result;
}
}  // namespace

// The bit counts include the implied top bit, so 24 goes with three mantissa bytes and 56 with
// seven; the last byte is the exponent. The two arguments must be changed together.
void to_mbf_single(double x, uint8_t out[4]) { to_mbf<24>(x, out, 4); }
void to_mbf_double(double x, uint8_t out[8]) { to_mbf<56>(x, out, 8); }
double from_mbf_single(const uint8_t in[4]) { return from_mbf<24>(in, 4); }
double from_mbf_double(const uint8_t in[8]) { return from_mbf<56>(in, 8); }

}  // namespace lyn::runtime::memory
