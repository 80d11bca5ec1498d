// PEEK, POKE and their relatives, BMOVE, the memory fills, BASEPAGE and the I/O
// ports: every address is a far pointer into the machine's own address space.
#include <bit>
#include <functional>

#include "machine/machine.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"

namespace lyn::runtime {

namespace real = numeric::real;

namespace {

using namespace lyn::tokens;

// Handlers that read, write, copy, fill and combine bytes of the emulated machine's memory, and
// that drive its I/O ports. A memory address arrives as a 32-bit integer holding a far pointer,
// and linear_of flattens it before the access, so offsets added afterwards run on past a segment's
// end instead of wrapping inside it. Operands come off the evaluation stack last first. Integer
// reads replace the address on top of the stack with their result, while reads of reals pop it and
// push a real.
uint32_t linear_of(int32_t address) { return FarPtr::from_u32(static_cast<uint32_t>(address)).linear(); }
machine::AddressSpace& memory(Run& r) { return r.machine.memory(); }

void prim_peek_byte(Run& r) { set_top_int(r, memory(r).read8(linear_of(top_int(r)))); }
// Sign-extends, so a stored 0xFFFF reads as -1; the card form below gives 65535 for the same
// bytes.
void prim_peek_word(Run& r) { set_top_int(r, static_cast<int16_t>(memory(r).read16(linear_of(top_int(r))))); }
void prim_peek_card(Run& r) { set_top_int(r, memory(r).read16(linear_of(top_int(r)))); }
void prim_peek_long(Run& r) { set_top_int(r, static_cast<int32_t>(memory(r).read32(linear_of(top_int(r))))); }
void prim_peek_single(Run& r) {
    uint32_t bits = memory(r).read32(linear_of(pop_int(r)));
    // The check below works on the eight exponent bits: all clear means zero or a denormal, all
    // set an infinity or NaN. Negative zero also comes out as plain 0.
    float f = std::bit_cast<float>(bits);
    // Bytes the arithmetic never makes (denormals, infinities, NaN) read as 0.
    double x = (bits & 0x7F800000u) == 0 || (bits & 0x7F800000u) == 0x7F800000u ? 0.0 : static_cast<double>(f);
    push_real(r, x);
}
void prim_peek_double(Run& r) {
    uint32_t at = linear_of(pop_int(r));
    // Built from two 32-bit reads, the low half at the lower address, matching the order in which
    // prim_poke_double writes.
    uint64_t bits = memory(r).read32(at) | (uint64_t{memory(r).read32(at + 4)} << 32);
    double x = std::bit_cast<double>(bits);
    push_real(r, real::is_zero(x) || ((bits >> 52) & 0x7FF) == 0x7FF ? 0.0 : x);
}

void prim_poke_byte(Run& r) {
    // The value lies above the address, so it is popped in a statement of its own: C++ does not
    // fix the order in which call arguments are evaluated, and two pops in one call could swap
    // them.
    int32_t v = pop_int(r);
    memory(r).write8(linear_of(pop_int(r)), static_cast<uint8_t>(v));
}
void prim_poke_word(Run& r) {
    int32_t v = pop_int(r);
    memory(r).write16(linear_of(pop_int(r)), static_cast<uint16_t>(v));
}
void prim_poke_long(Run& r) {
    int32_t v = pop_int(r);
    memory(r).write32(linear_of(pop_int(r)), static_cast<uint32_t>(v));
}
void prim_poke_single(Run& r) {
    double x = pop_real(r);
    memory(r).write32(linear_of(pop_int(r)), real::to_single(x));
}
void prim_poke_double(Run& r) {
    // The bit pattern is stored as it is, with no rounding or range check.
    uint64_t bits = std::bit_cast<uint64_t>(pop_real(r));
    uint32_t at = linear_of(pop_int(r));
    memory(r).write32(at, static_cast<uint32_t>(bits));
    memory(r).write32(at + 4, static_cast<uint32_t>(bits >> 32));
}

void prim_bmove(Run& r) {
    // The count is cut to 16 bits: 65536 moves nothing and -1 moves 65535 bytes.
    auto count = static_cast<uint16_t>(pop_int(r));
    uint32_t to = linear_of(pop_int(r));
    uint32_t from = linear_of(pop_int(r));
    memory(r).move(to, from, count);
}

// MEMBFILL / MEMWFILL / MEMLFILL a, n, v: n bytes, n div 2 words, n div 4 longs.
template <int Width>
void prim_memfill(Run& r) {
    auto v = static_cast<uint32_t>(pop_int(r));
    auto bytes = static_cast<uint32_t>(pop_int(r));
    uint32_t at = linear_of(pop_int(r));
    // The signed test must come before the clamp: a count of -1 is 4294967295 unsigned and would
    // otherwise be cut down to a fill of the whole address space.
    if (static_cast<int32_t>(bytes) <= 0) return;
    if (bytes > machine::AddressSpace::kSize) bytes = machine::AddressSpace::kSize;
    auto& m = memory(r);
    if (Width == 1) return m.fill(at, static_cast<uint8_t>(v), bytes);
    // Left-over bytes stay untouched: 7 bytes at width 4 write one long and skip the last 3.
    for (uint32_t k = 0; k < bytes / Width; ++k) {
        if (Width == 2)
            m.write16(at + 2 * k, static_cast<uint16_t>(v));
        else
            m.write32(at + 4 * k, v);
    }
}

// MEMAND / MEMOR / MEMXOR a, b, n: b[i] := b[i] op a[i] for n bytes, in order, so an
// overlap sees the bytes already combined.
template <typename Op>
void prim_memcombine(Run& r) {
    // Here the count is on top, with the destination and then the source beneath it.
    auto bytes = static_cast<uint32_t>(pop_int(r));
    uint32_t to = linear_of(pop_int(r));
    uint32_t from = linear_of(pop_int(r));
    if (static_cast<int32_t>(bytes) <= 0) return;
    if (bytes > machine::AddressSpace::kSize) bytes = machine::AddressSpace::kSize;
    auto& m = memory(r);
    Op op;
    // With XOR over bytes 1, 2, 4, the source at the first and the destination at the second, two
    // steps give 2 xor 1 = 3 and then 4 xor 3 = 7, not 4 xor 2 = 6.
    for (uint32_t k = 0; k < bytes; ++k) m.write8(to + k, static_cast<uint8_t>(op(m.read8(to + k), m.read8(from + k))));
}

// A far pointer with the PSP segment in the high half and offset 0: segment 0x1234 gives
// 0x12340000. Segments from 0x8000 up show as negative integers, which linear_of turns back to
// unsigned.
void prim_basepage(Run& r) { push_int(r, static_cast<int32_t>(uint32_t{r.machine.dos().psp_segment()} << 16)); }

void prim_out_byte(Run& r) {
    int32_t v = pop_int(r);
    r.machine.ports().out(static_cast<uint16_t>(pop_int(r)), static_cast<uint8_t>(v));
}
void prim_out_word(Run& r) {
    int32_t v = pop_int(r);
    r.machine.ports().out16(static_cast<uint16_t>(pop_int(r)), static_cast<uint16_t>(v));
}
void prim_out_long(Run& r) {
    int32_t v = pop_int(r);
    auto port = static_cast<uint16_t>(pop_int(r));
    // Sent as two words, the low one first; the second port number wraps at 16 bits, so 0xFFFE is
    // followed by port 0.
    r.machine.ports().out16(port, static_cast<uint16_t>(v));
    r.machine.ports().out16(static_cast<uint16_t>(port + 2), static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
}
void prim_inp_byte(Run& r) { set_top_int(r, r.machine.ports().in(static_cast<uint16_t>(top_int(r)))); }
// Sign-extends like the word peek: 0x8000 reads as -32768.
void prim_inp_word(Run& r) {
    set_top_int(r, static_cast<int16_t>(r.machine.ports().in16(static_cast<uint16_t>(top_int(r)))));
}
// Two words, the low one from the port itself.
void prim_inp_long(Run& r) {
    auto port = static_cast<uint16_t>(top_int(r));
    uint32_t low = r.machine.ports().in16(port);
    // Read after the low word, in the order prim_out_long writes. A low word of 0x5678 and a high
    // word of 0x1234 combine to 0x12345678.
    uint32_t high = r.machine.ports().in16(static_cast<uint16_t>(port + 2));
    set_top_int(r, static_cast<int32_t>(low | high << 16));
}

}  // namespace

// The fill width and the combining operator are fixed here as template arguments, so each token
// gets its own instance; the width must be 1, 2 or 4, as the fill loop treats anything but 1 and 2
// as longs.
void register_machine_primitives(PrimitiveTable& t) {
    t.set(tok::peek_byte, prim_peek_byte);
    t.set(tok::peek_word, prim_peek_word);
    t.set(tok::peek_card, prim_peek_card);
    t.set(tok::peek_long, prim_peek_long);
    t.set(tok::peek_single, prim_peek_single);
    t.set(tok::peek_double, prim_peek_double);
    t.set(tok::poke_byte, prim_poke_byte);
    t.set(tok::poke_word, prim_poke_word);
    t.set(tok::poke_long, prim_poke_long);
    t.set(tok::poke_single, prim_poke_single);
    t.set(tok::poke_double, prim_poke_double);
    t.set(tok::bmove, prim_bmove);
    t.set(tok::membfill, prim_memfill<1>);
    t.set(tok::memwfill, prim_memfill<2>);
    t.set(tok::memlfill, prim_memfill<4>);
    t.set(tok::basepage, prim_basepage);
    t.set(tok::out_port_byte, prim_out_byte);
    t.set(tok::out_port_word, prim_out_word);
    t.set(tok::out_port_long, prim_out_long);
    t.set(tok::inp_port_byte, prim_inp_byte);
    t.set(tok::inp_port_word, prim_inp_word);
    t.set(tok::inp_port_long, prim_inp_long);
    t.set(tok::memand, prim_memcombine<std::bit_and<>>);
    t.set(tok::memor, prim_memcombine<std::bit_or<>>);
    t.set(tok::memxor, prim_memcombine<std::bit_xor<>>);
}

}  // namespace lyn::runtime
