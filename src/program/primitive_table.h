// Token numbers and primitive addresses. In a code block each token is the
// 16-bit near address of its run-time primitive; the word just below each
// primitive's entry holds its token number, so the two convert both ways.
//
//   code segment:  0010: [token 0][entry 0][token 1][entry 1] ...
//                  each entry is 4 bytes: the token word, then the entry point
#pragma once
#include <cstdint>

#include "tokenizer/token_catalogue.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::program {

inline constexpr uint16_t kTokenCount = tokens::token_count;
inline constexpr uint16_t kFirstEntry = 0x0012;

constexpr uint16_t primitive_address(uint16_t token) { return static_cast<uint16_t>(kFirstEntry + token * 4u); }

// Writes the token words below the entries into the machine's code segment.
void install_primitive_table(machine::Machine& m);
// The token number stored below an entry; the caller guarantees a valid entry
// address (program memory holds nothing else), else the result is a bad token.
uint16_t token_at_address(machine::Machine& m, uint16_t address);
constexpr bool is_primitive_address(uint16_t address) {
    return address >= kFirstEntry && (address - kFirstEntry) % 4 == 0 && (address - kFirstEntry) / 4 < kTokenCount;
}
constexpr uint16_t token_of_primitive(uint16_t address) { return static_cast<uint16_t>((address - kFirstEntry) / 4); }

}  // namespace lyn::program
