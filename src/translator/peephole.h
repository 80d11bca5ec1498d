// Peephole optimiser: rewrites one token line, in place, into a shorter or faster one that
// computes the same values.
//
// It runs on every accepted line after name resolution and before token numbers become
// primitive addresses. Phase 1 repeats passes over the line until one changes nothing:
// constant folding with the run-time's own arithmetic, integer-to-real conversions moved
// out so that integer arithmetic and comparisons stay in integers, operations with a
// constant operand turned into forms that carry it inline, v = v op x turned into
// update-in-place tokens, string constants joined and measured. Phase 2 then picks the
// compact encodings of constants and duplicates. The line never grows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyn::translator {

enum class PeepholePhases : uint8_t {
    both,        // what every stored line gets
    first_only,  // phase 1 alone, for tests and dumps
};

// `line` holds a well-formed token line whose end token (0) sits at `end_token`; the words
// after it are not touched. Returns the new position of the end token (the number of words
// before it). A line that does not step cleanly to its end token is left as it is.
size_t optimise_line(uint16_t* line, size_t end_token, PeepholePhases phases = PeepholePhases::both);

}  // namespace lyn::translator
