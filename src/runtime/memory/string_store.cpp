// String store: block placement, temporaries and the compacting collector.
#include "runtime/memory/string_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/raw_words.h"

namespace lyn::runtime::memory {

namespace {
using machine::AddressSpace;

// Globals in the data segment, offsets from m_globals.
constexpr uint16_t kCurrentSegment = 0;
// Free offset of the current arena. Between compactions this is the valid mark for that arena,
// while the used field of its table entry may lag behind.
constexpr uint16_t kFreeOffset = 2;
constexpr uint16_t kArenaCount = 4;
constexpr uint16_t kArenaTable = 8;  // kMaxArenas entries of {segment, used}
constexpr uint16_t kGlobalBytes = kArenaTable + StringStore::kMaxArenas * 4;

constexpr uint16_t kOwnerOffset = 0;
// A zero owner segment marks a dead block, which is how squeeze and merge_into tell what to drop.
// Owners must therefore have a nonzero segment.
constexpr uint16_t kOwnerSegment = 2;
constexpr uint16_t kLength = 4;

// Added in 32 bits so that lengths near 65535 cannot wrap round. The longest length that passes is
// 32760.
inline bool too_long(uint16_t length) { return uint32_t{length} + 7 > 32767; }
}  // namespace

// When the variable is set, whatever its value, allocations of nonempty strings compact first and
// append_in_place declines, so blocks move as early as they can.
bool StringStore::stress_compaction = std::getenv("LYN_STRESS_COMPACT") != nullptr;

StringStore::StringStore(machine::Machine& machine)
    : m_machine(machine), m_memory(machine.memory()), m_scratch(kMaxLength) {
    auto& data = machine.data();
    // One zeroed block serves as the shared "" of all owners. Its length and owner are 0, and the
    // code below tests for its address before marking a block dead.
    m_empty = data.reserve(8);
    m_globals = data.reserve(kGlobalBytes);
    m_slots = data.reserve(kTemporarySlots * 4);
    m_memory.fill(m_empty.linear(), 0, 8);
    m_memory.fill(m_globals.linear(), 0, kGlobalBytes);
    m_memory.fill(m_slots.linear(), 0, kTemporarySlots * 4);
    // These host pointers are kept for the life of the store, so the reserved areas must stay
    // where they are.
    m_globals_raw = m_memory.raw(m_globals);
    m_slots_raw = m_memory.raw(m_slots);
}

// ---- layout ----

uint8_t* StringStore::raw(uint32_t linear) { return m_memory.raw(linear); }

// A block's header, or null when a damaged descriptor points past the end of memory.
uint8_t* StringStore::block_pointer(FarPtr block) {
    uint32_t linear = block.linear();
    // The header has to lie inside memory before its length may be read; then the characters that
    // length claims are checked as well.
    if (linear + kHeaderBytes > AddressSpace::kSize) return nullptr;
    uint8_t* p = raw(linear);
    if (linear + kHeaderBytes + load16(p + kLength) > AddressSpace::kSize) return nullptr;
    return p;
}

// The table lives in the data segment, where a POKE can reach it: a count past
// the table is read as a full table.
int StringStore::arena_count() const { return std::min<int>(load16(m_globals_raw + kArenaCount), kMaxArenas); }
void StringStore::set_arena_count(int count) { store16(m_globals_raw + kArenaCount, static_cast<uint16_t>(count)); }

// The used field is up to date for the arenas before the last one; for the current arena,
// compact() first writes the free offset into it.
ArenaEntry StringStore::arena(int index) const {
    const uint8_t* p = m_globals_raw + kArenaTable + index * 4;
    return {load16(p), load16(p + 2)};
}
void StringStore::set_arena(int index, ArenaEntry entry) {
    uint8_t* p = m_globals_raw + kArenaTable + index * 4;
    store16(p, entry.segment);
    store16(p + 2, entry.used);
}

uint16_t StringStore::current_segment() const { return load16(m_globals_raw + kCurrentSegment); }
uint16_t StringStore::free_offset() const { return load16(m_globals_raw + kFreeOffset); }
// Segment and offset describe one position and are set together, so that put_block cannot combine
// the offset of one arena with the segment of another.
void StringStore::set_current(uint16_t segment, uint16_t offset) {
    store16(m_globals_raw + kCurrentSegment, segment);
    store16(m_globals_raw + kFreeOffset, offset);
}

// ---- life cycle ----

bool StringStore::initialise() {
    // A second call keeps the existing arena and its strings.
    if (arena_count() > 0) return true;
    auto result = m_machine.dos().allocate(kArenaParagraphs);
    // Nothing has been changed yet, so the store still counts as having no arena.
    if (!result.ok()) return false;
    set_arena(0, {result.value, 0});
    set_arena_count(1);
    set_current(result.value, 0);
    return true;
}

void StringStore::clear() {
    int count = arena_count();
    // Starts at 1 because the first arena is kept and reused; the others go back to DOS.
    for (int i = 1; i < count; ++i) {
        m_machine.dos().release(arena(i).segment);
        set_arena(i, {0, 0});
    }
    // Temporaries are freed even when there is no arena. Descriptors of variables are not reset
    // here, so the caller must not go on using their old blocks.
    std::memset(m_slots_raw, 0, kTemporarySlots * 4);
    if (count == 0) return;
    set_arena_count(1);
    set_arena(0, {arena(0).segment, 0});
    set_current(arena(0).segment, 0);
}

// ---- allocation ----

// Places a block at the free offset of the current arena; room has been made.
void StringStore::put_block(FarPtr owner, uint16_t length) {
    FarPtr block{free_offset(), current_segment()};
    uint8_t* p = raw(block.linear());
    // Links both ways: the header names the owner and, at the end, the owner's descriptor names
    // the block. Compaction finds the descriptor through the header, so the two must agree.
    store_far(p + kOwnerOffset, owner);
    store16(p + kLength, length);
    store16(m_globals_raw + kFreeOffset, static_cast<uint16_t>(block.offset + block_bytes(length)));
    store_far(raw(owner.linear()), block);
}

void StringStore::allocate_for_owner(FarPtr owner, uint16_t length) {
    if (too_long(length)) raise_error(err::string_too_long);
    uint8_t* owner_raw = raw(owner.linear());
    FarPtr old = load_far(owner_raw);
    // The shared empty block belongs to no single owner and must not be marked dead, so it is
    // handled apart from real blocks.
    if (old == m_empty) {
        if (length == 0) return;
    } else if (!old.is_null()) {
        if (uint8_t* p = block_pointer(old)) {
            // A block of the right length is reused with its old characters still in it; the
            // caller overwrites them.
            if (load16(p + kLength) == length) return;
            // Clearing the owner makes the block dead. Its bytes stay in place until a compaction
            // slides others over them, which assign() relies on when its source lies in the old
            // block.
            store32(p + kOwnerOffset, 0);
        }
    }
    // The owner holds "" until its new block exists, so that a failing
    // compaction leaves it pointing at a valid string.
    store_far(owner_raw, m_empty);
    if (length == 0) return;
    uint16_t size = block_bytes(length);
    // The end of a block must stay below kArenaBytes. compact() either makes that room or raises
    // an error, so put_block needs no test of its own.
    if (stress_compaction || uint32_t{free_offset()} + size >= kArenaBytes) compact(size);
    put_block(owner, length);
}

FarPtr StringStore::allocate_temporary(uint16_t length) {
    if (too_long(length)) raise_error(err::string_too_long);
    int index = 0;
    while (index < kTemporarySlots && load32(m_slots_raw + index * 4) != 0) ++index;
    // A slot holding 0:0 is free; running out means that one expression holds too many
    // intermediate strings at once.
    if (index == kTemporarySlots) raise_error(err::expression_too_complex);
    FarPtr slot = temporary_slot(index);
    if (length == 0) {
        // Storing the address of the shared block, which is not 0:0, marks the slot as taken even
        // though the string needs no room.
        store_far(m_slots_raw + index * 4, m_empty);
        return slot;
    }
    // The slot stays free (0:0) while compaction runs, and after it fails.
    uint16_t size = block_bytes(length);
    if (stress_compaction || uint32_t{free_offset()} + size >= kArenaBytes) compact(size);
    put_block(slot, length);
    return slot;
}

void StringStore::release_temporary(FarPtr descriptor) {
    // Descriptors outside the slot table are left alone, so callers can pass any string argument
    // without knowing whether it is temporary.
    if (!is_temporary(descriptor)) return;
    // Must come before the slot is cleared, since the block is found through it.
    mark_dead(descriptor);
    store32(raw(descriptor.linear()), 0);
}

void StringStore::release_all_temporaries() {
    for (int i = 0; i < kTemporarySlots; ++i) {
        if (load32(m_slots_raw + i * 4) == 0) continue;
        mark_dead(temporary_slot(i));
        store32(m_slots_raw + i * 4, 0);
    }
}

// ---- values ----

StringValue StringStore::value(FarPtr descriptor) {
    // The returned pointer refers to the block itself and holds until the next compaction, so it
    // must not be kept across an allocation.
    FarPtr block = load_far(raw(descriptor.linear()));
    const uint8_t* p = block_pointer(block);
    // A descriptor that points past the end of memory reads as an empty string instead of leading
    // to an access outside it.
    if (!p) return {raw(m_empty.linear()) + kHeaderBytes, 0};
    return {p + kHeaderBytes, load16(p + kLength)};
}

FarPtr StringStore::chars_address(FarPtr descriptor) { return load_far(raw(descriptor.linear())) + kHeaderBytes; }

bool StringStore::source_in_memory(const uint8_t* chars) const {
    // Compares addresses as integers, because the pointer may belong to an unrelated object and
    // ordering such pointers directly is not defined.
    auto base = reinterpret_cast<uintptr_t>(m_memory.raw(0u));
    auto at = reinterpret_cast<uintptr_t>(chars);
    return at >= base && at < base + AddressSpace::kSize;
}

void StringStore::assign(FarPtr owner, const uint8_t* chars, uint16_t length) {
    if (too_long(length)) raise_error(err::string_too_long);
    StringValue current = value(owner);
    // Equal length means the block can be overwritten in place. The null test is needed because
    // 0:0 would be read as a block at address 0, whose length word could match by chance.
    if (current.length == length && load_far(raw(owner.linear())) != FarPtr{}) {
        std::memmove(const_cast<uint8_t*>(current.chars), chars, length);
        return;
    }
    // A source inside emulated memory may be a string block that compaction moves.
    uint16_t size = block_bytes(length);
    // Must stay the same condition as in allocate_for_owner; otherwise a compaction could move the
    // source without the copy having been made.
    bool compacts = stress_compaction || uint32_t{free_offset()} + size >= kArenaBytes;
    if (length != 0 && compacts && source_in_memory(chars)) {
        std::memcpy(m_scratch.data(), chars, length);
        chars = m_scratch.data();
    }
    allocate_for_owner(owner, length);
    // The target address is looked up again, since the allocation gave the owner another block.
    // memmove allows for a source that overlaps it.
    if (length != 0) std::memmove(this->chars(owner), chars, length);
}

bool StringStore::append_in_place(FarPtr owner, FarPtr added) {
    // A false result leaves everything as it was, and the caller has to join the strings another
    // way.
    if (stress_compaction) return false;
    const FarPtr block = load_far(raw(owner.linear()));
    // Growing in place works at the free offset, which lies in the current arena, so a block
    // elsewhere is declined.
    if (block.is_null() || block == m_empty || block.segment != current_segment()) return false;
    uint8_t* p = block_pointer(block);
    if (!p || load_far(p + kOwnerOffset) != owner) return false;
    const uint16_t old_length = load16(p + kLength);
    const uint32_t old_end = uint32_t{block.offset} + block_bytes(old_length);
    const StringValue extra = value(added);
    const uint32_t new_length = uint32_t{old_length} + extra.length;
    if (new_length > kMaxLength) return false;
    const uint32_t end = uint32_t{block.offset} + block_bytes(static_cast<uint16_t>(new_length));
    // The owner's block is the last one, so the added characters go straight behind it once the
    // new end is known to fit.
    if (old_end == free_offset()) {
        if (end >= kArenaBytes) return false;
        std::memmove(p + kHeaderBytes + old_length, extra.chars, extra.length);
        release_temporary(added);
    } else {
        // The temporary's block is the one after: its characters move down over its header.
        const FarPtr next = load_far(raw(added.linear()));
        // The other usable case: the added string is a temporary whose block directly follows the
        // owner's and is itself the last one. Anything else is declined before a byte has moved.
        if (!is_temporary(added) || next != FarPtr{static_cast<uint16_t>(old_end), block.segment} ||
            old_end + block_bytes(extra.length) != free_offset())
            return false;
        std::memmove(p + kHeaderBytes + old_length, extra.chars, extra.length);
        store32(raw(added.linear()), 0);  // the slot is free; its block is gone
    }
    // Length and free offset change once the characters are in place, which turns the two pieces
    // into one block.
    store16(p + kLength, static_cast<uint16_t>(new_length));
    store16(m_globals_raw + kFreeOffset, static_cast<uint16_t>(end));
    return true;
}

// Leaves the owner's descriptor untouched, so the caller has to overwrite it afterwards or it
// would go on naming a dead block.
void StringStore::mark_dead(FarPtr owner) {
    FarPtr block = load_far(raw(owner.linear()));
    if (block.is_null() || block == m_empty) return;
    if (uint8_t* p = block_pointer(block)) store32(p + kOwnerOffset, 0);
}

void StringStore::set_empty(FarPtr owner) {
    mark_dead(owner);
    store_far(raw(owner.linear()), m_empty);
}

// The shared empty block keeps its owner 0:0 for ever.
void StringStore::write_owner_link(FarPtr owner, FarPtr block) {
    if (block.is_null() || block == m_empty) return;
    if (uint8_t* p = block_pointer(block)) store_far(p + kOwnerOffset, owner);
}

FarPtr StringStore::load_owner_block(FarPtr owner) { return load_far(raw(owner.linear())); }

// Hands the block over without copying characters: just the descriptors and the owner link change.
void StringStore::transfer(FarPtr from, FarPtr to) {
    // With equal descriptors the steps below would mark the block dead and then empty its owner.
    if (from == to) return;
    FarPtr block = load_far(raw(from.linear()));
    // The target's old block is reached through its descriptor, so it has to be marked before the
    // descriptor is overwritten.
    mark_dead(to);
    store_far(raw(to.linear()), block.is_null() ? m_empty : block);
    write_owner_link(to, block);
    // A temporary becomes a free slot, while a variable is left holding "".
    store_far(raw(from.linear()), is_temporary(from) ? FarPtr{} : m_empty);
}

void StringStore::swap(FarPtr a, FarPtr b) {
    if (a == b) return;
    // Both descriptors are read before either is written; then the headers are given their new
    // owners, or compaction would update the wrong descriptors.
    FarPtr block_a = load_far(raw(a.linear()));
    FarPtr block_b = load_far(raw(b.linear()));
    store_far(raw(a.linear()), block_b);
    store_far(raw(b.linear()), block_a);
    write_owner_link(a, block_b);
    write_owner_link(b, block_a);
}

// ---- compaction ----

// Slides the live blocks of one arena down over its dead ones; returns the new used mark.
uint16_t StringStore::squeeze(int target) {
    ArenaEntry entry = arena(target);
    uint8_t* base = raw(uint32_t{entry.segment} << 4);
    // read visits the blocks in order while write marks the end of those kept. With a live block
    // of 20 bytes, a dead one of 30 and a live one of 10, the last moves from 50 to 20 and the
    // result is 30.
    uint32_t read = 0;
    uint32_t write = 0;
    while (read < entry.used) {
        uint8_t* p = base + read;
        uint16_t size = block_bytes(load16(p + kLength));
        if (read + size > entry.used) break;  // a damaged header: what follows is lost
        if (load16(p + kOwnerSegment) != 0) {
            if (write != read) {
                std::memmove(base + write, p, size);
                // Taken from the moved copy, because the move may have overwritten the old header.
                // Just the offset in the descriptor changes, as the block stays in its segment.
                FarPtr owner = load_far(base + write + kOwnerOffset);
                if (owner.linear() + 4 <= AddressSpace::kSize)
                    store16(raw(owner.linear()), static_cast<uint16_t>(write));
            }
            write += size;
        }
        read += size;
    }
    return static_cast<uint16_t>(write);
}

// Pulls every live block of a later arena that still fits into the target.
uint16_t StringStore::merge_into(int target, uint16_t used, int source) {
    uint16_t target_segment = arena(target).segment;
    uint8_t* to = raw(uint32_t{target_segment} << 4);
    ArenaEntry from = arena(source);
    uint8_t* base = raw(uint32_t{from.segment} << 4);
    uint32_t at = 0;
    while (at < from.used) {
        uint8_t* p = base + at;
        uint16_t size = block_bytes(load16(p + kLength));
        if (at + size > from.used) break;
        // Blocks that don't fit are skipped and stay in the source, so a smaller one further on
        // can still be taken.
        if (load16(p + kOwnerSegment) != 0 && uint32_t{used} + size < kArenaBytes) {
            std::memmove(to + used, p, size);
            FarPtr owner = load_far(p + kOwnerOffset);
            if (owner.linear() + 4 <= AddressSpace::kSize) store_far(raw(owner.linear()), {used, target_segment});
            // The owner now names the copy, so the original is marked dead and disappears when its
            // own arena is squeezed. Without this the string would be kept twice.
            store32(p + kOwnerOffset, 0);
            used = static_cast<uint16_t>(used + size);
        }
        at += size;
    }
    return used;
}

void StringStore::compact(uint16_t size_needed) {
    // Tests the stored word itself, because arena_count() would cut a damaged count down to a full
    // table and hide it.
    if (load16(m_globals_raw + kArenaCount) > kMaxArenas) raise_error(err::memory_blocks_destroyed);
    int count = arena_count();
    if (count > 0) {
        // The current arena is the last one in the table. Its real fill mark is in the globals and
        // must be copied over before squeeze() reads it.
        set_arena(count - 1, {current_segment(), free_offset()});
        for (int target = 0; target < count;) {
            uint16_t used = squeeze(target);
            // Later arenas are drawn on while the target is filled no further than kMergeLimit.
            for (int source = target + 1; source < count && used <= kMergeLimit; ++source)
                used = merge_into(target, used, source);
            set_arena(target, {arena(target).segment, used});
            if (used == 0 && count > 1) {
                uint16_t emptied = arena(target).segment;
                // The last entry fills the gap, so the table stays without holes, and the emptied
                // arena goes back to DOS. At least one arena is kept.
                set_arena(target, arena(count - 1));
                set_arena(count - 1, {0, 0});
                set_arena_count(--count);
                m_machine.dos().release(emptied);
                // An arena from the end now stands at this place, so the pass begins again. Every
                // restart has lowered the count, so this comes to an end.
                target = 0;
                continue;
            }
            ++target;
        }
        // The last arena is current even when a new one cannot be had, so that
        // the globals never name a released block.
        ArenaEntry last = arena(count - 1);
        set_current(last.segment, last.used);
        // Uses the same limit as the callers' tests, so the block is certain to fit when this
        // returns.
        if (uint32_t{last.used} + size_needed < kArenaBytes) return;
    }
    // The errors from here on come after the table and globals are consistent again, so existing
    // strings remain usable.
    if (count == kMaxArenas) raise_error(err::out_of_memory);
    auto result = m_machine.dos().allocate(kArenaParagraphs);
    if (!result.ok())
        raise_error(result.error == machine::dos_error::kArenaTrashed ? err::memory_blocks_destroyed
                                                                      : err::out_of_memory);
    set_arena(count, {result.value, 0});
    set_arena_count(count + 1);
    set_current(result.value, 0);
}

}  // namespace lyn::runtime::memory
