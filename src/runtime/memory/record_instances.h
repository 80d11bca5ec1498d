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
// Null (no instance) is left alone.
void release_record(machine::Machine& m, machine::FarPtr instance);

}  // namespace lyn::runtime::memory
