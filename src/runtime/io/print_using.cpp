// PRINT USING fields: finding them in the format and laying numbers and strings out in them.
#include "runtime/io/print_using.h"

#include <array>
#include <cmath>
#include <cstring>

#include "numeric/number_text.h"

namespace lyn::runtime::io {

using numeric::fixed_number_text;
using numeric::kDefaultSignificantDigits;
using numeric::kMaxFixedWidth;
using numeric::kNumberTextMax;
using numeric::number_text;

namespace {

// Formats items one at a time against a shared UsingFormat, whose `at` is the only state carried
// between calls. Each call copies literal text up to the next field of its kind, consumes that
// field and leaves `at` behind it, so items must come in statement order and using_rest last. A
// numeric field is first parsed into a NumericField; then the rounded digits are laid into its
// positions from right to left, which lets the sign and dollar float next to the number. Field
// width is a minimum: digits that do not fit widen the output.
constexpr uint8_t kEscape = '_';

bool in_range(const UsingFormat& f, size_t i) { return i < f.length; }
// Reading past the end gives 0, which is no digit mark, so the lookahead of numeric_field_starts
// needs no length checks.
uint8_t at(const UsingFormat& f, size_t i) { return in_range(f, i) ? f.chars[i] : 0; }
bool digit_mark(uint8_t c) { return c == '#' || c == '$' || c == '*'; }

// A lone sign, dollar or star is literal text: "-5" starts no field, while "-#", "**" and "+.#"
// do. A decimal point counts only directly before '#', so a full stop in running text is copied.
bool numeric_field_starts(const UsingFormat& f, size_t i) {
    const uint8_t c = at(f, i), next = at(f, i + 1);
    if (c == '#') return true;
    if (c == f.decimal_point) return next == '#';
    if (c == '$' || c == '*' || c == '+' || c == '-')
        return digit_mark(next) || (next == f.decimal_point && at(f, i + 2) == '#');
    return false;
}

bool numeric_field_char(const UsingFormat& f, uint8_t c) {
    return digit_mark(c) || c == '+' || c == '-' || c == '^' || c == f.decimal_point || c == f.thousands;
}

// Copies literal format characters from f.at up to the position where `is_field` holds.
template <class IsField>
bool copy_to_field(UsingFormat& f, UsingOutput& out, IsField is_field) {
    while (in_range(f, f.at)) {
        // An underscore as the very last character has nothing to escape and is copied as itself.
        if (f.chars[f.at] == kEscape && in_range(f, f.at + 1u)) {
            out.put(f.chars[f.at + 1u]);
            f.at = static_cast<uint16_t>(f.at + 2);
        } else if (is_field(f.at)) {
            // f.at stays on the first character of the field; the caller consumes it.
            return true;
        } else {
            out.put(f.chars[f.at++]);
        }
    }
    return false;
}

// The layout of one numeric field.
struct NumericField {
    std::array<uint8_t, 256> int_slots{};  // 'd' digit position or 't' thousands separator
    int int_count = 0;
    // Counts only the positions left of the point that belong to digits. A leading sign adds a
    // slot to int_slots but not to this count.
    int digit_slots = 0;
    int decimals = 0;
    bool point = false;
    int carets = 0;
    uint8_t fill = ' ';
    bool dollar = false;
    uint8_t leading_sign = 0;   // '+' or '-' when the field starts with one
    uint8_t trailing_sign = 0;  // '+' or '-' when it ends with one
};

NumericField parse_field(const UsingFormat& f, size_t begin, size_t end) {
    NumericField n;
    if (f.chars[begin] == '+' || f.chars[begin] == '-') {
        // The sign's own position: it floats next to the first digit.
        n.leading_sign = f.chars[begin++];
        n.int_slots[static_cast<size_t>(n.int_count++)] = 'd';
    }
    // A trailing sign is taken only without a leading one, so a field has at most one explicit
    // sign.
    if (end > begin && (f.chars[end - 1] == '+' || f.chars[end - 1] == '-') && !n.leading_sign)
        n.trailing_sign = f.chars[--end];
    for (size_t i = begin; i < end; ++i) {
        const uint8_t c = f.chars[i];
        if (c == '^') {
            ++n.carets;
        } else if (c == f.decimal_point && !n.point) {
            n.point = true;
        } else if (c == f.thousands && !n.point) {
            n.int_slots[static_cast<size_t>(n.int_count++)] = 't';
        } else {
            if (c == '*') n.fill = '*';
            if (c == '$') n.dollar = true;
            // Behind the point, whatever is not a caret is one more decimal place. "$#,###.##^^^^"
            // gives five digit slots, one separator, two decimals and four carets.
            if (n.point) {
                ++n.decimals;
            } else {
                n.int_slots[static_cast<size_t>(n.int_count++)] = 'd';
                ++n.digit_slots;
            }
        }
    }
    return n;
}

// Integer and fraction digits of |x| rounded to `decimals`.
struct Digits {
    std::array<char, kMaxFixedWidth + 1> text{};
    // int_part and fraction point into this object's own text, so a filled Digits must not be
    // copied: the copy would still point into the source.
    const char* int_part = nullptr;
    int int_length = 0;
    const char* fraction = nullptr;
    bool zero = true;
};

void rounded_digits(double magnitude, int decimals, Digits& d) {
    constexpr int kMaxDecimals = kMaxFixedWidth - 320;  // room for 309 integer digits
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    fixed_number_text(magnitude, kMaxFixedWidth, decimals, d.text.data());
    int i = 0;
    while (d.text[static_cast<size_t>(i)] == ' ') ++i;
    d.int_part = &d.text[static_cast<size_t>(i)];
    while (i < kMaxFixedWidth && d.text[static_cast<size_t>(i)] != '.') ++i, ++d.int_length;
    d.fraction = i < kMaxFixedWidth ? &d.text[static_cast<size_t>(i + 1)] : "";
    // Looks at the rounded text, not the value, so 0.001 with two decimals counts as zero.
    for (int k = 0; k < kMaxFixedWidth; ++k)
        if (d.text[static_cast<size_t>(k)] > '0' && d.text[static_cast<size_t>(k)] <= '9') d.zero = false;
}

void lay_out(const NumericField& n, double x, const UsingFormat& f, UsingOutput& out) {
    const bool negative_input = x < 0;
    double magnitude = std::fabs(x);
    int exponent = 0;
    // Without a sign in the field, the minus of a negative number uses up a digit position, so the
    // exponent form must scale to one integer digit less.
    int reserve = (negative_input && !n.leading_sign && !n.trailing_sign) ? 1 : 0;
    const int int_digits = n.digit_slots - reserve > 0 ? n.digit_slots - reserve : 0;
    Digits d;
    // Zero has no logarithm and infinities and NaN cannot be scaled, so they skip this and keep
    // exponent 0.
    if (n.carets && magnitude != 0 && std::isfinite(magnitude)) {
        int integer_digits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        // Scales so that the integer digits fill the field. -1234 in "##.##^^^^" has two slots
        // less one for the minus: the exponent is 4 - 1 = 3 and the output "-1.23E+03".
        exponent = integer_digits - int_digits;
        magnitude = magnitude / std::pow(10.0, exponent);
        rounded_digits(magnitude, n.decimals, d);
        // Rounding can carry into a new digit: 9.996 in "#.##^^^^" becomes "10.00", so it is
        // redone as 0.9996 with exponent 1 and prints "1.00E+01".
        if (d.int_length > (int_digits ? int_digits : 1) || (int_digits == 0 && d.int_part[0] != '0')) {
            ++exponent;
            // rounded_digits only adds to int_length and only clears `zero`, so it needs a fresh
            // object.
            d = Digits{};
            rounded_digits(magnitude / 10, n.decimals, d);
        }
    } else {
        rounded_digits(magnitude, n.decimals, d);
    }
    // A number that rounds to zero loses its minus: -0.004 in "#.##" prints "0.00".
    const bool negative = negative_input && !d.zero;
    int int_length = d.int_length;
    // With no digit position before the point the lone zero is dropped, so 0.5 prints as ".50" in
    // ".##" and "+.50" in "+.##".
    if (int_length == 1 && d.int_part[0] == '0' && n.digit_slots == 0) int_length = 0;

    uint8_t pending_sign = 0;
    if (n.leading_sign)
        pending_sign = negative ? '-' : n.leading_sign == '+' ? '+' : ' ';
    else if (negative && !n.trailing_sign)
        pending_sign = '-';
    bool dollar_pending = n.dollar;

    // Right to left into a reversed buffer.
    std::array<uint8_t, kMaxFixedWidth + 300> rev{};
    size_t len = 0;
    int left = int_length;  // digits still to place
    // The dollar goes first because the buffer is reversed: it lands beside the digits with the
    // sign to its left, so -12 in "$####" gives " -$12".
    auto put_pending = [&]() {
        if (dollar_pending) {
            rev[len++] = '$';
            dollar_pending = false;
            return true;
        }
        if (pending_sign) {
            rev[len++] = pending_sign;
            pending_sign = 0;
            return true;
        }
        return false;
    };
    for (int s = n.int_count - 1; s >= 0; --s) {
        if (n.int_slots[static_cast<size_t>(s)] == 't') {
            // A separator appears only between digits already placed and digits still to come. In
            // "##,###", 1234 gives " 1,234", while 12 gets the fill character in that position.
            rev[len++] = left > 0 && left < int_length ? f.thousands : n.fill;
            continue;
        }
        if (left > 0)
            rev[len++] = static_cast<uint8_t>(d.int_part[--left]);
        else if (!put_pending())
            rev[len++] = n.fill;
    }
    while (left > 0) rev[len++] = static_cast<uint8_t>(d.int_part[--left]);  // wider than the field: nothing lost
    // A sign or dollar that found no free position is added in front, so -123 in "##" prints
    // "-123".
    while (put_pending()) {
    }
    std::array<uint8_t, kMaxFixedWidth + 300> text{};
    size_t t = 0;
    while (len) text[t++] = rev[--len];
    if (n.point) {
        text[t++] = f.decimal_point;
        for (int k = 0; k < n.decimals; ++k) text[t++] = static_cast<uint8_t>(d.fraction[k] ? d.fraction[k] : '0');
    }
    if (n.carets) {
        text[t++] = 'E';
        text[t++] = exponent < 0 ? '-' : '+';
        char e[8];
        int e_len = 0;
        for (int v = exponent < 0 ? -exponent : exponent; v || e_len == 0; v /= 10)
            e[e_len++] = static_cast<char>('0' + v % 10);
        // 'E' and the exponent's sign stand for two carets and the remaining ones set the minimum
        // digits: exponent 5 prints "E+05" with four carets and "E+005" with five.
        for (int k = e_len; k < n.carets - 2; ++k) text[t++] = '0';
        while (e_len) text[t++] = static_cast<uint8_t>(e[--e_len]);
    }
    if (n.trailing_sign) text[t++] = negative ? '-' : n.trailing_sign == '+' ? '+' : ' ';
    out.put(text.data(), t);
}

class StringOutput final : public UsingOutput {
public:
    using UsingOutput::put;
    void put(const uint8_t* chars, size_t count) override { text.append(reinterpret_cast<const char*>(chars), count); }
    std::string text;
};

}  // namespace

void using_string(UsingFormat& f, const uint8_t* s, uint16_t length, UsingOutput& out) {
    auto is_field = [&](size_t i) {
        const uint8_t c = f.chars[i];
        if (c == '!' || c == '&') return true;
        if (c != '\\') return false;
        // A backslash opens a field only if another one follows; otherwise it is literal text.
        for (size_t k = i + 1; k < f.length; ++k)
            if (f.chars[k] == '\\') return true;
        return false;
    };
    if (!copy_to_field(f, out, is_field)) {
        out.put('?');
        out.put(s, length);
        return;
    }
    const uint8_t c = f.chars[f.at];
    if (c == '!') {
        out.put(length ? s[0] : ' ');
        ++f.at;
    } else if (c == '&') {
        out.put(s, length);
        ++f.at;
    } else {
        size_t close = f.at + 1u;
        while (f.chars[close] != '\\') ++close;
        const size_t width = close - f.at + 1;
        const size_t shown = length < width ? length : width;
        out.put(s, shown);
        for (size_t k = shown; k < width; ++k) out.put(' ');
        f.at = static_cast<uint16_t>(close + 1);
    }
}

void using_number(UsingFormat& f, double x, int significant_digits, UsingOutput& out) {
    if (!copy_to_field(f, out, [&](size_t i) { return numeric_field_starts(f, i); })) {
        char text[kNumberTextMax];
        size_t n = number_text(x, significant_digits, text);
        out.put('?');
        out.put(reinterpret_cast<const uint8_t*>(text), n);
        return;
    }
    // The field takes every following mark, so "##-##" is one field; two fields need some other
    // character between them.
    size_t end = f.at;
    while (end < f.length && numeric_field_char(f, f.chars[end])) ++end;
    NumericField field = parse_field(f, f.at, end);
    f.at = static_cast<uint16_t>(end);
    lay_out(field, x, f, out);
}

void using_rest(UsingFormat& f, UsingOutput& out) {
    // With a test that accepts nothing, leftover field marks are copied as plain text while
    // underscores still escape.
    copy_to_field(f, out, [](size_t) { return false; });
}

std::string format_number(const std::string& format, double x) {
    UsingFormat f;
    f.chars = reinterpret_cast<const uint8_t*>(format.data());
    f.length = static_cast<uint16_t>(format.size());
    StringOutput out;
    // "Total ##.# kg" with 7.5 gives "Total ", then " 7.5"; using_rest adds " kg".
    using_number(f, x, kDefaultSignificantDigits, out);
    using_rest(f, out);
    return out.text;
}

}  // namespace lyn::runtime::io
