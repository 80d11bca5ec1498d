// The decimal scanner: the one reader of decimal number text, shared by the
// expression tokenizer and the run-time's VAL.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyn::tokenizer {

enum class DecimalStatus : uint8_t {
    ok,
    no_number,          // the text does not start with a digit or "."
    out_of_range,       // too large for a double, or nonzero and too small
    exponent_too_large  // the written exponent passed 1,000 in magnitude
};

struct DecimalScan {
    double value = 0.0;     // 0 unless the status is ok
    uint16_t consumed = 0;  // characters of the number, failed ones included
    DecimalStatus status = DecimalStatus::no_number;
    bool ok() const { return status == DecimalStatus::ok; }
};

// Reads an unsigned decimal number at the start of text (at most length
// characters; a zero byte also ends it): digits, an optional "." and digits,
// an optional exponent letter E, e, D or d with an optional sign and digits.
// The sign of the whole number is the caller's business.
DecimalScan scan_decimal(const char* text, size_t length);

}  // namespace lyn::tokenizer
