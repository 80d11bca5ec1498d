// String store: 32 KB arenas of movable string blocks, the 100 temporary
// string slots and the compacting collector that reclaims dead blocks.
//
//   string block (in an arena)            string descriptor (owner)
//   +0 owner offset  --------------------> +0 block offset
//   +2 owner segment (0: dead block)       +2 block segment
//   +4 length (characters)
//   +6 characters, padded to a word        block bytes = (length + 7) & ~1
//
//   data segment:  shared empty block | globals | arena table | 100 temporary slots
//
// An owner points at its block and the block points back at its owner; that link
// lets compaction move blocks and fix their owners. Host pointers handed out by
// value() stay valid only until the next allocation.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
class AddressSpace;
}  // namespace lyn::machine

namespace lyn::runtime::memory {

using machine::FarPtr;

struct StringValue {
    const uint8_t* chars;  // host pointer into emulated memory
    uint16_t length;
};

struct ArenaEntry {
    uint16_t segment;
    uint16_t used;  // offset of the first free byte
};

class StringStore {
public:
    static constexpr uint16_t kArenaParagraphs = 2048;
    static constexpr uint32_t kArenaBytes = 32768;
    static constexpr int kMaxArenas = 8;
    static constexpr int kTemporarySlots = 100;
    static constexpr uint16_t kHeaderBytes = 6;
    static constexpr uint16_t kMaxLength = 32760;
    // Compaction stops pulling blocks from later arenas once the target is this full.
    static constexpr uint16_t kMergeLimit = 0x7000;

    static constexpr uint16_t block_bytes(uint16_t length) {
        return static_cast<uint16_t>((uint32_t{length} + 7) & ~1u);
    }

    // Compact at every allocation, so that any stale host or far pointer to a
    // string shows up at once. Starts on when LYN_STRESS_COMPACT is set.
    static bool stress_compaction;

    explicit StringStore(machine::Machine& machine);
    StringStore(const StringStore&) = delete;
    StringStore& operator=(const StringStore&) = delete;

    // Opens the first arena; false when DOS cannot supply 32 KB.
    bool initialise();
    // Before a run: every arena but the first released, the first emptied,
    // the temporaries cleared. Descriptors that still point into the arenas
    // must be pointed at the empty string by the caller.
    void clear();

    // Gives the owner a block of `length` characters (contents undefined),
    // reusing its block when the length is unchanged. Raises 13 with nothing
    // changed when the string would be too long, -8 when no arena can be had.
    void allocate_for_owner(FarPtr owner, uint16_t length);
    // A free temporary slot owning a block of `length` characters; raises 14
    // when all slots are in use.
    FarPtr allocate_temporary(uint16_t length);
    // Harmless for descriptors that are not temporary slots.
    void release_temporary(FarPtr descriptor);
    // The error handler's way out of "Expression too complex".
    void release_all_temporaries();
    bool is_temporary(FarPtr descriptor) const {
        uint16_t rel = static_cast<uint16_t>(descriptor.offset - m_slots.offset);
        return descriptor.segment == m_slots.segment && rel < kTemporarySlots * 4 && (rel & 3) == 0;
    }
    FarPtr temporary_slot(int index) const { return m_slots + static_cast<uint16_t>(index * 4); }

    // Reclaims dead blocks and merges arenas; afterwards the current arena has
    // room for size_needed bytes (0: none) or a new arena is open (else -8).
    void compact(uint16_t size_needed);

    // FRE(): bytes left in the current arena, no collection.
    uint16_t free_in_current_arena() const { return static_cast<uint16_t>(kArenaBytes - free_offset()); }

    // ---- reading and writing values ----
    StringValue value(FarPtr descriptor);
    FarPtr chars_address(FarPtr descriptor);
    uint16_t length(FarPtr descriptor) { return value(descriptor).length; }
    // Host pointer to the owner's characters, for filling a block just allocated.
    uint8_t* chars(FarPtr descriptor) { return const_cast<uint8_t*>(value(descriptor).chars); }
    // Gives the owner a copy of the characters; the source may lie in the store itself.
    void assign(FarPtr owner, const uint8_t* chars, uint16_t length);
    // Points the owner at the shared empty string, marking its old block dead.
    void set_empty(FarPtr owner);
    // Marks the owner's block dead without touching the owner.
    void mark_dead(FarPtr owner);
    // `to` takes over `from`'s block (its own old block dies); `from` is left 0:0
    // when it is a temporary slot, else pointed at the empty string.
    void transfer(FarPtr from, FarPtr to);
    // owner := owner + added, in the owner's own block, when that block ends the current
    // arena (and the arena has room) or only the temporary `added` follows it; a temporary
    // `added` is released. False, with nothing changed, otherwise.
    bool append_in_place(FarPtr owner, FarPtr added);
    // Exchanges two descriptors and rewrites both owner links.
    void swap(FarPtr a, FarPtr b);
    // Points the owner's block back at the owner, after descriptors were
    // moved by hand (sorting, element shifts).
    void relink(FarPtr owner) { write_owner_link(owner, load_owner_block(owner)); }

    // ---- layout, for the run-time and for tests ----
    FarPtr empty_string() const { return m_empty; }
    int arena_count() const;
    ArenaEntry arena(int index) const;
    uint16_t current_segment() const;
    uint16_t free_offset() const;

private:
    uint8_t* raw(uint32_t linear);
    uint8_t* block_pointer(FarPtr block);
    void put_block(FarPtr owner, uint16_t length);
    void set_current(uint16_t segment, uint16_t offset);
    void set_arena_count(int count);
    void set_arena(int index, ArenaEntry entry);
    void write_owner_link(FarPtr owner, FarPtr block);
    FarPtr load_owner_block(FarPtr owner);
    uint16_t squeeze(int target);
    uint16_t merge_into(int target, uint16_t used, int source);
    bool source_in_memory(const uint8_t* chars) const;

    machine::Machine& m_machine;
    machine::AddressSpace& m_memory;
    FarPtr m_empty;
    FarPtr m_globals;
    FarPtr m_slots;
    uint8_t* m_globals_raw;
    uint8_t* m_slots_raw;
    std::vector<uint8_t> m_scratch;  // a source copy that compaction cannot move
};

}  // namespace lyn::runtime::memory
