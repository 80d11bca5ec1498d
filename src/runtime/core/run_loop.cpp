// The run loop: one fetch and one transfer per token word, the hot primitives
// inline, every other one through the primitive table; the raise's restart point.
//
// VM_CASE/VM_NEXT build one body two ways: a switch (debug and sanitizer builds)
// and computed goto with a label per token (release builds).
#include <algorithm>
#include <atomic>
#include <new>

#include <sys/mman.h>

#include "program/program_store.h"
#include "machine/machine.h"
#include "numeric/exact_arithmetic.h"
#include "numeric/integer_arithmetic.h"
#include "numeric/real_arithmetic.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/io/channels.h"

#if defined(NDEBUG) && !defined(LYN_SWITCH_DISPATCH)
#define LYN_THREADED_DISPATCH 1
#endif

namespace lyn::runtime {

namespace real = numeric::real;
namespace integer = numeric::integer;
namespace exact = numeric::exact;

namespace {

using namespace lyn::tokens;

// A handler ran for an error and returned: the run ends with that error.
struct HandlerFinished {};

// The primitives the loop carries inline; each has a VM_CASE below.
// clang-format off
#define LYN_INLINE_PRIMITIVES(X) \
    X(end_of_line) X(line_start) X(real_to_int) X(int_to_real) \
    X(push_real) X(push_int) X(push_word) X(push_real_high) \
    X(push_0) X(push_1) X(push_2) X(push_3) X(push_4) X(push_5) X(push_6) X(push_7) X(push_8) \
    X(push_minus_1) X(push_minus_2) X(push_minus_3) X(push_minus_4) \
    X(real_add) X(real_sub) X(real_mul) X(real_div) X(real_mod) X(real_int_div) \
    X(real_ge) X(real_gt) X(real_le) X(real_lt) X(real_eq) X(real_ne) X(real_eq_exact) \
    X(int_add) X(int_sub) X(int_mul) X(int_and) X(int_or) X(int_xor) \
    X(int_add_const) X(int_sub_const) X(int_mul_const) X(int_add_word) X(int_sub_word) X(int_mul_word) \
    X(int_and_const) X(int_or_const) X(int_mul2) X(int_succ) X(int_pred) \
    X(exact_add) X(exact_sub) X(exact_check) X(exact_add_const) X(exact_succ) X(exact_pred) \
    X(checked_inc_long) X(local_checked_inc_long) X(checked_dec_long) X(local_checked_dec_long) \
    X(checked_add_to_long) X(local_checked_add_to_long) X(checked_sub_from_long) X(local_checked_sub_from_long) \
    X(int_eq) X(int_ne) X(int_gt) X(int_ge) X(int_lt) X(int_le) \
    X(int_eq_const) X(int_ne_const) X(int_gt_const) X(int_ge_const) X(int_lt_const) X(int_le_const) \
    X(int_eq_zero) X(int_ne_zero) X(int_gt_zero) X(int_ge_zero) X(int_lt_zero) X(int_le_zero) \
    X(push_long) X(local_push_long) X(store_long) X(local_store_long) \
    X(push_real_var) X(local_push_real_var) X(store_real) X(local_store_real) \
    X(push_word_var) X(local_push_word_var) X(store_word) X(local_store_word) \
    X(push_byte_var) X(local_push_byte_var) X(store_byte) X(local_store_byte) \
    X(inc_long) X(local_inc_long) X(dec_long) X(local_dec_long) \
    X(add_to_long) X(local_add_to_long) X(sub_from_long) X(local_sub_from_long) \
    X(store_long_const) X(local_store_long_const) \
    X(while_head) X(do_head) X(repeat_head) X(endif) X(endselect) \
    X(if_test) X(while_test) X(until_test) X(else_if_test) X(exit_if) \
    X(else_jump) X(else_of_else_if) X(wend_jump) X(loop_jump) X(case_head) X(default_case) X(deffn_skip) \
    X(for_long) X(local_for_long) X(next_long) X(local_next_long) X(next_long_step) X(local_next_long_step) \
    X(drop) X(dup_int) X(dup_real) \
    X(real_add_const) X(real_sub_const) X(real_mul_const) X(real_div_const) \
    X(real_eq_const) X(real_ne_const) X(real_gt_const) X(real_ge_const) X(real_lt_const) X(real_le_const) \
    X(real_mul2) X(real_div2) X(real_inc) X(real_dec) X(real_neg) \
    X(zero_long) X(local_zero_long) X(zero_real) X(local_zero_real) X(copy_long) X(copy_real) X(store_real_const) \
    X(push_long_elem) X(store_long_elem) X(push_real_elem) X(store_real_elem)
// clang-format on

// Element `index` of the one-index array `ref` of array kind `kind` when the
// array is one block and the index lies inside it; else null, and the array
// family's primitive does the whole work, its errors included.
inline uint8_t* simple_element(Run& r, int kind, uint16_t ref, int32_t index, unsigned shift) {
    namespace d = memory::array_descriptor;
    const uint8_t* desc = r.host(r.store.storage_area(kind) + ref);
    if (desc[d::kDimensions] != 1 || desc[d::kDataSegments] != 0) return nullptr;
    uint32_t i = static_cast<uint32_t>(index) - r.option_base;
    if (i >= static_cast<uint32_t>(load32(desc + d::kSizes))) return nullptr;
    return r.memory + (uint32_t{load16(desc + d::data_segment_offset(1))} << 4) + static_cast<uint16_t>(i << shift);
}
constexpr int kRealArrayKind = 6;
constexpr uint16_t kExactCheckWord = lyn::program::primitive_address(tok::exact_check);
constexpr int kLongArrayKind = 7;

#ifdef LYN_THREADED_DISPATCH
// The label table: one entry per 16-bit word. Its pages come from the system in one call,
// filled in (a start-up would otherwise take a page fault for each of them).
constexpr size_t kWords = 0x10000;
void** label_table() {
    void* p = mmap(nullptr, kWords * sizeof(void*), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                   -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<void**>(p);
}
#endif

[[noreturn]] void bad_word(Run&) { raise_error(err::address_wrong); }
// A token whose family is not part of this build.
[[noreturn]] void not_built(Run&) { raise_error(err::function_number_wrong); }
[[noreturn]] void handler_done(Run&) { throw HandlerFinished{}; }

// One pass of the loop from r.ip until the run ends (returns) or a primitive raises.
void dispatch_loop(Run& r) {
    const uint8_t* ip = r.ip;
    uint8_t* sp = r.sp;
    unsigned t = 0;
    const std::atomic<bool>& attention = r.machine.attention_word();

#define SYNC() (r.ip = ip, r.sp = sp)
#define RELOAD() (ip = r.ip, sp = r.sp)
#ifdef LYN_THREADED_DISPATCH
    // The raw word indexes the label table; tokens sharing a body tell themselves apart by it.
#define FETCH() (t = load16(ip), ip += 2)
#define TOKEN_IS(name) (t == program::primitive_address(tok::name))
#define TOKEN_INDEX() ((t - program::kFirstEntry) >> 2)
#else
#define FETCH() (t = dispatch_index(load16(ip)), ip += 2)
#define TOKEN_IS(name) (t == tok::name)
#define TOKEN_INDEX() t
#endif
#define OPW(n) load16(ip + 2 * (n))
#define OPL(n) load32(ip + 2 * (n))
#define TOPI() load32(sp)
#define SETI(v) store_entry(sp, (v))
#define TOPW() load_wide(sp)
#define SETW(v) store_wide(sp, (v))
#define PUSHI(v) (sp += 8, store_entry(sp, (v)))
#define PUSHR(v) (sp += 8, store_real(sp, (v)))
#define POPI() (sp -= 8, load32(sp + 8))
#define POPR() (sp -= 8, load_real(sp + 8))
#define GLOBAL(kind) (r.globals[kind] + OPW(0))
#define LOCAL() (r.frames + static_cast<uint16_t>(r.fp + OPW(1)))
#define JUMP(n) (ip = r.code_base + OPW(n))
#define BINARY_INT(expr)    \
    {                       \
        int32_t b = POPI(); \
        int32_t a = TOPI(); \
        SETI(expr);         \
    }
// An exact result that a check takes at once is checked here, saving the check's dispatch.
#define SET_EXACT(expr)                      \
    {                                        \
        int64_t v_ = (expr);                 \
        if (load16(ip) == kExactCheckWord) { \
            SETI(exact::narrow(v_));         \
            ip += 2;                         \
        } else {                             \
            SETW(v_);                        \
        }                                    \
    }
#define BINARY_WIDE(expr)              \
    {                                  \
        sp -= 8;                       \
        int64_t b = load_wide(sp + 8); \
        int64_t a = TOPW();            \
        expr;                          \
    }
#define BINARY_REAL(fn)           \
    {                             \
        double b = POPR();        \
        double a = load_real(sp); \
        store_real(sp, fn(a, b)); \
    }
#define COMPARE_REAL(cond)                       \
    {                                            \
        double b = POPR();                       \
        int c = real::compare(load_real(sp), b); \
        SETI(integer::truth(cond));              \
    }
#define REAL_CONST(fn)                                    \
    {                                                     \
        store_real(sp, fn(load_real(sp), load_real(ip))); \
        ip += 8;                                          \
    }
#define COMPARE_REAL_CONST(cond)                             \
    {                                                        \
        int c = real::compare(load_real(sp), load_real(ip)); \
        SETI(integer::truth(cond));                          \
        ip += 8;                                             \
    }

#ifdef LYN_THREADED_DISPATCH
    // Every 16-bit word has its entry: a primitive's address its body (or the table call),
    // any other word the one that raises "Address wrong". Filled once; the labels stay put.
    static void** labels = nullptr;
    static std::atomic<bool> labels_ready{false};
    if (!labels_ready.load(std::memory_order_acquire)) {
        labels = label_table();
        std::fill(labels, labels + kWords, &&L_bad_word);
        for (unsigned k = 0; k < unsigned{kDispatchSize}; ++k)
            labels[program::primitive_address(static_cast<uint16_t>(k))] = &&L_generic;
#define X(name) labels[program::primitive_address(tok::name)] = &&L_##name;
        LYN_INLINE_PRIMITIVES(X)
#undef X
        labels_ready.store(true, std::memory_order_release);
    }
#define VM_CASE(name) L_##name:
#define VM_NEXT()        \
    do {                 \
        FETCH();         \
        goto* labels[t]; \
    } while (0)
    VM_NEXT();
    {
#else
#define VM_CASE(name) case tok::name:
#define VM_NEXT() continue
    for (;;) {
        FETCH();
        switch (t) {
#endif

        VM_CASE(end_of_line) {
            SYNC();
            return;
        }
        VM_CASE(line_start) {
            r.line = ip;
            r.line_segment = r.code_segment;
            if (attention.load(std::memory_order_relaxed)) [[unlikely]] {
                SYNC();
                line_start_slow(r);
                RELOAD();
            }
            VM_NEXT();
        }
        VM_CASE(real_to_int) {
            SETI(real::to_int32(load_real(sp)));
            VM_NEXT();
        }
        VM_CASE(int_to_real) {
            store_real(sp, exact::to_real(TOPW()));
            VM_NEXT();
        }
        VM_CASE(push_real) {
            sp += 8;
            std::memcpy(sp, ip, 8);
            ip += 8;
            VM_NEXT();
        }
        VM_CASE(push_int) {
            PUSHI(OPL(0));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(push_word) {
            PUSHI(OPW(0));
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(push_real_high) {
            PUSHR(real::from_bits(uint64_t{OPW(0)} << 48));
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(push_0) {
            PUSHI(0);
            VM_NEXT();
        }
        VM_CASE(push_1) {
            PUSHI(1);
            VM_NEXT();
        }
        VM_CASE(push_2) {
            PUSHI(2);
            VM_NEXT();
        }
        VM_CASE(push_3) {
            PUSHI(3);
            VM_NEXT();
        }
        VM_CASE(push_4) {
            PUSHI(4);
            VM_NEXT();
        }
        VM_CASE(push_5) {
            PUSHI(5);
            VM_NEXT();
        }
        VM_CASE(push_6) {
            PUSHI(6);
            VM_NEXT();
        }
        VM_CASE(push_7) {
            PUSHI(7);
            VM_NEXT();
        }
        VM_CASE(push_8) {
            PUSHI(8);
            VM_NEXT();
        }
        VM_CASE(push_minus_1) {
            PUSHI(-1);
            VM_NEXT();
        }
        VM_CASE(push_minus_2) {
            PUSHI(-2);
            VM_NEXT();
        }
        VM_CASE(push_minus_3) {
            PUSHI(-3);
            VM_NEXT();
        }
        VM_CASE(push_minus_4) {
            PUSHI(-4);
            VM_NEXT();
        }

        // ---- reals ----
        VM_CASE(real_add) {
            BINARY_REAL(real::add);
            VM_NEXT();
        }
        VM_CASE(real_sub) {
            BINARY_REAL(real::subtract);
            VM_NEXT();
        }
        VM_CASE(real_mul) {
            BINARY_REAL(real::multiply);
            VM_NEXT();
        }
        VM_CASE(real_div) {
            BINARY_REAL(real::divide);
            VM_NEXT();
        }
        VM_CASE(real_mod) {
            BINARY_REAL(real::mod);
            VM_NEXT();
        }
        VM_CASE(real_int_div) {
            BINARY_REAL(real::int_div);
            VM_NEXT();
        }
        VM_CASE(real_ge) {
            COMPARE_REAL(c >= 0);
            VM_NEXT();
        }
        VM_CASE(real_gt) {
            COMPARE_REAL(c > 0);
            VM_NEXT();
        }
        VM_CASE(real_le) {
            COMPARE_REAL(c <= 0);
            VM_NEXT();
        }
        VM_CASE(real_lt) {
            COMPARE_REAL(c < 0);
            VM_NEXT();
        }
        VM_CASE(real_eq) {
            COMPARE_REAL(c == 0);
            VM_NEXT();
        }
        VM_CASE(real_eq_exact) {
            COMPARE_REAL(c == 0);
            VM_NEXT();
        }
        VM_CASE(real_ne) {
            COMPARE_REAL(c != 0);
            VM_NEXT();
        }
        VM_CASE(real_add_const) {
            REAL_CONST(real::add);
            VM_NEXT();
        }
        VM_CASE(real_sub_const) {
            REAL_CONST(real::subtract);
            VM_NEXT();
        }
        VM_CASE(real_mul_const) {
            REAL_CONST(real::multiply);
            VM_NEXT();
        }
        VM_CASE(real_div_const) {
            REAL_CONST(real::divide);
            VM_NEXT();
        }
        VM_CASE(real_eq_const) {
            COMPARE_REAL_CONST(c == 0);
            VM_NEXT();
        }
        VM_CASE(real_ne_const) {
            COMPARE_REAL_CONST(c != 0);
            VM_NEXT();
        }
        VM_CASE(real_gt_const) {
            COMPARE_REAL_CONST(c > 0);
            VM_NEXT();
        }
        VM_CASE(real_ge_const) {
            COMPARE_REAL_CONST(c >= 0);
            VM_NEXT();
        }
        VM_CASE(real_lt_const) {
            COMPARE_REAL_CONST(c < 0);
            VM_NEXT();
        }
        VM_CASE(real_le_const) {
            COMPARE_REAL_CONST(c <= 0);
            VM_NEXT();
        }
        VM_CASE(real_mul2) {
            store_real(sp, real::twice(load_real(sp)));
            VM_NEXT();
        }
        VM_CASE(real_div2) {
            store_real(sp, real::half(load_real(sp)));
            VM_NEXT();
        }
        VM_CASE(real_inc) {
            store_real(sp, real::add(load_real(sp), 1.0));
            VM_NEXT();
        }
        VM_CASE(real_dec) {
            store_real(sp, real::subtract(load_real(sp), 1.0));
            VM_NEXT();
        }
        VM_CASE(real_neg) {
            store_real(sp, real::negate(load_real(sp)));
            VM_NEXT();
        }

        // ---- integers ----
        VM_CASE(int_add) {
            BINARY_INT(integer::add(a, b));
            VM_NEXT();
        }
        VM_CASE(int_sub) {
            BINARY_INT(integer::subtract(a, b));
            VM_NEXT();
        }
        VM_CASE(int_mul) {
            BINARY_INT(integer::multiply(a, b));
            VM_NEXT();
        }
        VM_CASE(int_and) {
            BINARY_INT(a & b);
            VM_NEXT();
        }
        VM_CASE(int_or) {
            BINARY_INT(a | b);
            VM_NEXT();
        }
        VM_CASE(int_xor) {
            BINARY_INT(a ^ b);
            VM_NEXT();
        }
        VM_CASE(int_add_const) {
            SETI(integer::add(TOPI(), OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_sub_const) {
            SETI(integer::subtract(TOPI(), OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_mul_const) {
            SETI(integer::multiply(TOPI(), OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_add_word) {
            SETI(integer::add(TOPI(), OPW(0)));
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(int_sub_word) {
            SETI(integer::subtract(TOPI(), OPW(0)));
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(int_mul_word) {
            SETI(integer::multiply(TOPI(), OPW(0)));
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(int_and_const) {
            SETI(TOPI() & OPL(0));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_or_const) {
            SETI(TOPI() | OPL(0));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_mul2) {
            SETI(integer::multiply(TOPI(), 2));
            VM_NEXT();
        }
        VM_CASE(int_succ) {
            SETI(integer::add(TOPI(), 1));
            VM_NEXT();
        }
        VM_CASE(int_pred) {
            SETI(integer::subtract(TOPI(), 1));
            VM_NEXT();
        }
        VM_CASE(exact_add) {
            BINARY_WIDE(SET_EXACT(exact::add(a, b)));
            VM_NEXT();
        }
        VM_CASE(exact_sub) {
            BINARY_WIDE(SET_EXACT(exact::subtract(a, b)));
            VM_NEXT();
        }
        VM_CASE(exact_check) {
            SETI(exact::narrow(TOPW()));
            VM_NEXT();
        }
        VM_CASE(exact_add_const) {
            ip += 4;
            SET_EXACT(exact::add(TOPW(), load32(ip - 4)));
            VM_NEXT();
        }
        VM_CASE(exact_succ) {
            SET_EXACT(exact::add(TOPW(), 1));
            VM_NEXT();
        }
        VM_CASE(exact_pred) {
            SET_EXACT(exact::subtract(TOPW(), 1));
            VM_NEXT();
        }
        VM_CASE(int_eq) {
            BINARY_WIDE(SETI(integer::truth(a == b)));
            VM_NEXT();
        }
        VM_CASE(int_ne) {
            BINARY_WIDE(SETI(integer::truth(a != b)));
            VM_NEXT();
        }
        VM_CASE(int_gt) {
            BINARY_WIDE(SETI(integer::truth(a > b)));
            VM_NEXT();
        }
        VM_CASE(int_ge) {
            BINARY_WIDE(SETI(integer::truth(a >= b)));
            VM_NEXT();
        }
        VM_CASE(int_lt) {
            BINARY_WIDE(SETI(integer::truth(a < b)));
            VM_NEXT();
        }
        VM_CASE(int_le) {
            BINARY_WIDE(SETI(integer::truth(a <= b)));
            VM_NEXT();
        }
        VM_CASE(int_eq_const) {
            SETI(integer::truth(TOPW() == OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_ne_const) {
            SETI(integer::truth(TOPW() != OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_gt_const) {
            SETI(integer::truth(TOPW() > OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_ge_const) {
            SETI(integer::truth(TOPW() >= OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_lt_const) {
            SETI(integer::truth(TOPW() < OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_le_const) {
            SETI(integer::truth(TOPW() <= OPL(0)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(int_eq_zero) {
            SETI(integer::truth(TOPW() == 0));
            VM_NEXT();
        }
        VM_CASE(int_ne_zero) {
            SETI(integer::truth(TOPW() != 0));
            VM_NEXT();
        }
        VM_CASE(int_gt_zero) {
            SETI(integer::truth(TOPW() > 0));
            VM_NEXT();
        }
        VM_CASE(int_ge_zero) {
            SETI(integer::truth(TOPW() >= 0));
            VM_NEXT();
        }
        VM_CASE(int_lt_zero) {
            SETI(integer::truth(TOPW() < 0));
            VM_NEXT();
        }
        VM_CASE(int_le_zero) {
            SETI(integer::truth(TOPW() <= 0));
            VM_NEXT();
        }

        // ---- variables ----
        VM_CASE(push_long) {
            PUSHI(load32(GLOBAL(1)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_push_long) {
            PUSHI(load32(LOCAL()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(store_long) {
            store32(GLOBAL(1), POPI());
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_store_long) {
            store32(LOCAL(), POPI());
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(push_real_var) {
            sp += 8;
            std::memcpy(sp, GLOBAL(0), 8);
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_push_real_var) {
            sp += 8;
            std::memcpy(sp, LOCAL(), 8);
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(store_real) {
            std::memcpy(GLOBAL(0), sp, 8);
            sp -= 8;
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_store_real) {
            std::memcpy(LOCAL(), sp, 8);
            sp -= 8;
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(push_word_var) {
            PUSHI(load16s(GLOBAL(3)));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_push_word_var) {
            PUSHI(load16s(LOCAL()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(store_word) {
            store16(GLOBAL(3), static_cast<uint16_t>(POPI()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_store_word) {
            store16(LOCAL(), static_cast<uint16_t>(POPI()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(push_byte_var) {
            PUSHI(*GLOBAL(4));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_push_byte_var) {
            PUSHI(*LOCAL());
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(store_byte) {
            *GLOBAL(4) = static_cast<uint8_t>(POPI());
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_store_byte) {
            *LOCAL() = static_cast<uint8_t>(POPI());
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(inc_long) {
            uint8_t* v = GLOBAL(1);
            store32(v, integer::add(load32(v), 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_inc_long) {
            uint8_t* v = LOCAL();
            store32(v, integer::add(load32(v), 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(dec_long) {
            uint8_t* v = GLOBAL(1);
            store32(v, integer::subtract(load32(v), 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_dec_long) {
            uint8_t* v = LOCAL();
            store32(v, integer::subtract(load32(v), 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(add_to_long) {
            uint8_t* v = GLOBAL(1);
            store32(v, integer::add(load32(v), POPI()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_add_to_long) {
            uint8_t* v = LOCAL();
            store32(v, integer::add(load32(v), POPI()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(sub_from_long) {
            uint8_t* v = GLOBAL(1);
            store32(v, integer::subtract(load32(v), POPI()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_sub_from_long) {
            uint8_t* v = LOCAL();
            store32(v, integer::subtract(load32(v), POPI()));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(checked_inc_long) {
            uint8_t* v = GLOBAL(1);
            store32(v, exact::narrow(int64_t{load32(v)} + 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_checked_inc_long) {
            uint8_t* v = LOCAL();
            store32(v, exact::narrow(int64_t{load32(v)} + 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(checked_dec_long) {
            uint8_t* v = GLOBAL(1);
            store32(v, exact::narrow(int64_t{load32(v)} - 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_checked_dec_long) {
            uint8_t* v = LOCAL();
            store32(v, exact::narrow(int64_t{load32(v)} - 1));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(checked_add_to_long) {
            uint8_t* v = GLOBAL(1);
            sp -= 8;
            store32(v, exact::narrow(exact::add(load32(v), load_wide(sp + 8))));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_checked_add_to_long) {
            uint8_t* v = LOCAL();
            sp -= 8;
            store32(v, exact::narrow(exact::add(load32(v), load_wide(sp + 8))));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(checked_sub_from_long) {
            uint8_t* v = GLOBAL(1);
            sp -= 8;
            store32(v, exact::narrow(exact::subtract(load32(v), load_wide(sp + 8))));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_checked_sub_from_long) {
            uint8_t* v = LOCAL();
            sp -= 8;
            store32(v, exact::narrow(exact::subtract(load32(v), load_wide(sp + 8))));
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(store_long_const) {
            store32(r.globals[1] + OPW(2), OPL(0));
            ip += 8;
            VM_NEXT();
        }
        VM_CASE(local_store_long_const) {
            store32(r.frames + static_cast<uint16_t>(r.fp + OPW(3)), OPL(0));
            ip += 8;
            VM_NEXT();
        }
        VM_CASE(store_real_const) {
            std::memcpy(r.globals[0] + OPW(4), ip, 8);
            ip += 12;
            VM_NEXT();
        }
        VM_CASE(zero_long) {
            store32(GLOBAL(1), 0);
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_zero_long) {
            store32(LOCAL(), 0);
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(zero_real) {
            store_real(GLOBAL(0), 0.0);
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(local_zero_real) {
            store_real(LOCAL(), 0.0);
            ip += 4;
            VM_NEXT();
        }
        VM_CASE(copy_long) {
            std::memcpy(r.globals[1] + OPW(2), GLOBAL(1), 4);
            ip += 8;
            VM_NEXT();
        }
        VM_CASE(copy_real) {
            std::memcpy(r.globals[0] + OPW(2), GLOBAL(0), 8);
            ip += 8;
            VM_NEXT();
        }

        // ---- array elements: one index, one block ----
        VM_CASE(push_long_elem) {
            const uint8_t* e = simple_element(r, kLongArrayKind, OPW(0), TOPI(), 2);
            if (!e) goto generic;
            SETI(load32(e));
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(store_long_elem) {
            uint8_t* e = simple_element(r, kLongArrayKind, OPW(0), load32(sp - 8), 2);
            if (!e) goto generic;
            std::memcpy(e, sp, 4);
            sp -= 16;
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(push_real_elem) {
            const uint8_t* e = simple_element(r, kRealArrayKind, OPW(0), TOPI(), 3);
            if (!e) goto generic;
            std::memcpy(sp, e, 8);
            ip += 2;
            VM_NEXT();
        }
        VM_CASE(store_real_elem) {
            uint8_t* e = simple_element(r, kRealArrayKind, OPW(0), load32(sp - 8), 3);
            if (!e) goto generic;
            std::memcpy(e, sp, 8);
            sp -= 16;
            ip += 2;
            VM_NEXT();
        }

        // ---- structures ----
        VM_CASE(while_head) VM_CASE(do_head) VM_CASE(repeat_head) VM_CASE(endif) VM_CASE(endselect) { VM_NEXT(); }
        VM_CASE(if_test) VM_CASE(while_test) VM_CASE(until_test) VM_CASE(else_if_test) {
            if (POPI() == 0)
                JUMP(0);
            else
                ip += 2;
            VM_NEXT();
        }
        VM_CASE(exit_if) {
            if (POPI() != 0)
                JUMP(0);
            else
                ip += 2;
            VM_NEXT();
        }
        VM_CASE(else_jump)
        VM_CASE(else_of_else_if)
        VM_CASE(wend_jump) VM_CASE(loop_jump) VM_CASE(case_head) VM_CASE(default_case) VM_CASE(deffn_skip) {
            JUMP(0);
            VM_NEXT();
        }
        VM_CASE(for_long) VM_CASE(local_for_long) {
            int32_t limit = POPI();
            int32_t start = POPI();
            uint8_t* v = TOKEN_IS(for_long) ? GLOBAL(1) : LOCAL();
            store32(v, start);
            if (start > limit) {
                JUMP(2);
                VM_NEXT();
            }
            check_for_room(r, for_frame_bytes(tok::for_long));
            uint8_t* f = r.frames + r.fp;
            store32(f, limit);
            store16(f + 4, static_cast<uint16_t>(-4));
            r.fp = static_cast<uint16_t>(r.fp + for_frame_bytes(tok::for_long));
            ip += 6;
            VM_NEXT();
        }
        VM_CASE(next_long) VM_CASE(local_next_long) {
            uint8_t* v = TOKEN_IS(next_long) ? GLOBAL(1) : LOCAL();
            int32_t now = load32(v);
            int32_t limit = load32(r.frames + r.fp - for_frame_bytes(tok::next_long));
            if (now < limit) {
                store32(v, now + 1);
                JUMP(2);
            } else {
                store32(v, integer::add(now, 1));
                r.fp = static_cast<uint16_t>(r.fp - for_frame_bytes(tok::next_long));
                ip += 6;
            }
            VM_NEXT();
        }
        VM_CASE(next_long_step) VM_CASE(local_next_long_step) {
            uint8_t* v = TOKEN_IS(next_long_step) ? GLOBAL(1) : LOCAL();
            const uint8_t* f = r.frames + r.fp - for_frame_bytes(tok::next_long_step);
            int64_t limit = load32(f);
            int64_t step = load32(f + 4);
            int64_t now = int64_t{load32(v)} + step;
            store32(v, integer::wrap(now));
            bool more = step >= 0 ? now <= limit : now >= limit;
            // A step past the 32-bit range ends the loop.
            if (more && now == integer::wrap(now)) {
                JUMP(2);
            } else {
                r.fp = static_cast<uint16_t>(r.fp - for_frame_bytes(tok::next_long_step));
                ip += 6;
            }
            VM_NEXT();
        }
        VM_CASE(drop) {
            sp -= 8;
            VM_NEXT();
        }
        VM_CASE(dup_int) VM_CASE(dup_real) {
            std::memcpy(sp + 8, sp, 8);
            sp += 8;
            VM_NEXT();
        }

#ifdef LYN_THREADED_DISPATCH
    L_bad_word:
        t = program::primitive_address(kBadWordToken);
    L_generic:
#else
            default:
#endif
    generic : {
        SYNC();
        r.table->get(static_cast<uint16_t>(TOKEN_INDEX()))(r);
        RELOAD();
        VM_NEXT();
    }
#ifndef LYN_THREADED_DISPATCH
    }
#endif
}
#undef VM_CASE
#undef VM_NEXT
#undef SYNC
#undef RELOAD
#undef FETCH
#undef TOKEN_IS
#undef TOKEN_INDEX
#undef OPW
#undef OPL
#undef TOPI
#undef SETI
#undef PUSHI
#undef PUSHR
#undef POPI
#undef POPR
#undef GLOBAL
#undef LOCAL
#undef JUMP
#undef BINARY_INT
#undef BINARY_REAL
#undef COMPARE_REAL
#undef REAL_CONST
#undef COMPARE_REAL_CONST
}

// The raise: true when a TRY or a handler takes the error and the run goes on.
bool take_error(Run& r, int number) {
    if (number == err::stopped) r.break_position = r.line_position();
    r.err = static_cast<int16_t>(static_cast<int8_t>(number));
    if (number == err::stopped) return false;
    r.error_position = r.line_position();
    if (r.current_try >= 0 && unwind_to_try(r)) return true;
    FarPtr handler = r.events[Run::kErrorEvent];
    if (!handler.is_null()) {
        r.fatal = 1;
        r.machine_sp = r.initial_sp;
        r.sp = r.sp_base;
        r.events[Run::kErrorEvent] = {};
        r.pending_error = number;
        call_body(r, handler, 0, r.handler_done_stub);
        return true;
    }
    return false;
}

}  // namespace

bool runs_inline(uint16_t token) {
    switch (token) {
#define X(name) case tok::name:
        LYN_INLINE_PRIMITIVES(X)
#undef X
        return true;
        default: return false;
    }
}

bool PrimitiveTable::has(uint16_t token) const {
    return m_entries[token] != &not_built && m_entries[token] != &bad_word;
}

PrimitiveTable::PrimitiveTable() {
    m_entries.fill(&not_built);
    m_entries[kBadWordToken] = &bad_word;
    m_entries[kHandlerDoneToken] = &handler_done;
}

void start_run(Run& r, FarPtr start) {
    put_back_vectors(r);
    r.current_try = -1;
    r.break_position = {};
    r.jump_to(start);
    r.record_line();
    r.machine_sp = r.initial_sp;
    r.fp = 0;
    r.sp = r.sp_base;
    r.data_statement = {};
    r.data_offset = 0;
    r.random.seed(r.machine.memory().read32(0x46C));
    r.clear_flag(0xFF);
    r.ended_by_edit = false;
    r.matrix_base = 1;
    if (r.trace_target != 0 || !r.trace_procedure.is_null()) r.set_flag(Run::kFlagTrace);
    if (r.line_budget != 0) r.set_flag(Run::kFlagLineBudget);
}

void continue_run(Run& r, FarPtr at) {
    r.jump_to(at);
    r.record_line();
    r.ended_by_edit = false;
    r.clear_flag(0xFF);
    if (r.trace_target != 0 || !r.trace_procedure.is_null()) r.set_flag(Run::kFlagTrace);
}

namespace {
constexpr uint32_t kVectorBytes = 1024;
constexpr uint32_t kRomSegment = 0xF000;
}  // namespace

// The vector table as the run found it, kept until the run really ends (not
// at a STOP or a break, so that CONT finds the program's hooks in place).
void save_vectors(Run& r) {
    if (!r.saved_vectors.empty()) return;
    r.saved_vectors.resize(kVectorBytes);
    r.machine.memory().read_block(0, r.saved_vectors.data(), kVectorBytes);
}

// A program that hooked a vector and ended cannot leave anything calling its
// code. Vectors into the ROM (the machine's services, the fonts a video mode
// set) stay as the run left them.
void put_back_vectors(Run& r) {
    if (r.saved_vectors.empty()) return;
    auto& memory = r.machine.memory();
    for (uint32_t at = 0; at < kVectorBytes; at += 4) {
        if ((memory.read32(at) >> 16) >= kRomSegment) continue;
        memory.write_block(at, r.saved_vectors.data() + at, 4);
    }
    r.saved_vectors.clear();
}

int guest_fault_error(const machine::CpuFault& fault) {
    switch (fault.kind) {
        case machine::CpuFault::Kind::DivideError: return err::divide_by_zero;
        case machine::CpuFault::Kind::InvalidOpcode: return err::address_wrong;
        default: return err::stopped;
    }
}

namespace {

// Guest code while a program runs: a break ends it between slices (or goes to
// a DOS child's own break handler), and a run on a line budget gives it an
// instruction budget too.
class GuestScope {
public:
    static constexpr uint64_t kBudget = 300000;
    explicit GuestScope(Run& r) : m_cpu(r.machine.cpu()) {
        save_vectors(r);
        m_cpu.set_stop_check(
            [&r] { return (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested); },
            [&r] {
                r.clear_flag(Run::kFlagBreak);
                if (r.hooks.break_requested) *r.hooks.break_requested = false;
            });
        if (r.flags & Run::kFlagLineBudget) m_cpu.set_budget(m_cpu.instructions() + kBudget);
    }
    ~GuestScope() {
        m_cpu.set_stop_check({});
        m_cpu.set_budget(0);
    }
    GuestScope(const GuestScope&) = delete;
    GuestScope& operator=(const GuestScope&) = delete;

private:
    machine::Cpu& m_cpu;
};

// A tick or key hook of the program may fault at a line start, outside any CALL.
void dispatch_guarded(Run& r) {
    try {
        dispatch_loop(r);
    } catch (const machine::CpuFault& fault) {
        raise_error(guest_fault_error(fault));
    }
}

}  // namespace

RunOutcome execute(Run& r, bool keep_stacks) {
    RunOutcome out;
    io::ConsoleLink console(r);
    GuestScope guest(r);
    // A stopped program keeps its frames for CONT; a direct line on it leaves them alone.
    auto end_stacks = [&r, keep_stacks](bool stopped) {
        if (!keep_stacks && !stopped) unwind_all(r);
    };
    for (;;) {
        try {
            dispatch_guarded(r);
            end_stacks(false);
            out.end = RunEnd::Ended;
            return out;
        } catch (const RunError& e) {
            int number = e.number;
            bool taken = false;
            try {
                taken = take_error(r, number);
            } catch (const RunError& again) {
                // The handler's own call failed (its parameters, the stack): that error ends the run.
                number = again.number;
                r.err = static_cast<int16_t>(number);
            }
            if (taken) {
                if (r.table->error_taken) r.table->error_taken(r);
                continue;
            }
            end_stacks(number == err::stopped);
            // The editor gets its own pointer back: the drawn one goes with its filter and handler.
            mouse_remove(r);
            out.end = RunEnd::Error;
            out.error = r.err;
            out.error_position = r.error_position;
            if (number == err::stopped) out.error_position = r.break_position;
            return out;
        } catch (const HandlerFinished&) {
            end_stacks(false);
            mouse_remove(r);
            out.end = RunEnd::Error;
            out.error = r.err = static_cast<int16_t>(static_cast<int8_t>(r.pending_error));
            out.error_position = r.error_position;
            return out;
        } catch (const QuitRequest& q) {
            end_stacks(false);
            out.end = RunEnd::Quit;
            out.quit_status = q.status;
            return out;
        }
    }
}

}  // namespace lyn::runtime
