// MALLOC, MFREE, MSHRINK and FRE: DOS blocks and store figures for BASIC
// programs, as 32-bit values with the segment in the high word.
#pragma once
#include <cstdint>

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime::memory {

class StringStore;

// n >= 0: a block of (n + 15) / 16 paragraphs, its address seg:0; n < 0: the
// largest block DOS could supply, in bytes, and nothing allocated. A refusal
// raises the negated DOS error (-8).
int32_t basic_malloc(machine::Machine& m, int32_t n);
// Releases the block at the high word; a refusal raises the negated DOS error
// (-9 for an address that is no block). Returns 0.
int32_t basic_mfree(machine::Machine& m, int32_t address);
// Resizes the block to n / 16 paragraphs. Never raises: 0 on success, else
// high word all ones and the DOS error in the low word.
int32_t basic_mshrink(machine::Machine& m, int32_t address, int32_t n);
// FRE() without an argument: bytes left in the current arena; with one,
// after a compaction.
int32_t basic_fre(StringStore& strings, bool with_argument);

}  // namespace lyn::runtime::memory
