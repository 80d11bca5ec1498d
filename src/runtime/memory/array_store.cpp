// Array storage: DIM, ERASE and DIM? over DOS blocks.
#include "runtime/memory/array_store.h"

#include "machine/machine.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime::memory {

using machine::paragraphs_for;

namespace ad = array_descriptor;

namespace {
// The data-segment count is a byte: at most 254 full pieces and the last.
constexpr uint64_t kMaxLargeBytes = (uint64_t{254} << 16) | 0xFFFF;
}  // namespace

// One dimension keeps a 32-bit count, so a vector can pass 65,535 elements; with more dimensions
// the count is the product of 16-bit sizes.
uint32_t array_element_count(machine::AddressSpace& mem, FarPtr descriptor) {
    const uint8_t* d = mem.raw(descriptor);
    uint8_t dimensions = d[ad::kDimensions];
    if (dimensions == 0) return 0;
    if (dimensions == 1) return load32(d + ad::kSizes);
    uint32_t count = 1;
    for (int i = 0; i < dimensions; ++i) count *= load16(d + ad::kSizes + 2 * i);
    return count;
}

namespace {
// A block that holds `bytes` bytes from its start and stays inside the address space.
bool block_holds(machine::Machine& machine, uint16_t segment, uint32_t bytes) {
    // Segment 0 is refused before DOS is asked for a block size. The sums below are 64-bit, so a
    // large byte count cannot wrap and seem to fit.
    if (segment == 0) return false;
    uint32_t paragraphs = machine.dos().block_size(segment);
    return uint64_t{paragraphs} * 16 >= bytes &&
           (uint32_t{segment} << 4) + uint64_t{bytes} <= machine::AddressSpace::kSize;
}
}  // namespace

void check_array_data(machine::Machine& machine, FarPtr descriptor, ElementType type) {
    auto& mem = machine.memory();
    const uint8_t* d = mem.raw(descriptor);
    uint8_t dimensions = d[ad::kDimensions];
    if (dimensions == 0) return;
    // This comes before the sizes are read, since their number and the place of the data segment
    // word both follow from the dimension count.
    if (dimensions > ad::kMaxDimensions) raise_error(err::address_wrong);
    uint64_t count = load32(d + ad::kSizes);
    if (dimensions > 1) {
        count = 1;
        for (int i = 0; i < dimensions; ++i) count *= load16(d + ad::kSizes + 2 * i);
    }
    uint64_t bytes = type == ElementType::Boolean ? (count + 7) / 8 : count << kElementShift[static_cast<int>(type)];
    uint16_t segment = load16(d + ad::data_segment_offset(dimensions));
    uint8_t pieces = d[ad::kDataSegments];
    if (pieces == 0) {
        // One block holds less than 64 KB, as allocate_data makes it. The size test also ensures
        // that the cast to 32 bits loses nothing.
        if (bytes >= 0x10000 || !block_holds(machine, segment, static_cast<uint32_t>(bytes)))
            raise_error(err::address_wrong);
        return;
    }
    // The piece count must be the one allocate_data would choose: 160,000 bytes give 2 + 1 = 3.
    // The table's own block is checked before the loop reads segments from it.
    if ((bytes >> 16) + 1 != pieces || !block_holds(machine, segment, 2u * pieces)) raise_error(err::address_wrong);
    for (int i = 0; i < pieces; ++i) {
        uint32_t piece_bytes = i + 1 < pieces ? 0x10000u : static_cast<uint32_t>(bytes & 0xFFFF);
        uint16_t piece = mem.read16((uint32_t{segment} << 4) + 2u * static_cast<uint32_t>(i));
        if (!block_holds(machine, piece, piece_bytes)) raise_error(err::address_wrong);
    }
}

ArrayStore::ArrayStore(machine::Machine& machine, StringStore& strings)
    : m_machine(machine), m_memory(machine.memory()), m_strings(strings) {}

