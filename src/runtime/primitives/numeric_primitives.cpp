// Numeric primitives outside the run loop's inline set: the rest of the integer
// and real operators, conversions, comparisons with constants and the functions.
#include <cmath>

#include "numeric/exact_arithmetic.h"
#include "numeric/integer_arithmetic.h"
#include "numeric/math_functions.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"
#include "machine/machine.h"

namespace lyn::runtime {

namespace real = numeric::real;
namespace exact = numeric::exact;
namespace math = numeric::math;
using numeric::kMaxSignificantDigits;

namespace {

using namespace lyn::tokens;
namespace I = numeric::integer;

// Operations on the top entry (unary) or the top two (a deeper, b on top).
#define UNARY_REAL(token, expr)    \
    t.set(tok::token, [](Run& r) { \
        double x = top_real(r);    \
        set_top_real(r, (expr));   \
    })
// The macros below supply the names that their expressions use: here x, read from the top slot
// before the result overwrites it. The stack depth stays the same.
#define UNARY_INT(token, expr)     \
    t.set(tok::token, [](Run& r) { \
        int32_t x = top_int(r);    \
        set_top_int(r, (expr));    \
    })
// The slot stays in place but changes from real to integer, so whatever follows must read it as an
// integer.
#define REAL_TO_INT(token, expr)   \
    t.set(tok::token, [](Run& r) { \
        double x = top_real(r);    \
        set_top_int(r, (expr));    \
    })
// b has to be popped before a is read, since a becomes the top only then. With 2 below 3, real_pow
// sees a = 2 and b = 3 and leaves 8 in the slot of a.
#define BINARY_REAL(token, expr)   \
    t.set(tok::token, [](Run& r) { \
        double b = pop_real(r);    \
        double a = top_real(r);    \
        set_top_real(r, (expr));   \
    })
#define BINARY_INT(token, expr)    \
    t.set(tok::token, [](Run& r) { \
        int32_t b = pop_int(r);    \
        int32_t a = top_int(r);    \
        set_top_int(r, (expr));    \
    })
// c is the token's own operand and not a stack entry, so only x is replaced and the depth does not
// change.
#define REAL_CONST(token, expr)     \
    t.set(tok::token, [](Run& r) {  \
        double c = operand_real(r); \
        double x = top_real(r);     \
        set_top_real(r, (expr));    \
    })
// The condition is written in terms of k, the sign of x compared with c. For x = 2 and c = 5, k is
// negative, so real_lt_const holds and real_ge_const does not.
#define REAL_CONST_TEST(token, cond)           \
    t.set(tok::token, [](Run& r) {             \
        double c = operand_real(r);            \
        int k = real::compare(top_real(r), c); \
        set_top_int(r, I::truth(cond));        \
    })
#define INT_CONST(token, expr)     \
    t.set(tok::token, [](Run& r) { \
        int32_t n = operand32(r);  \
        int32_t x = top_int(r);    \
        set_top_int(r, (expr));    \
    })
// The exact forms treat the whole 8-byte slot as one 64-bit integer. They must not be mixed with
// top_int or top_real on the same entry without a conversion.
#define UNARY_EXACT(token, expr)     \
    t.set(tok::token, [](Run& r) {   \
        int64_t x = load_wide(r.sp); \
        store_wide(r.sp, (expr));    \
    })
// The stack pointer moves between the two loads: the first reads b at the top, the second reads a
// from the slot that the result then replaces.
#define BINARY_EXACT(token, expr)    \
    t.set(tok::token, [](Run& r) {   \
        int64_t b = load_wide(r.sp); \
        r.sp -= 8;                   \
        int64_t a = load_wide(r.sp); \
        store_wide(r.sp, (expr));    \
    })
// Like INT_CONST, but the operand is fetched with operand instead of operand32. The choice of
// macro must match the way the token is stored in the code.
#define INT_WORD(token, expr)      \
    t.set(tok::token, [](Run& r) { \
        int32_t n = operand(r);    \
        int32_t x = top_int(r);    \
        set_top_int(r, (expr));    \
    })

// The comparisons against 0 look only at the high word.
inline bool real_zero(double x) { return real::is_zero(x); }
// The zero test goes first because a negative zero has its sign bit set. It counts as zero, so
// real_sgn gives 0 for it and not -1.
inline bool real_negative(double x) { return !real::is_zero(x) && std::signbit(x); }

// Scales the wanted digit to the units place, rounds, and scales back. For x = 3.14159 and digits
// = 2: 314.159, then 314, then 3.14. Negative digits round before the point: 1234 with -2 gives
// 1200. Beyond 300 either way x is returned unchanged, since the power of ten would come near or
// leave the range of a double.
double round_digits(double x, int32_t digits) {
    if (digits < -300 || digits > 300) return x;
    double scale = std::pow(10.0, digits);
    return real::divide(real::round(real::multiply(x, scale)), scale);
}

// Milliseconds since midnight from the tick count and channel 0 of the timer
// chip, which splits one tick into 65,536 steps.
int32_t timer_ms(Run& r) {
    constexpr uint16_t kPitChannel0 = 0x40, kPitControl = 0x43;
    constexpr uint8_t kReadBackChannel0 = 0xC2;  // latch count and status of channel 0
    constexpr uint32_t kTickCount = 0x46C;
    constexpr uint64_t kTickMs16 = 0x36ECCC;  // 54.9254 ms in 1/65,536
    constexpr uint64_t kStepMs24 = 0xDBB3;    // one step of f/4, in 1/2^24 ms
    // A reading that falls by 43,200,000 ms or more is accepted as the start of a new day. A
    // smaller fall returns the previous value.
    constexpr int32_t kHalfDayMs = 12 * 3600 * 1000;
    machine::PortBus& ports = r.machine.ports();
    // The BIOS keeps the tick count current; without the tick thread it is brought up to date here.
    r.machine.bios().sync_tick_count();
    uint16_t count = 0;
    uint8_t status = 0;
    // A count of 0 starts the reading again; a chip that never gives anything else is read as 0.
    for (int tries = 0; tries < 64; ++tries) {
        // One command latches status and count together, so both belong to the same instant. The
        // chip hands out the status first, so it has to be read before the count, and every retry
        // needs a fresh command.
        ports.out(kPitControl, kReadBackChannel0);
        status = ports.in(kPitChannel0);
        count = static_cast<uint16_t>(ports.in(kPitChannel0) | (ports.in(kPitChannel0) << 8));
        if (count != 0) break;
    }
    // Status bit 7 is the output level, high in the first half of a tick, while the count runs
    // down by two through each half. Together they fall from 65,535 to 0 over a tick, and the
    // complement makes that rise. Output high with count 0xFFFE gives f = 0; output low with count
    // 0x8000 gives 49,151, three quarters through.
    auto f = static_cast<uint16_t>(~((status & 0x80 ? 0x8000u : 0u) + count / 2u));
    // The count is widened to 64 bits because its product with kTickMs16 outgrows 32 bits after
    // 1,193 ticks.
    uint64_t ticks = r.machine.memory().read32(kTickCount);
    // Dividing by 256 brings the step term from 24 to 16 fraction bits, so both terms can be added
    // before the shift. With 1,000 ticks and f = 32,768, the tick part is 54,925 ms and the half
    // tick about 27.46 ms, which gives 54,952.
    auto ms = static_cast<int32_t>((ticks * kTickMs16 + ((uint64_t{f} / 4) * kStepMs24) / 256) >> 16);
    // The count and the tick count are not read at one instant: a reading just
    // after a tick may come out one tick early. It never goes back within a day.
    if (r.last_timer_ms >= 0 && ms < r.last_timer_ms && r.last_timer_ms - ms < kHalfDayMs) return r.last_timer_ms;
    r.last_timer_ms = ms;
    return ms;
}

}  // namespace

// The macros refer to the table by the name t, so the parameter must keep it.
void register_numeric_primitives(PrimitiveTable& t) {
    // ---- reals ----
    BINARY_REAL(real_pow, real::power(a, b));
    // The exponent is an integer entry on top of a real base, a mix that BINARY_REAL cannot
    // express.
    t.set(tok::real_pow_int, [](Run& r) {
        int32_t b = pop_int(r);
        set_top_real(r, real::power_integer(top_real(r), b));
    });
    UNARY_REAL(real_square, real::square(x));
    // On a tie both real_min and real_max keep a, the deeper entry.
    BINARY_REAL(real_min, real::compare(a, b) <= 0 ? a : b);
    BINARY_REAL(real_max, real::compare(a, b) >= 0 ? a : b);
    UNARY_REAL(real_neg, real::negate(x));
    UNARY_REAL(real_abs, real_negative(x) ? real::negate(x) : x);
    // An integer result: the tokenizer converts it back with token 2.
    REAL_TO_INT(real_sgn, real_zero(x) ? 0 : real_negative(x) ? -1 : 1);
    UNARY_REAL(real_inc, real::add(x, 1.0));
    UNARY_REAL(real_dec, real::subtract(x, 1.0));
    UNARY_REAL(real_mul2, real::twice(x));
    UNARY_REAL(real_div2, real::half(x));
    REAL_CONST(real_add_const, real::add(x, c));
    REAL_CONST(real_sub_const, real::subtract(x, c));
    REAL_CONST(real_mul_const, real::multiply(x, c));
    REAL_CONST(real_div_const, real::divide(x, c));
    REAL_CONST_TEST(real_eq_const, k == 0);
    REAL_CONST_TEST(real_ne_const, k != 0);
    REAL_CONST_TEST(real_gt_const, k > 0);
    REAL_CONST_TEST(real_ge_const, k >= 0);
    REAL_CONST_TEST(real_lt_const, k < 0);
    REAL_CONST_TEST(real_le_const, k <= 0);
    REAL_TO_INT(real_truth, I::truth(!real_zero(x)));
    REAL_TO_INT(real_not, I::truth(real_zero(x)));
    // These four agree on what counts as zero: such a value passes >= and <= and fails both strict
    // tests, whatever its sign bit.
    REAL_TO_INT(real_gt_zero, I::truth(!real_zero(x) && !real_negative(x)));
    REAL_TO_INT(real_ge_zero, I::truth(real_zero(x) || !real_negative(x)));
    REAL_TO_INT(real_lt_zero, I::truth(real_negative(x)));
    REAL_TO_INT(real_le_zero, I::truth(real_zero(x) || real_negative(x)));
    REAL_TO_INT(real_cint, real::cint(x));
    UNARY_REAL(real_floor, real::floor(x));
    UNARY_REAL(real_ceil, real::ceil(x));
    UNARY_REAL(real_trunc, real::trunc(x));
    UNARY_REAL(real_frac, real::frac(x));
    UNARY_REAL(real_round, real::round(x));
    t.set(tok::real_round_digits, [](Run& r) {
        int32_t n = pop_int(r);
        set_top_real(r, round_digits(top_real(r), n));
    });
    // The integer is read before the same slot is rewritten as a real. The conversion is exact, as
    // a double holds every 32-bit integer.
    t.set(tok::int_cfloat, [](Run& r) { set_top_real(r, static_cast<double>(top_int(r))); });
    t.set(tok::real_pi, [](Run& r) { push_real(r, math::pi()); });
    // Despite the token's name an integer is pushed, the milliseconds from timer_ms.
    t.set(tok::real_timer, [](Run& r) { push_int(r, timer_ms(r)); });
    // DEFNUM n: the significant digits of STR$ and PRINT; the number text keeps them within 1 to 17.
    t.set(tok::defnum, [](Run& r) {
        int32_t n = pop_int(r);
        r.significant_digits = n < 1 ? 1 : n > kMaxSignificantDigits ? kMaxSignificantDigits : static_cast<int>(n);
    });

    // ---- mathematical functions ----
    UNARY_REAL(real_sqr, math::sqr(x));
    UNARY_REAL(real_exp, math::exp(x));
    UNARY_REAL(real_log, math::log(x));
    UNARY_REAL(real_log2, math::log2(x));
    UNARY_REAL(real_log10, math::log10(x));
    UNARY_REAL(real_sin, math::sin(x));
    UNARY_REAL(real_cos, math::cos(x));
    UNARY_REAL(real_tan, math::tan(x));
    UNARY_REAL(real_asin, math::asin(x));
    UNARY_REAL(real_acos, math::acos(x));
    UNARY_REAL(real_atan, math::atan(x));
    UNARY_REAL(real_sinh, math::sinh(x));
    UNARY_REAL(real_cosh, math::cosh(x));
    UNARY_REAL(real_tanh, math::tanh(x));
    UNARY_REAL(real_arsinh, math::arsinh(x));
    UNARY_REAL(real_arcosh, math::arcosh(x));
    UNARY_REAL(real_artanh, math::artanh(x));
    // Integer arguments (the tokenizer writes them as n), a real result.
    t.set(tok::real_fact, [](Run& r) { set_top_real(r, math::fact(top_int(r))); });
    // k lies on top of the integer n, whose slot then receives the real result: n = 5 and k = 2
    // give 10.
    t.set(tok::real_combin, [](Run& r) {
        int32_t k = pop_int(r);
        set_top_real(r, math::combin(top_int(r), k));
    });
    t.set(tok::real_permut, [](Run& r) {
        int32_t k = pop_int(r);
        set_top_real(r, math::permut(top_int(r), k));
    });
    UNARY_REAL(real_rad, math::rad(x));
    UNARY_REAL(real_deg, math::deg(x));
    UNARY_REAL(real_sinq, math::sinq(x));
    UNARY_REAL(real_cosq, math::cosq(x));

    // ---- integers ----
    BINARY_INT(int_div, I::divide(a, b));
    BINARY_INT(int_mod, I::remainder(a, b));
    // Shifts and rotations come in 32, 16 and 8-bit families. In all of them a is the value and b,
    // from the top, the count.
    BINARY_INT(int_shl, I::shift_left(a, b));
    BINARY_INT(int_shr, I::shift_right(a, b));
    BINARY_INT(int_rol, I::rotate_left(a, b));
    BINARY_INT(int_ror, I::rotate_right(a, b));
    BINARY_INT(int_shl_word, I::shift_left16(a, b));
    BINARY_INT(int_shr_word, I::shift_right16(a, b));
    BINARY_INT(int_rol_word, I::rotate_left16(a, b));
    BINARY_INT(int_ror_word, I::rotate_right16(a, b));
    BINARY_INT(int_shl_byte, I::shift_left8(a, b));
    BINARY_INT(int_shr_byte, I::shift_right8(a, b));
    BINARY_INT(int_rol_byte, I::rotate_left8(a, b));
    BINARY_INT(int_ror_byte, I::rotate_right8(a, b));
    BINARY_INT(int_bset, I::bit_set(a, b));
    BINARY_INT(int_bclr, I::bit_clear(a, b));
    BINARY_INT(int_bchg, I::bit_change(a, b));
    BINARY_INT(int_btst, I::bit_test(a, b));
    BINARY_INT(int_imp, I::imp(a, b));
    BINARY_INT(int_eqv, I::eqv(a, b));
    BINARY_INT(int_min, a < b ? a : b);
    BINARY_INT(int_max, a > b ? a : b);
    BINARY_INT(make_long, I::make_long(a, b));
    // This inverts every bit, so 5 becomes -6. Unlike real_not it is no truth test.
    UNARY_INT(int_not, ~x);
    UNARY_INT(int_neg, I::negate(x));
    UNARY_INT(int_abs, I::absolute(x));
    UNARY_INT(int_sgn, I::sign(x));
    // Testing the lowest bit also works for negative numbers: -3 has it set, so it is odd.
    UNARY_INT(int_odd, I::truth(x & 1));
    UNARY_INT(int_even, I::truth(!(x & 1)));
    UNARY_INT(int_swap_halves, I::swap_halves(x));
    // int_word and int_card differ in how they read the low half: 0xFFFF becomes -1 in the first
    // and 65,535 in the second.
    UNARY_INT(int_word, I::sign_extend16(x));
    UNARY_INT(int_card, I::zero_extend16(x));
    UNARY_INT(int_byte, I::low_byte(x));
    // Going through divide keeps negative values in step with int_div; a right shift would turn -3
    // into -2.
    UNARY_INT(int_div2, I::divide(x, 2));
    INT_CONST(int_div_const, I::divide(x, n));
    INT_WORD(int_div_word, I::divide(x, n));
    INT_WORD(int_shl_const, I::shift_left(x, n));
    INT_WORD(int_shr_const, I::shift_right(x, n));
    // The exact forms (the run loop carries add, subtract, the check and the steps).
    BINARY_EXACT(exact_mul, exact::multiply(a, b));
    BINARY_EXACT(exact_div, exact::divide(a, b));
    // Written out because no macro pairs a 64-bit top entry with a 32-bit operand.
    t.set(tok::exact_mul_const, [](Run& r) {
        int32_t n = operand32(r);
        store_wide(r.sp, exact::multiply(load_wide(r.sp), n));
    });
    UNARY_EXACT(exact_neg, exact::negate(x));
    UNARY_EXACT(exact_abs, exact::absolute(x));
    UNARY_EXACT(exact_mul2, exact::multiply(x, 2));
    // The fixed limits are the signed 16-bit, unsigned 16-bit and unsigned 8-bit ranges, handed to
    // the same I::bound that serves the general form.
    UNARY_INT(bound_word, I::bound(x, -32768, 32767));
    UNARY_INT(bound_card, I::bound(x, 0, 65535));
    UNARY_INT(bound_byte, I::bound(x, 0, 255));
    // The stack holds x, lo, hi with hi on top, so the upper limit must be popped first.
    t.set(tok::bound, [](Run& r) {
        int32_t hi = pop_int(r);
        int32_t lo = pop_int(r);
        set_top_int(r, I::bound(top_int(r), lo, hi));
    });
    t.set(tok::scale, [](Run& r) {
        int32_t c = pop_int(r);
        int32_t b = pop_int(r);
        set_top_int(r, I::scale(top_int(r), b, c));
    });
}

#undef UNARY_REAL
#undef UNARY_INT
#undef REAL_TO_INT
#undef BINARY_REAL
#undef BINARY_INT
#undef REAL_CONST
#undef REAL_CONST_TEST
#undef INT_CONST
#undef INT_WORD

}  // namespace lyn::runtime
