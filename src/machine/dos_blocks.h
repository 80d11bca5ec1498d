// The block routines: the only way the system gets memory beyond its data segment.
// They never raise errors; a null pointer means DOS refused.
#pragma once
#include <cstdint>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::machine {

// Bytes to paragraphs, rounding up with the carry kept (65,535 bytes ask for 4,096).
constexpr uint16_t paragraphs_for(uint32_t bytes) { return static_cast<uint16_t>((bytes + 15) >> 4); }

FarPtr allocate_block(machine::Machine& m, uint16_t bytes);
// Resizes in place when DOS can, else moves; on failure the old block is gone too.
FarPtr resize_block(machine::Machine& m, FarPtr block, uint16_t bytes);
FarPtr allocate_zeroed(machine::Machine& m, uint16_t count, uint16_t element_size);
// DOS's result word: 0 on success, else the DOS error code.
uint16_t release_block(machine::Machine& m, FarPtr block);

}  // namespace lyn::machine
