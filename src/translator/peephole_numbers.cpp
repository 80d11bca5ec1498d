// Peephole rules on numbers: after an integer-to-real conversion, after real and integer
// constants, and after the constant and unary operations.
#include <cstdint>

#include "numeric/integer_arithmetic.h"
#include "translator/peephole_line.h"

namespace lyn::translator::peephole {

namespace integer = numeric::integer;

namespace {

// Position of the `n`th token after pos (n = 1 is the next one).
size_t after(const Line& line, size_t pos, int n = 1) {
    while (n-- > 0) pos = line.next(pos);
    // An n of zero or less skips the loop and gives back pos itself; each step moves over a whole
    // token with its operand words, not over one word.
    return pos;
}

// ==== After an integer-to-real conversion ====

// A real operation on two converted integers done in integers: the consumer's
// replacement and whether a token 1 must follow it.
struct IntegerForm {
    uint16_t real_op;
    uint16_t int_op;
    bool needs_truncation;  // only when the result goes back to an integer at once
    bool converts_result;   // a 2 follows (comparisons leave a truth value as they are)
};

// clang-format off
constexpr IntegerForm kIntegerForms[] = {
    // real  int  needs 1  then 2
    {   7,   65,  false,   true},
    {   8,   66,  false,   true},
    {   5,   67,  true,    true},
    {   6,   68,  true,    true},
    {  30,  135,  false,   false},
    {  31,  134,  false,   false},
    {  32,  137,  false,   false},
    {  33,  136,  false,   false},
    {  34,  132,  false,   false},
    {  35,  133,  false,   false},
};

// Real comparison with a constant -> integer comparison with a constant (69..74).
constexpr uint16_t kIntegerCompareConst[] = {243, 244, 239, 240, 241, 242};
// Real constant operation followed by a truncation -> integer operation (17, 18, 19).
constexpr uint16_t kIntegerOpAfterConst[] = {65, 66, 67};
// clang-format on

}  // namespace

// Expects the token 2 at pos. The three forms are tried in order: a comparison with a constant, a
// constant operation followed by 1, and two converted operands that meet in one operation. The
// result is true exactly when the line was edited, after which positions behind the edit have
// moved.
bool conversion_rules(Line& line, size_t pos) {
    const size_t x = after(line, pos);
    const uint16_t t = line.token(x);
    if (t >= tok::real_eq_const && t <= tok::real_le_const) {
        // Only a constant for which real_fits yields an integer can be compared in integers;
        // otherwise the conversion stays and the later rules get their turn.
        if (const auto n = real_fits(line.real_operand(x))) {
            // Six words go: the 2 and the five of the comparison, which are its token and four
            // words of real. Three come back. With 71 as the comparison the index is 71 - 69 = 2,
            // so 2, 71 c becomes 239 n.
            line.replace(pos, 6, Seq{}.op(kIntegerCompareConst[t - tok::real_eq_const]).long_value(*n));
            return true;
        }
    }
    // The range covers 17, 18 and 19 but not division by a constant, and the table has no entry
    // for it. The 1 must follow directly, because the integer operation leaves an integer where
    // the real one would leave a real.
    if (t >= tok::real_add_const && t <= tok::real_mul_const && line.token(after(line, x)) == tok::real_to_int) {
        if (const auto n = real_fits(line.real_operand(x))) {
            // Seven words are the 2, the five-word constant operation and the 1. For example X, 2,
            // 19 c, 1 becomes X, 4 n, 67, which brings the constant within reach of the rules for
            // integer constants.
            line.replace(pos, 7,
                         Seq{}.op(tok::push_int).long_value(*n).op(kIntegerOpAfterConst[t - tok::real_add_const]));
            return true;
        }
    }
    // Both operands converted integers: drop both conversions.
    const auto c = line.find_consumer(pos);
    // A last producer at pos itself means that the value converted here is the consumer's right
    // operand, so there is no second conversion behind it to pair with. The rewrite needs the left
    // conversion at pos and the right one directly before the consumer.
    if (!c || c->last_producer == pos || line.token(c->last_producer) != tok::int_to_real) return false;
    const uint16_t consumer = line.token(c->at);
    for (const IntegerForm& f : kIntegerForms) {
        if (f.real_op != consumer) continue;
        // Real division keeps a fraction that integer division drops, so 6 may become 68 only
        // where a 1 follows; 5 is held to the same condition. The 1 is only looked at and stays in
        // the line: X, 2, Y, 2, 6, 1 becomes X, Y, 68, 2, 1.
        if (f.needs_truncation && line.token(line.next(c->at)) != tok::real_to_int) return false;
        Seq with;
        with.op(f.int_op);
        // The code behind the consumer still expects a real, so arithmetic converts its one result
        // back. Comparisons leave a truth value in either form and need no 2.
        if (f.converts_result) with.op(tok::int_to_real);
        // Later edit first, so that pos stays valid.
        line.replace(c->last_producer, 2, with);
        // This removes the left operand's conversion. Both edits belong together: with only one of
        // them done, an integer operation would meet a real operand.
        line.erase(pos, 1);
        return true;
    }
    return false;
}

namespace {

// ==== After a real constant ====

// clang-format off
// Real operation on (constant, top) -> constant operation with c (5, 6, 7).
constexpr uint16_t kConstOpOf[] = {19, 20, 17};
// Real comparison a op c (30..35) -> the top compared with c.
constexpr uint16_t kCompareConstOf[] = {72, 71, 74, 73, 69, 70};
// A comparison whose operands change places (30..35).
constexpr uint16_t kMirrored[] = {32, 33, 30, 31, 34, 35};
// clang-format on

bool compare_holds(uint16_t const_compare, int order) {
    // The order is the result of comparing the left constant with the inline one: negative, zero
    // or positive. The default stands for 74 alone, so callers must pass only tokens from 69 to
    // 74.
    switch (const_compare) {
        case tok::real_eq_const: return order == 0;
        case tok::real_ne_const: return order != 0;
        case tok::real_gt_const: return order > 0;
        case tok::real_ge_const: return order >= 0;
        case tok::real_lt_const: return order < 0;
        default: return order <= 0;  // real_le_const
    }
}

// The constant is the left operand of a later operation: bring it next to the operation.
bool move_real_constant(Line& line, size_t pos) {
    const auto c = line.find_consumer(pos);
    // If the constant is itself the last producer, it already stands right before its consumer and
    // there is nothing to move.
    if (!c || c->last_producer == pos) return false;
    const uint16_t consumer = line.token(c->at);
    const uint16_t last = line.token(c->last_producer);
    // With a real constant on both sides, the exchange would give a line of the same shape, ready
    // to be exchanged again, so that case is left out.
    if (last != tok::push_real) {
        const bool commutes = consumer == tok::real_mul || consumer == tok::real_add;
        const bool compares = consumer >= tok::real_ge && consumer <= tok::real_ne;
        if (commutes || compares) {
            // Exchanging the operands of a comparison turns its direction round: c > Y is Y < c,
            // so 31 becomes 33, while equal and not equal keep their tokens.
            if (compares) line.overwrite(c->at, kMirrored[consumer - tok::real_ge]);
            // The constant's five words move to just before the consumer, and Y moves down to pos.
            // The consumer keeps its place. 3 c, Y, 31 thus becomes Y, 3 c, 33, which
            // real_constant_rules can then shorten to Y, 73 c.
            line.rotate(pos, pos + 5, c->at);
            return true;
        }
    }
    // c - (integer) in integers: 3 c, Y, 2, 8, 1 -> 4 n, Y, 66.
    if (last == tok::int_to_real && consumer == tok::real_sub && line.token(line.next(c->at)) == tok::real_to_int) {
        if (const auto n = real_fits(line.real_operand(pos))) {
            // The 2, 8 and 1 give way to a single 66. This edit lies behind the constant and comes
            // first, since shortening the constant from five words to three would shift
            // last_producer.
            line.replace(c->last_producer, 3, Seq{}.op(tok::int_sub));
            line.replace(pos, 5, Seq{}.op(tok::push_int).long_value(*n));
            return true;
        }
    }
    return false;
}

}  // namespace

// Expects a five-word real constant at pos. A next token that uses the constant as the top of the
// stack is merged with it or computed now; if no such rule applies, the constant may still be the
// left operand of something later, which move_real_constant handles.
bool real_constant_rules(Line& line, size_t pos) {
    const double c = line.real_operand(pos);
    const size_t x = after(line, pos);
    const uint16_t t = line.token(x);
    // The word counts given to to_real and to_int cover the constant and whatever it absorbs: 6
    // for a one-word operation, 10 for an operation with its own real constant.
    auto to_real = [&](size_t words, double v) {
        line.replace(pos, words, Seq{}.op(tok::push_real).real_value(v));
        return true;
    };
    auto to_int = [&](size_t words, int32_t v) {
        line.replace(pos, words, Seq{}.op(tok::push_int).long_value(v));
        return true;
    };
    switch (t) {
        case tok::real_to_int:
            // Both bounds are exclusive, and a NaN fails both comparisons. Such constants keep
            // their conversion, so the run deals with them.
            if (!real::is_zero(c) && !(c > -2147483648.0 && c < 2147483648.0)) break;
            return to_int(6, real::to_int32(c));
        case tok::real_mul:
        case tok::real_div:
        case tok::real_add: line.replace(pos, 6, Seq{}.op(kConstOpOf[t - tok::real_mul]).real_value(c)); return true;
        case tok::real_sub:
            // Subtracting c is adding -c, so 3 2.5, 8 becomes 17 -2.5. The later rules then have a
            // single form to merge.
            line.replace(pos, 6, Seq{}.op(tok::real_add_const).real_value(real::negate(c)));
            return true;
        case tok::real_add_const:
        case tok::real_mul_const:
        case tok::real_div_const: {
            const double d = line.real_operand(x);
            // The constant at pos is the left operand and the inline one the right, which matters
            // for division: 3 6.0, 20 4.0 gives 1.5. When fold_reals has no result, the operation
            // stays for the run.
            const auto v = t == tok::real_add_const   ? fold_reals(c, d, real::add)
                           : t == tok::real_mul_const ? fold_reals(c, d, real::multiply)
                                                      : fold_reals(c, d, real::divide);
            if (v) return to_real(10, *v);
            break;
        }
        case tok::real_ge:
        case tok::real_gt:
        case tok::real_le:
        case tok::real_lt:
        case tok::real_eq:
        // The table is indexed from 30, and the constant is the right operand here, so no
        // mirroring is needed: 31 gives index 1 and 71, both meaning greater than.
        case tok::real_ne: line.replace(pos, 6, Seq{}.op(kCompareConstOf[t - tok::real_ge]).real_value(c)); return true;
        case tok::real_pow:
            // The constant is the exponent, and the base lies below it on the stack. For an
            // exponent of 1, removing the constant and the power leaves just the base.
            if (line.real_is(pos, kRealOne)) {
                line.erase(pos, 6);
                return true;
            }
            if (line.real_is(pos, kRealTwo)) {
                line.replace(pos, 6, Seq{}.op(tok::real_square));
                return true;
            }
            // The names are easy to confuse: real_square replaces the exponent 2, real_sqr the
            // exponent 0.5.
            if (line.real_is(pos, kRealHalf)) {
                line.replace(pos, 6, Seq{}.op(tok::real_sqr));
                return true;
            }
            // Other exponents with an integer value go to the power operation that takes an
            // integer on top. This test must follow those for 1 and 2, which it would otherwise
            // catch with a longer replacement.
            if (const auto n = real_fits(c)) {
                line.replace(pos, 6, Seq{}.op(tok::push_int).long_value(*n).op(tok::real_pow_int));
                return true;
            }
            break;
        // Truth tests go by the run-time's idea of zero (exponent field 0).
        case tok::real_truth: return to_int(6, truth(!real::is_zero(c)));
        case tok::real_not: return to_int(6, truth(real::is_zero(c)));
        case tok::real_neg:
            if (line.operand(pos, 4) == 0) {  // no negative zero from a zero
                line.erase(x, 1);
                return true;
            }
            return to_real(6, real::negate(c));
        // Clearing bit 63, the sign, leaves exponent and mantissa untouched, so -2.5 becomes 2.5
        // with no rounding.
        case tok::real_abs: return to_real(6, real::from_bits(real::bits_of(c) & ~(uint64_t{1} << 63)));
        case tok::real_eq_const:
        case tok::real_ne_const:
        case tok::real_gt_const:
        case tok::real_ge_const:
        case tok::real_lt_const:
        // Both sides are known, so the comparison becomes its truth value: 3 2.0, 71 1.5 gives a
        // positive order, and 71 holds.
        case tok::real_le_const: return to_int(10, truth(compare_holds(t, real::compare(c, line.real_operand(x)))));
        case tok::real_inc:
        case tok::real_dec:
            if (const auto v = fold_reals(c, 1.0, t == tok::real_inc ? real::add : real::subtract))
                return to_real(6, *v);
            break;
        case tok::store_real:
            // The store has two words naming the variable, which makes eight words with the
            // constant. Zero has a token of its own that needs no value, so only those two words
            // are carried over.
            if (line.real_is_zero_exactly(pos)) {
                line.replace(pos, 8, Seq{}.op(tok::zero_real).words_from(line.at(x + 1), 2));
                return true;
            }
            line.replace(pos, 8, Seq{}.op(tok::store_real_const).real_value(c).words_from(line.at(x + 1), 2));
            return true;
        case tok::add_to_real:
        case tok::sub_from_real: {
            const bool one = line.real_is(pos, kRealOne), minus_one = line.real_is(pos, kRealMinusOne);
            if (!one && !minus_one) break;
            // Adding 1 and subtracting -1 both count up; adding -1 and subtracting 1 both count
            // down. For a subtraction of -1, one is false and so is the test for add_to_real,
            // hence up is true.
            const bool up = one == (t == tok::add_to_real);
            line.replace(pos, 8, Seq{}.op(up ? tok::inc_real : tok::dec_real).words_from(line.at(x + 1), 2));
            return true;
        }
        default: break;
    }
    // Reached when the next token starts another operand, and also when a case above gave up with
    // break.
    return move_real_constant(line, pos);
}

namespace {

// ==== After an integer constant ====

// Two integer constants and an operation on them, folded as the run computes it.
std::optional<int32_t> fold_integers(int32_t n, int32_t m, uint16_t op) {
    // The constant pushed first is n, the left operand, and m is the one on top. Multiplication
    // and division are absent because m first merges with them into a constant operation, which
    // fold_constant_operation then computes.
    switch (op) {
        case tok::int_and: return n & m;
        case tok::int_or: return n | m;
        case tok::int_xor: return n ^ m;
        case tok::int_add: return integer::add(n, m);
        case tok::int_sub: return integer::subtract(n, m);
        case tok::int_shl: return integer::shift_left(n, m);
        case tok::int_shr: return integer::shift_right(n, m);
        case tok::int_rol: return integer::rotate_left(n, m);
        case tok::int_ror: return integer::rotate_right(n, m);
        case tok::int_shr_word: return integer::shift_right16(n, m);
        case tok::int_shl_word: return integer::shift_left16(n, m);
        case tok::int_rol_word: return integer::rotate_left16(n, m);
        case tok::int_ror_word: return integer::rotate_right16(n, m);
        case tok::int_shl_byte: return integer::shift_left8(n, m);
        case tok::int_shr_byte: return integer::shift_right8(n, m);
        case tok::int_rol_byte: return integer::rotate_left8(n, m);
        case tok::int_ror_byte: return integer::rotate_right8(n, m);
        case tok::int_bset: return integer::bit_set(n, m);
        case tok::int_bclr: return integer::bit_clear(n, m);
        case tok::int_bchg: return integer::bit_change(n, m);
        case tok::int_btst: return integer::bit_test(n, m);
        default: return std::nullopt;
    }
}

// An operation with an inline constant applied to the constant n.
std::optional<int32_t> fold_constant_operation(int32_t n, uint16_t op, int32_t m) {
    switch (op) {
        case tok::int_and_const: return n & m;
        case tok::int_or_const: return n | m;
        case tok::int_add_const: return integer::add(n, m);
        case tok::int_sub_const: return integer::subtract(n, m);
        case tok::int_mul_const: return integer::multiply(n, m);
        case tok::int_div_const:
            if (m == 0) return std::nullopt;  // the run raises "Divide by zero"
            return integer::divide(n, m);
        default: return std::nullopt;
    }
}

// Each token here is a single word that replaces the top of the stack, which is why the caller
// counts four words: three for the constant and one for the operation.
std::optional<int32_t> fold_unary(int32_t n, uint16_t op) {
    switch (op) {
        case tok::int_pred: return integer::subtract(n, 1);
        case tok::int_succ: return integer::add(n, 1);
        case tok::int_swap_halves: return integer::swap_halves(n);
        // The two extensions differ once bit 15 is set: 65535 becomes -1 with int_word and stays
        // 65535 with int_card.
        case tok::int_word: return integer::sign_extend16(n);
        case tok::int_card: return integer::zero_extend16(n);
        case tok::int_byte: return integer::low_byte(n);
        case tok::int_eq_zero: return truth(n == 0);
        case tok::int_ne_zero: return truth(n != 0);
        default: return std::nullopt;
    }
}

// Update of a variable by n that is an increment or decrement: +1, -1 or 0 (neither) in
// the variable's width.
int unit_step(int32_t n, int width_bits) {
    // The full width needs its own branch, since shifting a 32-bit value by 32 is undefined in
    // C++.
    const uint32_t mask = width_bits == 32 ? 0xFFFFFFFFu : (1u << width_bits) - 1;
    // Only the bits that reach the variable count. In a byte, 255 is the full mask and so a step
    // of -1, and 257 leaves 1 and so a step of +1.
    const uint32_t v = static_cast<uint32_t>(n) & mask;
    if (v == 1) return 1;
    if (v == mask) return -1;
    return 0;
}

// One row for each variable width. integer_constant_rules finds the row by its add or sub token
// and then puts inc or dec in its place.
struct StepForm {
    uint16_t add;  // v += top
    uint16_t sub;  // v -= top
    uint16_t inc;
    uint16_t dec;
    int width_bits;
};

// clang-format off
constexpr StepForm kStepForms[] = {
    // +=   -=   inc  dec  width
    {  39,  40,  37,  38,  32},
    { 180, 181, 178, 179,  16},
    { 189, 190, 201, 202,   8},
};
// Integer operation with the constant as its right operand (65..68) -> constant form.
constexpr uint16_t kIntConstOf[] = {96, 97, 98, 99};
// Integer comparison a op n (132..137) -> the top compared with n.
constexpr uint16_t kIntCompareConstOf[] = {243, 244, 239, 240, 241, 242};
// clang-format on

Seq string_of_bytes(uint32_t bytes, uint16_t count) {
    Seq s;
    // The constant consists of the token, the length and the bytes packed two to a word, low byte
    // first. For a count of 4 and the value 0x04030201 the words are 0x0201 and 0x0403. The last
    // branch writes two words, so callers pass only 1, 2 or 4.
    s.op(tok::push_string).word(count);
    if (count == 1)
        s.word(static_cast<uint16_t>(bytes & 0xFF));  // pad byte 0
    else if (count == 2)
        s.word(static_cast<uint16_t>(bytes));
    else
        s.word(static_cast<uint16_t>(bytes)).word(static_cast<uint16_t>(bytes >> 16));
    return s;
}

}  // namespace

// Expects a three-word integer constant at pos and looks at the token after it. Direct uses are
// settled in the switch; the loop and the two folds below it depend on the switch having returned
// for every token it handles.
bool integer_constant_rules(Line& line, size_t pos) {
    const int32_t n = line.long_operand(pos);
    const size_t x = after(line, pos);
    const uint16_t t = line.token(x);
    const size_t x_words = line.words_at(x);
    auto to_int = [&](size_t words, int32_t v) {
        line.replace(pos, words, Seq{}.op(tok::push_int).long_value(v));
        return true;
    };
    // Six words are the constant, the token and the variable's two words; the new token keeps only
    // the variable.
    auto with_variable = [&](uint16_t token) {
        line.replace(pos, 6, Seq{}.op(token).words_from(line.at(x + 1), 2));
        return true;
    };
    switch (t) {
        case tok::store_long:
            if (n == 0) return with_variable(tok::zero_long);
            line.replace(pos, 6, Seq{}.op(tok::store_long_const).long_value(n).words_from(line.at(x + 1), 2));
            return true;
        case tok::store_word:
        case tok::store_byte:
            if (n == 0) return with_variable(t == tok::store_word ? tok::zero_word : tok::zero_byte);
            line.replace(pos, 6,
                         Seq{}
                             .op(t == tok::store_word ? tok::store_word_const : tok::store_byte_const)
                             .word(static_cast<uint16_t>(n))
                             .words_from(line.at(x + 1), 2));
            return true;
        // Any value other than zero counts as true, so the constant itself is not kept.
        case tok::store_bool: return with_variable(n == 0 ? tok::zero_bool : tok::true_bool);
        case tok::int_to_real:
            // The real negation of -2^31 is 2^31, which no 4-byte integer holds.
            if (line.token(x + 1) == tok::real_neg && n != INT32_MIN) {
                // The sign moves into the constant and the conversion stays: 4 5, 2 and a real
                // negation become 4 -5, 2.
                line.replace(pos, 5, Seq{}.op(tok::push_int).long_value(integer::negate(n)).op(tok::int_to_real));
                return true;
            }
            return false;
        case tok::push_int: {
            const size_t y = after(line, x);
            // Seven words are the two constants and the operation. The operation must come
            // directly after the second constant, otherwise the first one is not its operand.
            if (const auto v = fold_integers(n, line.long_operand(x), line.token(y))) return to_int(7, *v);
            return false;
        }
        case tok::int_and:
        case tok::int_or:
            line.replace(pos, 4, Seq{}.op(t == tok::int_and ? tok::int_and_const : tok::int_or_const).long_value(n));
            return true;
        case tok::int_shl:
        case tok::int_shr:
            // The inline count is one word; a count beyond it shifts differently.
            if (n < 0 || n > 0xFFFF) return false;
            line.replace(
                pos, 4,
                Seq{}.op(t == tok::int_shl ? tok::int_shl_const : tok::int_shr_const).word(static_cast<uint16_t>(n)));
            return true;
        case tok::int_add:
        case tok::int_sub:
        case tok::int_mul:
        case tok::int_div: line.replace(pos, 4, Seq{}.op(kIntConstOf[t - tok::int_add]).long_value(n)); return true;
        case tok::int_gt:
        case tok::int_ge:
        case tok::int_lt:
        case tok::int_le:
        case tok::int_eq:
        case tok::int_ne:
            // The index counts from int_eq, not from the first label above: 134 gives index 2 and
            // so 239, both meaning greater than.
            line.replace(pos, 4, Seq{}.op(kIntCompareConstOf[t - tok::int_eq]).long_value(n));
            return true;
        // Only the low bytes of n enter the string: 321 is 0x141, so a one-byte string gets 0x41.
        case tok::str_chr: line.replace(pos, 4, string_of_bytes(static_cast<uint32_t>(n), 1)); return true;
        case tok::str_mki: line.replace(pos, 4, string_of_bytes(static_cast<uint32_t>(n), 2)); return true;
        case tok::str_mkl: line.replace(pos, 4, string_of_bytes(static_cast<uint32_t>(n), 4)); return true;
        default: break;
    }
    for (const StepForm& f : kStepForms) {
        if (t != f.add && t != f.sub) continue;
        const int step = unit_step(n, f.width_bits);
        if (step == 0) return false;
        // The same sign rule as for reals: with 40 and n = 1 the two sides differ, giving 38; with
        // 40 and n = -1 they agree, giving 37.
        return with_variable((step > 0) == (t == f.add) ? f.inc : f.dec);
    }
    // Three words alone do not prove an inline constant, because tokens that name a variable have
    // the same size. fold_constant_operation turns away tokens it does not list, and returning
    // here keeps longer tokens from the four-word replacement below.
    if (x_words == 3) {  // operation with an inline 32-bit constant
        if (const auto v = fold_constant_operation(n, t, line.long_operand(x))) return to_int(6, *v);
        return false;
    }
    if (const auto v = fold_unary(n, t)) return to_int(4, *v);
    return false;
}

namespace {

// ==== After the constant and unary operations ====

bool real_constant_operation_rules(Line& line, size_t pos, uint16_t t) {
    // The constant now belongs to the operation at pos, and the left operand is unknown. Only this
    // operation and the next can be merged, or this one given a shorter form.
    const double c = line.real_operand(pos);
    const size_t x = line.next(pos);
    const uint16_t u = line.token(x);
    auto to_const_op = [&](uint16_t op, size_t words, double v) {
        line.replace(pos, words, Seq{}.op(op).real_value(v));
        return true;
    };
    // Reassociating a product must not lose it to underflow.
    auto product = [](double a, double b, auto op) -> std::optional<double> {
        const auto v = fold_reals(a, b, op);
        // For example X * 1e-200 * 1e-200 with X = 1e300 is about 1e-100, but the product of the
        // two constants underflows to zero and would make the whole result zero.
        if (v && real::is_zero(*v)) return std::nullopt;
        return v;
    };
    switch (t) {
        case tok::real_sub_const: return to_const_op(tok::real_add_const, 5, real::negate(c));
        case tok::real_add_const:
            if (u == tok::real_add_const) {
                // Without a folded sum the code goes on to the tests for a single constant instead
                // of giving up.
                if (const auto v = fold_reals(c, line.real_operand(x), real::add)) return to_const_op(t, 10, *v);
            }
            if (line.real_is_zero_exactly(pos)) {
                line.erase(pos, 5);
                return true;
            }
            // This comes after the merge because real_inc and real_dec carry no constant, and the
            // rules here do not join them with a following addition.
            if (line.real_is(pos, kRealOne) || line.real_is(pos, kRealMinusOne)) {
                line.replace(pos, 5, Seq{}.op(line.real_is(pos, kRealOne) ? tok::real_inc : tok::real_dec));
                return true;
            }
            return false;
        case tok::real_mul_const:
            if (u == tok::real_mul_const || u == tok::real_div_const) {
                const double d = line.real_operand(x);
                // The first operation is a multiplication, so the merged one is too: X * 6 / 4
                // becomes X * 1.5.
                const auto v = u == tok::real_mul_const ? product(c, d, real::multiply) : product(c, d, real::divide);
                if (v) return to_const_op(t, 10, *v);
            }
            [[fallthrough]];
        case tok::real_div_const:
            if (t == tok::real_div_const && u == tok::real_div_const) {
                // Two divisions in a row multiply their divisors: X / 4 / 2 becomes X / 8. A
                // division followed by a multiplication is not merged.
                if (const auto v = product(c, line.real_operand(x), real::multiply)) return to_const_op(t, 10, *v);
            }
            if (line.real_is(pos, kRealOne)) {
                line.erase(pos, 5);
                return true;
            }
            if (line.real_is(pos, kRealTwo)) {
                line.replace(pos, 5, Seq{}.op(t == tok::real_mul_const ? tok::real_mul2 : tok::real_div2));
                return true;
            }
            return false;
        default:  // the comparisons with a constant
            // Comparisons with zero have one-word tokens, so all four constant words drop out; 70
            // gives index 1 and so 49.
            if (!line.real_is_zero_exactly(pos)) return false;
            // clang-format off
        static constexpr uint16_t kAgainstZero[] = {104, 49, 105, 106, 107, 108};  // 69..74 with c = 0
            // clang-format on
            line.replace(pos, 5, Seq{}.op(kAgainstZero[t - tok::real_eq_const]));
            return true;
    }
}

bool integer_constant_operation_rules(Line& line, size_t pos, uint16_t t) {
    const int32_t n = line.long_operand(pos);
    const size_t x = line.next(pos);
    const uint16_t u = line.token(x);
    // An empty sequence removes the operation altogether, which is right only where it leaves its
    // operand unchanged.
    auto to = [&](Seq s) {
        line.replace(pos, 3, s);
        return true;
    };
    switch (t) {
        case tok::int_and_const:
            if (n == -1) return to(Seq{});
            return false;
        case tok::int_or_const:
            if (n == 0) return to(Seq{});
            return false;
        // Turning subtraction into addition of the negated constant lets the merging rules below
        // start from one form only.
        case tok::int_sub_const: return to(Seq{}.op(tok::int_add_const).long_value(integer::negate(n)));
        case tok::int_add_const:
            if (u == tok::int_add_const || u == tok::int_sub_const) {
                const int32_t m = line.long_operand(x);
                // The sign of the second operation goes into the sum: adding 5 and then
                // subtracting 3 becomes adding 2. The token stays int_add_const even for a sum of
                // 0 or 1, which the tests further down can shorten once this rule set is applied
                // again.
                line.replace(
                    pos, 6,
                    Seq{}.op(t).long_value(u == tok::int_add_const ? integer::add(n, m) : integer::subtract(n, m)));
                return true;
            }
            if (u == tok::int_succ || u == tok::int_pred) {
                line.replace(pos, 4,
                             Seq{}.op(t).long_value(u == tok::int_succ ? integer::add(n, 1) : integer::subtract(n, 1)));
                return true;
            }
            // The short forms come last on purpose. Once an addition of 1 has become int_succ,
            // operation_rules no longer handles it, and a constant added after it could not be
            // merged.
            if (n == 1) return to(Seq{}.op(tok::int_succ));
            if (n == -1) return to(Seq{}.op(tok::int_pred));
            if (n == 0) return to(Seq{});
            return false;
        case tok::int_mul_const:
        case tok::int_div_const:
            if (n == 2) return to(Seq{}.op(t == tok::int_mul_const ? tok::int_mul2 : tok::int_div2));
            if (n == 1) return to(Seq{});
            // A division by 0 also ends here and stays in the line, so the run still raises its
            // error.
            return false;
        default: {  // the comparisons with a constant
            if (n != 0) return false;
            // clang-format off
        static constexpr uint16_t kAgainstZero[] = {140, 141, 142, 143, 138, 139};  // 239..244 with n = 0
            // clang-format on
            return to(Seq{}.op(kAgainstZero[t - tok::int_gt_const]));
        }
    }
}

}  // namespace

// Expects pos on the operation itself, not on a pushed constant. The range tests rely on the
// numbering: 17 to 20 and 69 to 74 for reals, 96 to 99 and 239 to 244 for integers. Renumbering
// these tokens would break both the tests and the tables indexed by them.
bool operation_rules(Line& line, size_t pos) {
    const uint16_t t = line.token(pos);
    if (t >= tok::real_add_const && t <= tok::real_div_const) return real_constant_operation_rules(line, pos, t);
    if (t >= tok::real_eq_const && t <= tok::real_le_const) return real_constant_operation_rules(line, pos, t);
    if (t == tok::int_and_const || t == tok::int_or_const || (t >= tok::int_add_const && t <= tok::int_div_const) ||
        (t >= tok::int_gt_const && t <= tok::int_ne_const))
        return integer_constant_operation_rules(line, pos, t);
    if (t == tok::int_shl_const || t == tok::int_shr_const) {
        // The shift count is a single word, so the operation takes two words rather than three and
        // cannot share the rules above.
        const uint16_t k = line.operand(pos, 1);
        if (k == 0) {
            line.erase(pos, 2);
            return true;
        }
        // Shifting left by 1 doubles the value, which has a one-word token; a right shift by 1
        // keeps its constant form.
        if (k == 1 && t == tok::int_shl_const) {
            line.replace(pos, 2, Seq{}.op(tok::int_mul2));
            return true;
        }
    }
    return false;
}

}  // namespace lyn::translator::peephole