void ArrayStore::create_1d(FarPtr descriptor, ElementType type, int32_t upper_bound, int option_base) {
    uint8_t* d = m_memory.raw(descriptor);
    if (d[ad::kDimensions] != 0) raise_error(err::redimension);
    // Bound 10 with base 0 gives 11 elements. A bound of -2 wraps to 4294967295, which
    // allocate_data turns down as too large for each element type.
    uint32_t count = static_cast<uint32_t>(upper_bound) + 1u - static_cast<uint32_t>(option_base);
    store32(d + ad::kSizes, count);
    // The dimension count is set before the allocation because allocate_data uses it to find the
    // data segment word. If the allocation fails, fail() sets it back to 0.
    d[ad::kDimensions] = 1;
    allocate_data(descriptor, type, count);
}

void ArrayStore::create(FarPtr descriptor, ElementType type, std::span<const int32_t> upper_bounds, int option_base) {
    uint8_t* d = m_memory.raw(descriptor);
    if (d[ad::kDimensions] != 0) raise_error(err::redimension);
    size_t n = upper_bounds.size();
    if (n == 0 || n > ad::kMaxDimensions) raise_error(err::dim_too_big);
    // All bounds are checked before the descriptor changes, so a bad one
    // leaves the array undimensioned.
    uint16_t sizes[ad::kMaxDimensions];
    uint32_t product = 1;
    // The loop runs from the last dimension to the first, and the product so far must be below
    // 65,536 before the next size is multiplied in. The result is then at most 65,535 * 65,535,
    // which fits 32 bits.
    for (size_t i = n; i-- > 0;) {
        auto bound = static_cast<uint32_t>(upper_bounds[i]);
        // The cast makes a size of 65,536 (bound 65,535, base 0) zero, so the size == 0 test
        // refuses it along with bound 0 at base 1. A negative bound has high bits set and fails
        // the first test.
        uint16_t size = static_cast<uint16_t>(bound + 1u - static_cast<uint32_t>(option_base));
        if ((bound >> 16) != 0 || size == 0 || product >= 0x10000) raise_error(err::dim_too_big);
        sizes[i] = size;
        product *= size;
    }
    if (n == 1) {
        store32(d + ad::kSizes, product);
    } else {
        for (size_t i = 0; i < n; ++i) store16(d + ad::kSizes + 2 * i, sizes[i]);
    }
    d[ad::kDimensions] = static_cast<uint8_t>(n);
    allocate_data(descriptor, type, product);
}

// Numeric data all zero; every string element pointing at the shared empty string.
void ArrayStore::fill(uint16_t segment, uint32_t bytes, ElementType type, uint32_t elements) {
    uint32_t base = uint32_t{segment} << 4;
    // Callers pass the block size rounded up to whole paragraphs, so the tail behind the last
    // element is zeroed too.
    m_memory.fill(base, 0, bytes);
    // For strings zero bytes are not enough: each element needs a descriptor address, while
    // `elements` covers only the real ones and not the rounded tail.
    if (type != ElementType::String) return;
    uint8_t* p = m_memory.raw(base);
    FarPtr empty = m_strings.empty_string();
    for (uint32_t i = 0; i < elements; ++i) store_far(p + 4 * i, empty);
}

// Undoes a partial allocation: the first `allocated` pieces and the table (0: none yet) go back to
// DOS. The descriptor then reads as undimensioned, so a later DIM is accepted. Does not return.
void ArrayStore::fail(FarPtr descriptor, const uint16_t* segments, int allocated, uint16_t table, uint16_t dos_error) {
    for (int i = 0; i < allocated; ++i) m_machine.dos().release(segments[i]);
    if (table != 0) m_machine.dos().release(table);
    uint8_t* d = m_memory.raw(descriptor);
    d[ad::kDimensions] = 0;
    d[ad::kDataSegments] = 0;
    // A damaged MCB chain is DOS's error 7; any other refusal is a shortage.
    raise_error(dos_error == machine::dos_error::kArenaTrashed ? err::memory_blocks_destroyed : err::out_of_memory);
}

