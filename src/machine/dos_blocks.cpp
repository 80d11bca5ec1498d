// The block routines over the DOS memory services.
#include "machine/dos_blocks.h"

#include <algorithm>

#include "machine/machine.h"

namespace lyn::machine {

// Zero bytes gives a null pointer without asking DOS. A granted block starts at offset 0 of the
// segment DOS returned.
FarPtr allocate_block(machine::Machine& m, uint16_t bytes) {
    if (bytes == 0) return {};
    auto result = m.dos().allocate(paragraphs_for(bytes));
    if (!result.ok()) return {};
    return {0, result.value};
}

// When DOS cannot resize in place, the data moves to a new block, so the caller must go on with
// the returned pointer.
FarPtr resize_block(machine::Machine& m, FarPtr block, uint16_t bytes) {
    uint16_t paragraphs = paragraphs_for(bytes);
    if (m.dos().resize(block.segment, paragraphs).ok()) return block;
    uint16_t old_paragraphs = m.dos().block_size(block.segment);
    auto fresh = m.dos().allocate(paragraphs);
    if (fresh.ok()) {
        // Only the smaller size is copied. The count is 32 bits wide because 4,096 paragraphs make
        // 65,536 bytes.
        uint32_t count = uint32_t{std::min(old_paragraphs, paragraphs)} << 4;
        m.memory().move(uint32_t{fresh.value} << 4, uint32_t{block.segment} << 4, count);
    }
    // Released only after the copy, which still reads from it.
    m.dos().release(block.segment);
    if (!fresh.ok()) return {};
    return {0, fresh.value};
}

FarPtr allocate_zeroed(machine::Machine& m, uint16_t count, uint16_t element_size) {
    // Multiplied in 32 bits so that 300 * 300 = 90,000 is refused instead of wrapping.
    uint32_t bytes = uint32_t{count} * element_size;
    if (bytes == 0 || bytes > 0xFFFF) return {};
    FarPtr block = allocate_block(m, static_cast<uint16_t>(bytes));
    if (!block.is_null()) m.memory().fill(block.linear(), 0, bytes);
    return block;
}

uint16_t release_block(machine::Machine& m, FarPtr block) {
    auto result = m.dos().release(block.segment);
    return result.ok() ? 0 : result.error;
}

}  // namespace lyn::machine
