// Converting a tokenized line from token numbers to token words (primitive addresses) and back.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyn::translator {

// Replaces each token number by its primitive address, stepping over the
// operands, up to and including the end token 0. Returns the words converted
// (the end token included). The line must end with token 0.
size_t convert_line(uint16_t* line);
// The reverse, for writing program files: token words back to token numbers.
size_t convert_line_back(uint16_t* line);

}  // namespace lyn::translator
