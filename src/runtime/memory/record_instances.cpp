// Record instances over the DOS memory services.
#include "runtime/memory/record_instances.h"

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/dos_blocks.h"

namespace lyn::runtime::memory {

machine::FarPtr allocate_record(machine::Machine& m, uint16_t size_bytes) {
    if (size_bytes == 0) raise_error(err::type_undefined);
    uint16_t paragraphs = paragraphs_for(size_bytes);
    auto block = m.dos().allocate(paragraphs);
    if (!block.ok()) raise_error(err::out_of_memory);
    m.memory().fill(uint32_t{block.value} << 4, 0, uint32_t{paragraphs} << 4);
    return {0, block.value};
}

machine::FarPtr allocate_record_block(machine::Machine& m, uint32_t bytes) {
    constexpr uint32_t kMaxBytes = 0xFFFFu << 4;
    if (bytes == 0 || bytes > kMaxBytes) raise_error(err::dim_too_big);
    uint16_t paragraphs = paragraphs_for(bytes);
    auto block = m.dos().allocate(paragraphs);
    if (!block.ok()) raise_error(err::out_of_memory);
    m.memory().fill(uint32_t{block.value} << 4, 0, uint32_t{paragraphs} << 4);
    return {0, block.value};
}

void release_record(machine::Machine& m, machine::FarPtr instance) {
    if (!instance.is_null()) m.dos().release(instance.segment);
}

}  // namespace lyn::runtime::memory
