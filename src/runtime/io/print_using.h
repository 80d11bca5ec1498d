// PRINT USING: the format string consumed item by item, string fields
// (! & \..\ ) and numeric fields (# $ * + - ^, decimal point, thousands
// separator), "_" taking the next format character literally.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lyn::runtime::io {

// The statement's format and where the next item's search starts.
struct UsingFormat {
    const uint8_t* chars = nullptr;
    uint16_t length = 0;
    uint16_t at = 0;
    uint8_t decimal_point = '.';
    uint8_t thousands = ',';
};

// Where formatted text goes (a fixed buffer of the caller; no allocation per item).
class UsingOutput {
public:
    virtual void put(const uint8_t* chars, size_t count) = 0;
    void put(uint8_t ch) { put(&ch, 1); }

protected:
    ~UsingOutput() = default;
};

// One string item; without a field left in the format "?" and the whole string.
void using_string(UsingFormat& f, const uint8_t* s, uint16_t length, UsingOutput& out);
// One numeric item; without a field left "?" and the number's standard text.
void using_number(UsingFormat& f, double x, int significant_digits, UsingOutput& out);
// The end of the statement: the rest of the format.
void using_rest(UsingFormat& f, UsingOutput& out);

// For tests: the text of one number in a format of its own.
std::string format_number(const std::string& format, double x);

}  // namespace lyn::runtime::io
