// Record instances: one zero-filled DOS block per variable of a TYPE.
#pragma once
#include <cstdint>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime::memory {

// (size + 15) / 16 paragraphs, all zero. Raises 32 for a record type of size 0
// and -8 when DOS refuses.
machine::FarPtr allocate_record(machine::Machine& m, uint16_t size_bytes);
// A zero-filled block of `bytes` (up to 1 MB) for an array of records; raises 10 for
// more than one block can hold and -8 when DOS refuses.
machine::FarPtr allocate_record_block(machine::Machine& m, uint32_t bytes);
// Null (no instance) is left alone, and so is a record that is not a block of its
// own: an element of a record array lent to a VAR parameter (see lent_record).
void release_record(machine::Machine& m, machine::FarPtr instance);
// The far address of the record `offset` bytes (at least 1) into the block at
// `segment` (an element of a record array): the block's segment while the offset
// fits, so that VARPTRs of neighbours differ by the record size. Its offset is
// never 0, so it never looks like a block of its own, which always starts there.
machine::FarPtr lent_record(uint16_t segment, uint32_t offset);
inline bool is_lent(machine::FarPtr instance) { return instance.offset != 0; }

}  // namespace lyn::runtime::memory
