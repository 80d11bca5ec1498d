// Record instances over the DOS memory services.
#include "runtime/memory/record_instances.h"

#include "machine/machine.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"

namespace lyn::runtime::memory {

using machine::paragraphs_for;

// The caller owns the block and gives it back through release_record. The offset of 0 marks it as
// a block of its own.
machine::FarPtr allocate_record(machine::Machine& m, uint16_t size_bytes) {
    if (size_bytes == 0) raise_error(err::type_undefined);
    uint16_t paragraphs = paragraphs_for(size_bytes);
    auto block = m.dos().allocate(paragraphs);
    if (!block.ok()) raise_error(err::out_of_memory);
    // The fill covers whole paragraphs: a record of 20 bytes takes 2 paragraphs, and all 32 bytes
    // are cleared.
    m.memory().fill(uint32_t{block.value} << 4, 0, uint32_t{paragraphs} << 4);
    return {0, block.value};
}

machine::FarPtr allocate_record_block(machine::Machine& m, uint32_t bytes) {
    constexpr uint32_t kMaxBytes = 0xFFFFu << 4;
    // The upper limit of 1,048,560 bytes is 65,535 paragraphs, the largest count that fits the
    // 16-bit value below.
    if (bytes == 0 || bytes > kMaxBytes) raise_error(err::dim_too_big);
    uint16_t paragraphs = paragraphs_for(bytes);
    auto block = m.dos().allocate(paragraphs);
    if (!block.ok()) raise_error(err::out_of_memory);
    m.memory().fill(uint32_t{block.value} << 4, 0, uint32_t{paragraphs} << 4);
    return {0, block.value};
}

void release_record(machine::Machine& m, machine::FarPtr instance) {
    if (!instance.is_null() && !is_lent(instance)) m.dos().release(instance.segment);
}

machine::FarPtr lent_record(uint16_t segment, uint32_t offset) {
    if (offset <= 0xFFFF) return {static_cast<uint16_t>(offset), segment};
    // Past the first 64 KB: the segment moves up, leaving an offset of 1 to 16.
    auto step = static_cast<uint16_t>((offset - 1) >> 4);
    // Offset 0x10000 gives a step of 0xFFF and an offset of 0x10, the same linear address. Without
    // the - 1 above, the offset would come out as 0.
    return {static_cast<uint16_t>(offset - (uint32_t{step} << 4)), static_cast<uint16_t>(segment + step)};
}

}  // namespace lyn::runtime::memory
