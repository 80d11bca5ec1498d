// FOR and NEXT of every loop-variable kind and form (TO, STEP, DOWNTO), global
// and local. The run loop carries the plain 32-bit forms inline.
#include <cmath>

#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"

namespace lyn::runtime {

namespace real = numeric::real;

namespace {

using namespace lyn::tokens;

// Runs counting loops for long, word, byte and real variables, with one template instance for each
// combination of kind, form and storage. FOR pops its values, sets the variable and, if the loop
// runs at all, pushes a frame with the limit, any step and a closing type word; NEXT reads that
// frame, steps the variable and either jumps back or drops the frame. Both must be built with the
// same kind and form, since these fix the frame size. Three 16-bit words follow each FOR and NEXT
// token: the global operand, the local operand and the jump target.
enum class Form { To, Step, Downto };

// Per kind: how a value is read, narrowed, stored in the variable and in the frame.
struct LongKind {
    // Values are handled as 64-bit integers in all three kinds, so adding a step cannot overflow
    // before the range test in prim_next.
    static constexpr uint16_t first = tok::for_long;
    static constexpr uint16_t local_first = tok::local_for_long;
    static constexpr int kind = 1;
    static constexpr uint16_t bytes = 4;
    static int64_t pop(Run& r) { return pop_int(r); }
    static int64_t narrow(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
    static int64_t load(const uint8_t* p) { return load32(p); }
    static void store(uint8_t* p, int64_t v) { store32(p, static_cast<int32_t>(static_cast<uint32_t>(v))); }
};
struct WordKind {
    static constexpr uint16_t first = tok::for_word;
    static constexpr uint16_t local_first = tok::local_for_word;
    static constexpr int kind = 3;
    static constexpr uint16_t bytes = 2;
    static int64_t pop(Run& r) { return pop_int(r); }
    // Wraps to a signed 16-bit value: 40000 becomes -25536.
    static int64_t narrow(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
    static int64_t load(const uint8_t* p) { return load16s(p); }
    static void store(uint8_t* p, int64_t v) { store16(p, static_cast<uint16_t>(v)); }
};
struct ByteKind {
    static constexpr uint16_t first = tok::for_byte;
    static constexpr uint16_t local_first = tok::local_for_byte;
    static constexpr int kind = 4;
    static constexpr uint16_t bytes = 1;
    static int64_t pop(Run& r) { return pop_int(r); }
    // Bytes are unsigned: 300 becomes 44 and -1 becomes 255. Steps are therefore given their sign
    // back separately.
    static int64_t narrow(int64_t v) { return static_cast<uint8_t>(v); }
    static int64_t load(const uint8_t* p) { return *p; }
    static void store(uint8_t* p, int64_t v) { *p = static_cast<uint8_t>(v); }
};

// Frame: limit, then step (STEP form), then the type word. A byte loop keeps
// limit and step in one word each... of one byte: the frame stays 4 bytes.
template <class K>
constexpr uint16_t value_room() {
    return K::bytes == 1 ? 1 : K::bytes;
}
// The frame size is the catalogue's, by the FOR token of the kind and form.
constexpr uint16_t frame_bytes(uint16_t first, Form f) {
    // Relies on the order of Form matching the order of the tokens: To is the first token, Step
    // the next, Downto the third.
    return for_frame_bytes(static_cast<uint16_t>(first + static_cast<int>(f)));
}
template <class K, Form F>
constexpr uint16_t frame_bytes() {
    constexpr uint16_t size = frame_bytes(K::first, F);
    // Stops the build if the catalogue's size is too small. A long STEP loop needs 4 + 4 + 2 = 10
    // bytes, a byte one 1 + 1 + 2 = 4.
    static_assert(size >= (F == Form::Step ? 2 * value_room<K>() : value_room<K>()) + 2, "values and type word fit");
    return size;
}

template <class K, Form F, bool Local>
void prim_for(Run& r) {
    int64_t step = F == Form::Step ? K::narrow(K::pop(r)) : F == Form::Downto ? -1 : 1;
    // Narrowing made a step of -1 into 255; reading it as signed restores -1. Byte steps thus run
    // from -128 to 127, and 200 acts as -56.
    if (K::bytes == 1 && F == Form::Step) step = static_cast<int8_t>(step);
    int64_t limit = K::narrow(K::pop(r));
    int64_t start = K::narrow(K::pop(r));
    uint8_t* v = Local ? local_at(r, load16(r.ip + 2)) : global_at(r, K::kind, load16(r.ip));
    // Stored before the test, so the variable holds the start value even when the body is skipped.
    K::store(v, start);
    // A step of zero counts as upward.
    bool runs = step >= 0 ? start <= limit : start >= limit;
    if (!runs) {
        // Leaves before a frame is pushed, so there is none to remove at the target.
        jump(r, load16(r.ip + 4));
        return;
    }
    constexpr uint16_t size = frame_bytes<K, F>();
    check_for_room(r, size);
    uint8_t* f = r.frames + r.fp;
    // Clears any bytes between the values and the type word that the stores below do not reach.
    std::memset(f, 0, size);
    K::store(f, limit);
    if (F == Form::Step) K::store(f + value_room<K>(), step);
    // The type word is minus the size of the rest of the frame: a 4-byte frame ends in -2.
    // prim_exit_if_for uses it to find the frame's length without knowing the loop's kind.
    store16(f + size - 2, static_cast<uint16_t>(-(size - 2)));
    r.fp = static_cast<uint16_t>(r.fp + size);
    r.ip += 6;
}

template <class K, Form F, bool Local>
void prim_next(Run& r) {
    constexpr uint16_t size = frame_bytes<K, F>();
    // The loop's frame has to be on top here; anything pushed in the body must be gone by now.
    const uint8_t* f = r.frames + static_cast<uint16_t>(r.fp - size);
    int64_t limit = K::load(f);
    int64_t step = F == Form::Step ? K::load(f + value_room<K>()) : F == Form::Downto ? -1 : 1;
    if (K::bytes == 1 && F == Form::Step) step = static_cast<int8_t>(*(f + 1));
    uint8_t* v = Local ? local_at(r, load16(r.ip + 2)) : global_at(r, K::kind, load16(r.ip));
    // Kept unwrapped for the test below, while the store wraps it. A word loop at 32767 gets
    // 32768, stores -32768 and ends, even if its limit is 32767.
    int64_t now = K::load(v) + step;
    K::store(v, now);
    // A step past the variable's range ends the loop.
    bool more = now == K::narrow(now) && (step >= 0 ? now <= limit : now >= limit);
    if (more) {
        jump(r, load16(r.ip + 4));
        return;
    }
    // The frame is dropped only when the loop ends; while it goes on, the next NEXT needs it
    // again.
    r.fp = static_cast<uint16_t>(r.fp - size);
    r.ip += 6;
}

// Works like prim_for, but compares through the real-number routines and has no narrowing step.
template <Form F, bool Local>
void prim_for_real(Run& r) {
    double step = F == Form::Step ? pop_real(r) : F == Form::Downto ? -1.0 : 1.0;
    double limit = pop_real(r);
    double start = pop_real(r);
    uint8_t* v = Local ? local_at(r, load16(r.ip + 2)) : global_at(r, 0, load16(r.ip));
    store_real(v, start);
    // The zero test comes first because a negative zero has its sign bit set and would otherwise
    // count as downward.
    bool up = real::is_zero(step) || !std::signbit(step);
    int c = real::compare(start, limit);
    if (up ? c > 0 : c < 0) {
        jump(r, load16(r.ip + 4));
        return;
    }
    constexpr uint16_t size = frame_bytes(tok::for_real, F);
    check_for_room(r, size);
    uint8_t* f = r.frames + r.fp;
    store_real(f, limit);
    // The limit fills the first 8 bytes of the frame, so the step follows at offset 8.
    if (F == Form::Step) store_real(f + 8, step);
    store16(f + size - 2, static_cast<uint16_t>(-(size - 2)));
    r.fp = static_cast<uint16_t>(r.fp + size);
    r.ip += 6;
}

template <Form F, bool Local>
void prim_next_real(Run& r) {
    constexpr uint16_t size = frame_bytes(tok::for_real, F);
    const uint8_t* f = r.frames + static_cast<uint16_t>(r.fp - size);
    double limit = load_real(f);
    double step = F == Form::Step ? load_real(f + 8) : F == Form::Downto ? -1.0 : 1.0;
    uint8_t* v = Local ? local_at(r, load16(r.ip + 2)) : global_at(r, 0, load16(r.ip));
    // Adds to the variable's present value, so a change made to it in the loop body affects the
    // remaining passes.
    double now = real::add(load_real(v), step);
    store_real(v, now);
    bool up = real::is_zero(step) || !std::signbit(step);
    int c = real::compare(now, limit);
    if (up ? c <= 0 : c >= 0) {
        jump(r, load16(r.ip + 4));
        return;
    }
    r.fp = static_cast<uint16_t>(r.fp - size);
    r.ip += 6;
}

// Expects six consecutive tokens for each kind and storage: three FOR forms, then the three NEXT
// forms in the same order. The local set repeats this from its own first token.
template <class K>
void register_kind(PrimitiveTable& t) {
    constexpr uint16_t first = K::first;
    constexpr uint16_t local_first = K::local_first;
    t.set(first + 0, prim_for<K, Form::To, false>);
    t.set(first + 1, prim_for<K, Form::Step, false>);
    t.set(first + 2, prim_for<K, Form::Downto, false>);
    t.set(first + 3, prim_next<K, Form::To, false>);
    t.set(first + 4, prim_next<K, Form::Step, false>);
    t.set(first + 5, prim_next<K, Form::Downto, false>);
    t.set(local_first + 0, prim_for<K, Form::To, true>);
    t.set(local_first + 1, prim_for<K, Form::Step, true>);
    t.set(local_first + 2, prim_for<K, Form::Downto, true>);
    t.set(local_first + 3, prim_next<K, Form::To, true>);
    t.set(local_first + 4, prim_next<K, Form::Step, true>);
    t.set(local_first + 5, prim_next<K, Form::Downto, true>);
}

void prim_exit_if_for(Run& r) {
    if (pop_int(r) == 0) {
        // The condition is false, so execution steps over the 2-byte jump target.
        r.ip += 2;
        return;
    }
    int16_t type = load16s(r.frames + r.fp - 2);
    // A type word from -18 to -1 marks a FOR frame, whose full size is that number made positive
    // plus 2: -4 removes 6 bytes. With any other value the frame stack is left alone and just the
    // jump is made.
    if (type < 0 && type >= -18) r.fp = static_cast<uint16_t>(r.fp - (-type + 2));
    jump(r, load16(r.ip));
}

}  // namespace

// The integer kinds share one pattern through register_kind; the real tokens are set one by one
// because their handlers take no kind parameter.
void register_for_primitives(PrimitiveTable& t) {
    register_kind<LongKind>(t);
    register_kind<WordKind>(t);
    register_kind<ByteKind>(t);
    t.set(tok::for_real, prim_for_real<Form::To, false>);
    t.set(tok::for_real_step, prim_for_real<Form::Step, false>);
    t.set(tok::for_real_downto, prim_for_real<Form::Downto, false>);
    t.set(tok::next_real, prim_next_real<Form::To, false>);
    t.set(tok::next_real_step, prim_next_real<Form::Step, false>);
    t.set(tok::next_real_downto, prim_next_real<Form::Downto, false>);
    t.set(tok::local_for_real, prim_for_real<Form::To, true>);
    t.set(tok::local_for_real_step, prim_for_real<Form::Step, true>);
    t.set(tok::local_for_real_downto, prim_for_real<Form::Downto, true>);
    t.set(tok::local_next_real, prim_next_real<Form::To, true>);
    t.set(tok::local_next_real_step, prim_next_real<Form::Step, true>);
    t.set(tok::local_next_real_downto, prim_next_real<Form::Downto, true>);
    t.set(tok::exit_if_for, prim_exit_if_for);
}

}  // namespace lyn::runtime