void ArrayStore::allocate_data(FarPtr descriptor, ElementType type, uint32_t count) {
    auto& dos = m_machine.dos();
    uint8_t* d = m_memory.raw(descriptor);
    uint16_t segment_at = ad::data_segment_offset(d[ad::kDimensions]);
    // 64-bit, so that a huge count cannot wrap to a small block.
    uint64_t bytes = type == ElementType::Boolean ? (uint64_t{count} + 7) / 8
                                                  : uint64_t{count} << kElementShift[static_cast<int>(type)];
    d[ad::kDataSegments] = 0;
    if (bytes < 0x10000) {
        auto block = dos.allocate(paragraphs_for(static_cast<uint32_t>(bytes)));
        if (!block.ok()) fail(descriptor, nullptr, 0, 0, block.error);
        fill(block.value, uint32_t{paragraphs_for(static_cast<uint32_t>(bytes))} << 4, type, count);
        // The segment is stored only after the block has been obtained and filled.
        store16(d + segment_at, block.value);
        return;
    }
    if (bytes > kMaxLargeBytes) fail(descriptor, nullptr, 0, 0, 0);
    // An exact multiple of 64 KB still gets a last piece: 16,384 doubles are 131,072 bytes, so 2
    // full pieces and a third with no elements. check_array_data counts the same way.
    int full = static_cast<int>(bytes >> 16);
    auto last_bytes = static_cast<uint16_t>(bytes);
    int pieces = full + 1;
    auto table = dos.allocate(paragraphs_for(static_cast<uint32_t>(pieces) * 2));
    if (!table.ok()) fail(descriptor, nullptr, 0, 0, table.error);
    // kMaxLargeBytes allows 254 full pieces and a last one, so 255 entries are enough.
    uint16_t segments[255];
    for (int i = 0; i < pieces; ++i) {
        uint16_t paragraphs = i < full ? ad::kPieceParagraphs : paragraphs_for(last_bytes);
        auto piece = dos.allocate(paragraphs);
        if (!piece.ok()) fail(descriptor, segments, i, table.value, piece.error);
        segments[i] = piece.value;
    }
    // Only string pieces use the element counts: 40,000 strings go as 16,384, 16,384 and 7,232.
    // For booleans the figure is not a count of bits, and fill ignores it.
    uint32_t per_piece = 0x10000u >> kElementShift[static_cast<int>(type)];
    // Filling waits until DOS has supplied each piece, so a refusal midway has only blocks to
    // release.
    for (int i = 0; i < pieces; ++i) {
        uint32_t piece_bytes = i < full ? 0x10000u : uint32_t{paragraphs_for(last_bytes)} << 4;
        uint32_t elements = i < full ? per_piece : count - per_piece * static_cast<uint32_t>(full);
        fill(segments[i], piece_bytes, type, elements);
        m_memory.write16((uint32_t{table.value} << 4) + 2u * static_cast<uint32_t>(i), segments[i]);
    }
    d[ad::kDataSegments] = static_cast<uint8_t>(pieces);
    store16(d + segment_at, table.value);
}

void ArrayStore::erase(FarPtr descriptor, ElementType type) {
    uint8_t* d = m_memory.raw(descriptor);
    if (d[ad::kDimensions] == 0) return;
    // The descriptor is verified first, because the steps below walk the elements and release the
    // segments it names.
    check_array_data(m_machine, descriptor, type);
    auto& dos = m_machine.dos();
    uint32_t count = array_element_count(m_memory, descriptor);
    if (type == ElementType::String) {
        for (uint32_t i = 0; i < count; ++i) m_strings.mark_dead(element_address(m_memory, descriptor, i, type));
    }
    // Read before the dimension count is cleared, because the word's place depends on it: offset 8
    // for three dimensions, but 6 once the count is 0.
    uint16_t segment = array_data_segment(m_memory, descriptor);
    uint8_t pieces = d[ad::kDataSegments];
    d[ad::kDimensions] = 0;
    d[ad::kDataSegments] = 0;
    // The pieces go first, since their segments are read from the table, which is released last.
    // For a one-block array the loop does not run and `segment` is the data block.
    for (int i = 0; i < pieces; ++i)
        dos.release(m_memory.read16((uint32_t{segment} << 4) + 2u * static_cast<uint32_t>(i)));
    dos.release(segment);
}

}  // namespace lyn::runtime::memory
