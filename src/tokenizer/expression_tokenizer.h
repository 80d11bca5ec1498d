// The expression tokenizer's routines beyond the LineTokenizer members: the
// pieces that statement forms and the function classes share.
#pragma once
#include <cstdint>

#include "tokenizer/line_tokenizer.h"

namespace lyn::tokenizer::expr {

// A numeric primary (level 15): false, cursors unchanged, when there is none.
bool numeric_primary(LineTokenizer& t);
// A string primary: false, cursors unchanged, when there is none.
bool string_primary(LineTokenizer& t);
// A string expression if the text starts with a string primary; false, cursors
// unchanged, otherwise.
bool string_expression_if_any(LineTokenizer& t);

// A function keyword at the input, with its class routine. On anything but
// taken the cursors are unchanged: no_function when the text is no function
// (keyword, "(" or the closing ")" missing), which the caller reads as a name;
// string_side when it is MIN or MAX of strings, a string primary.
enum class FunctionMatch : uint8_t { taken, no_function, string_side };
FunctionMatch function_primary(LineTokenizer& t);

// A string function at the input (CHR$, MID$, INKEY$ ...): false, cursors
// unchanged, when there is none.
bool string_function(LineTokenizer& t);

// Argument list of a procedure or function call: writes each argument with
// its type code and returns the count. In parentheses (the "(" taken) the
// list ends at ")", and a ")" missing at the end of the line is added to the
// text; without them it ends at the end of the line.
int call_arguments(LineTokenizer& t, bool in_parentheses);

// "@" or FN and a function name with its arguments: [args][968 or 969][f][count].
// want_string selects the string functions (names ending in "$").
bool function_call(LineTokenizer& t, bool want_string);

// A hexadecimal, octal or binary constant body after its prefix:
// base 16, 8 or 2; writes [4][value][2]. No digit is a syntax error.
void radix_constant(LineTokenizer& t, int base);

// Skips blanks, then takes `spelling` (letters compared in any case) and
// writes `shown` to the text. False, nothing consumed, when absent.
bool match_symbol(LineTokenizer& t, const char* spelling, const char* shown);

}  // namespace lyn::tokenizer::expr
