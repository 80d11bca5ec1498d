// Run-time errors: the numbers from the error table, and the one way to raise them.
// This header includes nothing of ours, so every layer may raise an error.
#pragma once
#include <cstdint>

namespace lyn::err {
enum Number : int {
#define ERROR(ident, number, text) ident = number,
#include "errors/error_table.def"
#undef ERROR
};
}  // namespace lyn::err

namespace lyn::errors {

// A run-time error on its way to the innermost restart point.
// Raised only through raise_error, so that every failure passes one place.
struct RunError {
    int8_t number;  // negative: negated DOS or system error code
};

[[noreturn]] inline void raise_error(int number) { throw RunError{static_cast<int8_t>(number)}; }

}  // namespace lyn::errors

namespace lyn::runtime {
using errors::raise_error;
using errors::RunError;
}  // namespace lyn::runtime
