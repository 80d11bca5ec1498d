// DOS memory arena: the MCB chain over conventional memory and the upper memory blocks.
//
//   0300  environment (MCB, owner PSP)
//   0321  program: PSP | code segment | data segment
//   ....  free conventional memory
//   9FFF  DOS block spanning A000-CFFF ('Z' while upper memory is unlinked)
//   D000  upper memory blocks up to EFFF
#include <algorithm>

#include "machine/dos.h"
#include "machine/dos_file_state.h"  // complete for the constructor
#include "machine/machine.h"

namespace lyn::machine {

namespace {
// Keeps a DOS-style memory arena inside emulated memory: one-paragraph headers form a chain in
// which a block's size leads to the next header. build_arena writes the starting chain and sets
// the segments from which the other methods begin, so it has to run first. Allocation, release and
// resizing read and rewrite the headers in place, and a walk that meets a bad type or an
// impossible size answers kArenaTrashed. m_strategy and m_umb_linked decide whether allocate
// searches low memory, upper memory or both. Release merely marks a block free; allocation and
// resizing join free neighbours.
constexpr uint16_t kFirstMcb = 0x0300;
constexpr uint16_t kEnvironmentParagraphs = 0x20;
constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kCodeParagraphs = 0x200;   // 8 KB: the primitive entry table
constexpr uint16_t kDataParagraphs = 0x1000;  // 64 KB data segment
constexpr uint16_t kUmbStart = 0xD000;
constexpr uint16_t kUmbEnd = 0xF000;
constexpr uint16_t kOwnerDos = 0x0008;

// The values equal the low two bits of the allocation strategy, so allocate can hand the masked
// bits straight to allocate_in.
enum Fit { kFirstFit = 0, kBestFit = 1, kLastFit = 2 };
}  // namespace

Dos::Dos(Machine& machine) : m_machine(machine) {}

Dos::Mcb Dos::read_mcb(uint16_t segment) {
    auto& mem = m_machine.memory();
    uint32_t at = uint32_t{segment} << 4;
    return {segment, mem.read8(at), mem.read16(at + 1), mem.read16(at + 3)};
}

void Dos::write_mcb(const Mcb& mcb) {
    auto& mem = m_machine.memory();
    uint32_t at = uint32_t{mcb.segment} << 4;
    mem.write8(at, mcb.type);
    mem.write16(at + 1, mcb.owner);
    mem.write16(at + 3, mcb.size);
}

// The next header lies one paragraph past the block's data: 0300 with size 0020 gives 0321. `next`
// is written only for ChainStep::Next, so callers test the step before using it.
Dos::ChainStep Dos::chain_next(const Mcb& mcb, uint16_t& next) {
    if (mcb.type == 'Z') return ChainStep::End;
    if (mcb.type != 'M') return ChainStep::Damaged;
    // Every step moves up; a size that wraps the segment would make a block its own successor.
    uint32_t after = uint32_t{mcb.segment} + mcb.size + 1;
    if (after > 0xFFFF) return ChainStep::Damaged;
    next = static_cast<uint16_t>(after);
    return ChainStep::Next;
}

void Dos::build_arena() {
    auto& mem = m_machine.memory();
    const auto& config = m_machine.config();
    uint16_t top = static_cast<uint16_t>(std::min<uint32_t>(config.conventional_kb, 640) * 64);
    m_first_mcb = kFirstMcb;
    uint16_t env_mcb = kFirstMcb;
    uint16_t prog_mcb = static_cast<uint16_t>(env_mcb + 1 + kEnvironmentParagraphs);
    m_env_segment = static_cast<uint16_t>(env_mcb + 1);
    m_psp_segment = static_cast<uint16_t>(prog_mcb + 1);
    m_code_segment = static_cast<uint16_t>(m_psp_segment + kPspParagraphs);
    m_data_segment = static_cast<uint16_t>(m_code_segment + kCodeParagraphs);
    uint16_t prog_size = kPspParagraphs + kCodeParagraphs + kDataParagraphs;
    // In hex, 10 + 200 + 1000 makes a program block of 1210 paragraphs. Its header is at 0321, the
    // PSP at 0322, code at 0332, data at 0532, and the free header follows at 1532.
    uint16_t free_mcb = static_cast<uint16_t>(prog_mcb + 1 + prog_size);
    m_conventional_end_mcb = static_cast<uint16_t>(top - 1);
    m_umb_first_mcb = kUmbStart;

    write_mcb({env_mcb, 'M', m_psp_segment, kEnvironmentParagraphs});
    write_mcb({prog_mcb, 'M', m_psp_segment, prog_size});
    write_mcb({free_mcb, 'M', 0, static_cast<uint16_t>(m_conventional_end_mcb - free_mcb - 1)});
    // With 640 KB the header is at 9FFF and its size is 3000, so its successor is exactly D000.
    // 'Z' hides that successor until set_umb_link changes it, and the DOS owner keeps free blocks
    // from merging across this range.
    write_mcb({m_conventional_end_mcb, 'Z', kOwnerDos, static_cast<uint16_t>(kUmbStart - m_conventional_end_mcb - 1)});
    mem.write_block((uint32_t{m_conventional_end_mcb} << 4) + 8, "SC\0\0\0\0\0\0", 8);
    write_mcb({m_umb_first_mcb, 'Z', 0, static_cast<uint16_t>(kUmbEnd - kUmbStart - 1)});
    mem.write_block((uint32_t{prog_mcb} << 4) + 8, "LYN\0\0\0\0\0", 8);
    m_umb_linked = false;
    m_strategy = 0;
}

// False when the chain after the block is damaged.
bool Dos::merge_free(uint16_t mcb_segment) {
    Mcb mcb = read_mcb(mcb_segment);
    if (mcb.owner != 0) return true;
    for (;;) {
        uint16_t next_segment;
        ChainStep step = chain_next(mcb, next_segment);
        if (step == ChainStep::Damaged) return false;
        if (step == ChainStep::End) return true;
        Mcb next = read_mcb(next_segment);
        if (next.type != 'M' && next.type != 'Z') return false;
        if (next.owner != 0) return true;
        // The absorbed header becomes usable space, hence the + 1: free blocks of 10 and 5
        // paragraphs become one of 16. A sum too large for the 16-bit size field leaves both
        // blocks as they are, which does not count as damage.
        uint32_t merged = uint32_t{mcb.size} + next.size + 1;
        if (merged > 0xFFFF) return true;
        mcb.size = static_cast<uint16_t>(merged);
        // If the absorbed block was the last one, its 'Z' has to move to the merged header, or the
        // chain would run on past its end.
        mcb.type = next.type;
        write_mcb(mcb);
    }
}

// Walks from `from` until it reaches `to` or the chain ends, joining free runs on the way, so even
// a failed request can rewrite headers. When nothing fits, the result carries the largest free
// block seen.
DosResult Dos::allocate_in(uint16_t from, uint16_t to, uint16_t paragraphs, int fit) {
    uint16_t chosen = 0;
    uint16_t chosen_size = 0;
    uint16_t largest = 0;
    uint16_t segment = from;
    for (int guard = 0; guard < 0x10000; ++guard) {
        Mcb mcb = read_mcb(segment);
        if (mcb.type != 'M' && mcb.type != 'Z') return {0, dos_error::kArenaTrashed, 0};
        if (segment >= to) break;
        if (mcb.owner == 0) {
            if (!merge_free(segment)) return {0, dos_error::kArenaTrashed, 0};
            mcb = read_mcb(segment);
            largest = std::max(largest, mcb.size);
            if (mcb.size >= paragraphs) {
                // Best fit replaces the choice only with a strictly smaller block, so the lowest
                // of equal blocks wins. Last fit takes each later match and ends with the highest.
                bool better = chosen == 0 || (fit == kBestFit && mcb.size < chosen_size) || fit == kLastFit;
                if (better) {
                    chosen = segment;
                    chosen_size = mcb.size;
                }
                if (fit == kFirstFit) break;
            }
        }
        uint16_t next;
        ChainStep step = chain_next(mcb, next);
        if (step == ChainStep::Damaged) return {0, dos_error::kArenaTrashed, 0};
        if (step == ChainStep::End) break;
        segment = next;
    }
    if (chosen == 0) return {0, dos_error::kInsufficientMemory, largest};
    Mcb mcb = read_mcb(chosen);
    uint16_t owner = m_psp_segment;
    if (mcb.size > paragraphs) {
        // One paragraph of the surplus becomes a header. Taking 40h from a block of 100h leaves
        // BFh; a surplus of one paragraph leaves a free block of size 0.
        uint16_t rest = static_cast<uint16_t>(mcb.size - paragraphs - 1);
        if (fit == kLastFit) {
            // The high part goes to the caller; the free header stays in place.
            Mcb low{mcb.segment, 'M', 0, rest};
            // The high part inherits the old type, so a block that ended the chain still does. In
            // the 100h and 40h case its header lies C0h above the low one.
            Mcb high{static_cast<uint16_t>(mcb.segment + rest + 1), mcb.type, owner, paragraphs};
            write_mcb(low);
            write_mcb(high);
            return {static_cast<uint16_t>(high.segment + 1), 0, 0};
        }
        Mcb tail{static_cast<uint16_t>(mcb.segment + paragraphs + 1), mcb.type, 0, rest};
        write_mcb(tail);
        mcb.type = 'M';
        mcb.size = paragraphs;
    }
    mcb.owner = owner;
    write_mcb(mcb);
    return {static_cast<uint16_t>(mcb.segment + 1), 0, 0};
}

// The upper-memory bits count only while the chains are linked. Bit 40h returns whatever the upper
// search gives; bit 80h falls back to low memory and, if that fails too, reports the larger of the
// two free sizes.
DosResult Dos::allocate(uint16_t paragraphs) {
    int fit = m_strategy & 0x3;
    bool upper_first = (m_strategy & 0x80) && m_umb_linked;
    bool upper_only = (m_strategy & 0x40) && m_umb_linked;
    DosResult upper{0, dos_error::kInsufficientMemory, 0};
    if (upper_first || upper_only) {
        upper = allocate_in(m_umb_first_mcb, 0xFFFF, paragraphs, fit);
        if (upper.ok() || upper_only) return upper;
    }
    // While linked, the search has to stop at the DOS block or it would run on into upper memory.
    // Unlinked, the 'Z' there ends it.
    DosResult low = allocate_in(m_first_mcb, m_umb_linked ? m_conventional_end_mcb : 0xFFFF, paragraphs, fit);
    if (low.ok()) return low;
    low.largest = std::max(low.largest, upper.largest);
    return low;
}

// Asks for more than the arena can hold and reads the size from the failure. The answer follows
// the current strategy, and free blocks get joined as a side effect.
uint16_t Dos::largest_free_block() { return allocate(0xFFFF).largest; }

// Searches from both chain starts, because upper blocks cannot be reached from the first one while
// unlinked. Blocks that are already free or belong to DOS are refused.
DosResult Dos::release(uint16_t segment) {
    if (segment == 0) return {0, dos_error::kInvalidBlock, 0};
    uint16_t header = static_cast<uint16_t>(segment - 1);
    // Only a header that the chain reaches is a block.
    for (uint16_t s : {m_first_mcb, m_umb_first_mcb}) {
        uint16_t at = s;
        for (int guard = 0; guard < 0x10000; ++guard) {
            Mcb mcb = read_mcb(at);
            if (mcb.type != 'M' && mcb.type != 'Z') return {0, dos_error::kArenaTrashed, 0};
            if (at == header) {
                if (mcb.owner == 0 || mcb.owner == kOwnerDos) return {0, dos_error::kInvalidBlock, 0};
                mcb.owner = 0;
                write_mcb(mcb);
                return {};
            }
            uint16_t next;
            ChainStep step = chain_next(mcb, next);
            if (step == ChainStep::Damaged) return {0, dos_error::kArenaTrashed, 0};
            // Headers rise in address, so once the next one is past the wanted header this chain
            // cannot contain it.
            if (step == ChainStep::End || next > header) break;
            at = next;
        }
    }
    return {0, dos_error::kInvalidBlock, 0};
}

// Judges the paragraph below the segment by its type letter, without walking the chain as release
// does. 0 means no header there, or a block of size 0.
uint16_t Dos::block_size(uint16_t segment) {
    if (segment == 0) return 0;
    Mcb mcb = read_mcb(static_cast<uint16_t>(segment - 1));
    if (mcb.type != 'M' && mcb.type != 'Z') return 0;
    return mcb.size;
}

uint16_t Dos::block_owner(uint16_t segment) {
    if (segment == 0) return 0;
    Mcb mcb = read_mcb(static_cast<uint16_t>(segment - 1));
    if (mcb.type != 'M' && mcb.type != 'Z') return 0;
    return mcb.owner;
}

// Works in place, so success returns the segment passed in. Growth is gathered in a local copy,
// and the block's own header in memory keeps its old size until the outcome is known.
DosResult Dos::resize(uint16_t segment, uint16_t paragraphs) {
    if (segment == 0) return {0, dos_error::kInvalidBlock, 0};
    Mcb mcb = read_mcb(static_cast<uint16_t>(segment - 1));
    if ((mcb.type != 'M' && mcb.type != 'Z') || mcb.owner == 0) return {0, dos_error::kInvalidBlock, 0};
    if (paragraphs > mcb.size) {
        // Take in the free blocks that follow, then give back what is not needed.
        uint16_t next_segment;
        for (;;) {
            ChainStep step = chain_next(mcb, next_segment);
            if (step == ChainStep::Damaged) return {0, dos_error::kArenaTrashed, 0};
            if (step == ChainStep::End) break;
            Mcb next = read_mcb(next_segment);
            if (next.type != 'M' && next.type != 'Z') return {0, dos_error::kArenaTrashed, 0};
            uint32_t merged = uint32_t{mcb.size} + next.size + 1;
            if (next.owner != 0 || merged > 0xFFFF) break;
            mcb.size = static_cast<uint16_t>(merged);
            mcb.type = next.type;
        }
        if (paragraphs > mcb.size) {
            uint16_t available = mcb.size;
            // Leave the chain as it was, with the merged free space as one block.
            Mcb original = read_mcb(static_cast<uint16_t>(segment - 1));
            if (available > original.size) {
                // A block of 10h followed by 20h free gives 31h available. If 40h was asked for,
                // the free header goes back at +11h with size 20h, and the caller is told 31h.
                Mcb tail{static_cast<uint16_t>(original.segment + original.size + 1), mcb.type, 0,
                         static_cast<uint16_t>(available - original.size - 1)};
                original.type = 'M';
                write_mcb(tail);
                write_mcb(original);
            }
            return {0, dos_error::kInsufficientMemory, available};
        }
    }
    if (paragraphs < mcb.size) {
        Mcb tail{static_cast<uint16_t>(mcb.segment + paragraphs + 1), mcb.type, 0,
                 static_cast<uint16_t>(mcb.size - paragraphs - 1)};
        // The tail has to be in memory before merge_free, which reads it back by segment and joins
        // it to free blocks behind it.
        write_mcb(tail);
        if (!merge_free(tail.segment)) return {0, dos_error::kArenaTrashed, 0};
        mcb.type = 'M';
        mcb.size = paragraphs;
    }
    write_mcb(mcb);
    return {segment, 0, 0};
}

DosResult Dos::set_allocation_strategy(uint16_t strategy) {
    if (version_major() < 5) return {0, dos_error::kInvalidFunction, 0};
    // Bits 40h and 80h exclude each other: 81h means best fit with upper memory first, while C1h
    // is refused.
    uint16_t fit = strategy & 0x3F;
    if (fit > 2 || (strategy & 0xC0) == 0xC0) return {0, dos_error::kInvalidFunction, 0};
    m_strategy = strategy;
    return {};
}

DosResult Dos::set_umb_link(bool linked) {
    if (version_major() < 5) return {0, dos_error::kInvalidFunction, 0};
    m_umb_linked = linked;
    // Reading the header back keeps its size and owner, so switching the type alone opens or
    // closes the way to D000.
    Mcb end = read_mcb(m_conventional_end_mcb);
    end.type = linked ? 'M' : 'Z';
    write_mcb(end);
    return {};
}

uint8_t Dos::version_major() const { return m_machine.config().dos_major; }
uint8_t Dos::version_minor() const { return m_machine.config().dos_minor; }

}  // namespace lyn::machine
