// The text of a run-time error number.
#pragma once
#include <cstdint>
#include <string>

namespace lyn::runtime {

// The table text, or null when no entry has this number.
const char* error_message(int number);
// ERR$(n): the table text, else "Error" and a sign and three digits ("Error  200", "Error -055").
std::string err_string(int32_t number);
// The editor's form: the table text, else "Error #" with "-" and three digits.
std::string editor_error_text(int number);

}  // namespace lyn::runtime
