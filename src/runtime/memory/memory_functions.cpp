// MALLOC, MFREE, MSHRINK and FRE over the DOS memory services and the string store.
#include "runtime/memory/memory_functions.h"

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime::memory {

namespace {
uint16_t segment_of(int32_t address) { return static_cast<uint16_t>(static_cast<uint32_t>(address) >> 16); }
int32_t refused(uint16_t dos_error) { return static_cast<int32_t>(0xFFFF0000u | dos_error); }
}  // namespace

int32_t basic_malloc(machine::Machine& m, int32_t n) {
    if (n < 0) return static_cast<int32_t>(uint32_t{m.dos().largest_free_block()} << 4);
    // More than 65,535 paragraphs is beyond any DOS block; it must not wrap to a small one.
    uint32_t paragraphs = (static_cast<uint32_t>(n) + 15) >> 4;
    if (paragraphs > 0xFFFF) raise_error(-static_cast<int>(machine::dos_error::kInsufficientMemory));
    auto block = m.dos().allocate(static_cast<uint16_t>(paragraphs));
    if (!block.ok()) raise_error(-static_cast<int>(block.error));
    return static_cast<int32_t>(uint32_t{block.value} << 16);
}

int32_t basic_mfree(machine::Machine& m, int32_t address) {
    auto result = m.dos().release(segment_of(address));
    if (!result.ok()) raise_error(-static_cast<int>(result.error));
    return 0;
}

int32_t basic_mshrink(machine::Machine& m, int32_t address, int32_t n) {
    uint32_t paragraphs = static_cast<uint32_t>(n) >> 4;
    if (paragraphs > 0xFFFF) return refused(machine::dos_error::kInsufficientMemory);
    auto result = m.dos().resize(segment_of(address), static_cast<uint16_t>(paragraphs));
    return result.ok() ? 0 : refused(result.error);
}

int32_t basic_fre(StringStore& strings, bool with_argument) {
    if (with_argument) strings.compact(0);
    return strings.free_in_current_arena();
}

}  // namespace lyn::runtime::memory
