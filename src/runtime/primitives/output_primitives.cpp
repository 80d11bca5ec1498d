// The number text of STR$, and text to the screen through BIOS teletype.
#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "runtime/run_state.h"

namespace lyn::runtime {

using numeric::number_text;

// Turns reals into text and sends text to the screen one character at a time. number_text takes 15
// significant digits from snprintf, drops trailing zeros, and rebuilds the number in plain or
// exponent form according to its size. print_text also keeps r.print_column up to date.
std::string number_text(double x) {
    // Negative zero compares equal too, so it never prints as -0.
    if (x == 0.0) return "0";
    char buf[40];
    // 15 significant digits: d.dddddddddddddde+XX
    std::snprintf(buf, sizeof buf, "%.14e", x);
    std::string s(buf);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t e_at = s.find('e');
    // 123.45 gives the digits 12345 and exponent 3, the number of digits before the point.
    int exponent = std::stoi(s.substr(e_at + 1)) + 1;  // value = 0.d1d2... x 10^exponent
    std::string digits = s.substr(0, 1) + s.substr(2, e_at - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    // 999999999999 still prints in full; 1E12 has exponent 13 and becomes 1.0E+012.
    if (exponent >= -5 && exponent <= 12) {
        if (exponent > 0) {
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), static_cast<size_t>(exponent)));
            // Restores zeros stripped above: 1200 has the digits 12 and exponent 4.
            whole.append(static_cast<size_t>(exponent) - whole.size(), '0');
            out += whole;
            if (digits.size() > static_cast<size_t>(exponent)) {
                out.push_back('.');
                out.append(digits, static_cast<size_t>(exponent));
            }
        } else {
            out.append("0.");
            out.append(static_cast<size_t>(-exponent), '0');
            out.append(digits);
        }
        return out;
    }
    out.push_back(digits[0]);
    out.push_back('.');
    if (digits.size() > 1)
        out.append(digits, 1);
    else
        out.push_back('0');
    char tail[16];
    int shown = exponent - 1;
    std::snprintf(tail, sizeof tail, "E%c%03d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
    return out + tail;
}

void print_text(Run& r, std::string_view cp437) {
    for (char c : cp437) {
        machine::Registers regs;
        regs.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        regs.bx = 0x0007;
        r.machine.interrupts().raise(0x10, regs);
        if (c == '\r' || c == '\n')
            r.print_column = 0;
        else
            ++r.print_column;
    }
    // The hook gets the whole text once, after the last character has been output.
    if (r.hooks.echo_text) r.hooks.echo_text(cp437);
}

}  // namespace lyn::runtime
