// Peephole optimiser driver: the passes of both phases, the rules on operand-less token
// runs, the consumer search and the compact encodings.
#include "translator/peephole.h"

#include <algorithm>
#include <bit>

#include "translator/peephole_line.h"

namespace lyn::translator {

namespace peephole {

// The words only change places, so m_end stays as it is. All three positions must be token
// boundaries, because later walks step from token to token and would otherwise read an operand as
// a token.
void Line::rotate(size_t first, size_t middle, size_t last) {
    std::rotate(m_words + first, m_words + middle, m_words + last);
    m_changed = true;
}

// Walks forward from the producer, counting the values stacked above its own. Effects are
// subtracted, so a push raises the count and an operation with two operands and one result lowers
// it. For producer, push, binary operation the count goes 0, 1, 0, and that operation takes the
// producer's value as its left operand. A unary operation straight after the producer keeps the
// count at 0 and is the consumer as well.
std::optional<Consumer> Line::find_consumer(size_t producer) const {
    int pushed = 0;  // values pushed since the producer and still there
    size_t last = producer;
    for (size_t pos = next(producer); pos < m_end; pos = next(pos)) {
        // The EF mark is tested before the effect enters the sum, since it is a marker and not a
        // number of values.
        if (tokens::stack_effect(m_words[pos]) == tokens::EF) return std::nullopt;
        pushed -= tokens::stack_effect_at(m_words + pos);
        if (pushed == 0) return Consumer{pos, last};
        // Below zero the value went as the top operand, or into a token of three or more.
        if (pushed < 0) return std::nullopt;
        // Kept so that the caller learns where the code between the two ends. When the consumer
        // follows at once, this is still the producer itself.
        last = pos;
    }
    return std::nullopt;
}

namespace {

// ==== Rules on runs of operand-less tokens ====

struct RunRule {
    uint16_t from[3];  // the run; 0 ends it early
    uint16_t to[2];    // what replaces it; 0 ends it early
};

// clang-format off
constexpr RunRule kRunRules[] = {
    // from              to          // conversions
    {{tok::int_to_real,    tok::real_to_int,        0               }, {0,                     0               }},  // int -> real -> int
    {{tok::int_to_real,    tok::drop,               0               }, {tok::drop,             0               }},  // converted, then dropped
    {{tok::int_to_real,    tok::real_pow,           0               }, {tok::real_pow_int,     0               }},  // power with an integer exponent
    {{tok::int_to_real,    tok::real_truth,         0               }, {tok::int_ne_zero,      0               }},
    {{tok::int_to_real,    tok::real_neg,           tok::real_to_int}, {tok::int_neg,          0               }},
    {{tok::int_to_real,    tok::real_abs,           0               }, {tok::int_abs,          tok::int_to_real}},
    {{tok::int_to_real,    tok::real_inc,           0               }, {tok::int_succ,         tok::int_to_real}},
    {{tok::int_to_real,    tok::real_dec,           0               }, {tok::int_pred,         tok::int_to_real}},
    {{tok::int_to_real,    tok::real_mul2,          0               }, {tok::int_mul2,         tok::int_to_real}},
    {{tok::int_to_real,    tok::real_div2,          tok::real_to_int}, {tok::int_div2,         0               }},
    {{tok::int_to_real,    tok::real_not,           0               }, {tok::int_eq_zero,      0               }},
    {{tok::int_to_real,    tok::real_gt_zero,       0               }, {tok::int_gt_zero,      0               }},
    {{tok::int_to_real,    tok::real_ge_zero,       0               }, {tok::int_ge_zero,      0               }},
    {{tok::int_to_real,    tok::real_lt_zero,       0               }, {tok::int_lt_zero,      0               }},
    {{tok::int_to_real,    tok::real_le_zero,       0               }, {tok::int_le_zero,      0               }},
    {{tok::int_to_real,    tok::real_sgn,           0               }, {tok::int_sgn,          0               }},
    {{tok::int_to_real,    tok::print_real,         0               }, {tok::print_int,        0               }},  // print an integer instead of a real
    //                               // unary pairs
    {{tok::real_neg,       tok::real_neg,           0               }, {0,                     0               }},
    {{tok::real_neg,       tok::real_abs,           0               }, {tok::real_abs,         0               }},
    {{tok::real_abs,       tok::real_abs,           0               }, {tok::real_abs,         0               }},
    {{tok::int_pred,       tok::int_succ,           0               }, {0,                     0               }},
    {{tok::int_succ,       tok::int_pred,           0               }, {0,                     0               }},
    {{tok::real_inc,       tok::real_dec,           0               }, {0,                     0               }},
    {{tok::real_dec,       tok::real_inc,           0               }, {0,                     0               }},
    {{tok::int_word,       tok::int_word,           0               }, {tok::int_word,         0               }},
    {{tok::int_word,       tok::int_card,           0               }, {tok::int_card,         0               }},
    {{tok::int_word,       tok::int_byte,           0               }, {tok::int_byte,         0               }},
    {{tok::int_card,       tok::int_word,           0               }, {tok::int_word,         0               }},
    {{tok::int_card,       tok::int_card,           0               }, {tok::int_card,         0               }},
    {{tok::int_card,       tok::int_byte,           0               }, {tok::int_byte,         0               }},
    {{tok::int_byte,       tok::int_word,           0               }, {tok::int_byte,         0               }},
    {{tok::int_byte,       tok::int_card,           0               }, {tok::int_byte,         0               }},
    {{tok::int_byte,       tok::int_byte,           0               }, {tok::int_byte,         0               }},
    //                               // a string function printed at once
    {{tok::str_chr,        tok::print_string_value, 0               }, {tok::print_chr,        0               }},
    {{tok::str_mki,        tok::print_string_value, 0               }, {tok::print_mki,        0               }},
    {{tok::str_mkl,        tok::print_string_value, 0               }, {tok::print_mkl,        0               }},
    {{tok::str_hex,        tok::print_string_value, 0               }, {tok::print_hex,        0               }},
    {{tok::str_hex_width,  tok::print_string_value, 0               }, {tok::print_hex_width,  0               }},
    {{tok::str_oct,        tok::print_string_value, 0               }, {tok::print_oct,        0               }},
    {{tok::str_oct_width,  tok::print_string_value, 0               }, {tok::print_oct_width,  0               }},
    {{tok::str_bin,        tok::print_string_value, 0               }, {tok::print_bin,        0               }},
    {{tok::str_bin_width,  tok::print_string_value, 0               }, {tok::print_bin_width,  0               }},
    {{tok::str_dec,        tok::print_string_value, 0               }, {tok::print_int,        0               }},
    {{tok::str_dec_width,  tok::print_string_value, 0               }, {tok::print_dec_width,  0               }},
    {{tok::str_str,        tok::print_string_value, 0               }, {tok::print_real,       0               }},
    {{tok::str_str_format, tok::print_string_value, 0               }, {tok::print_str_format, 0               }},
};
// clang-format on

bool run_rules(Line& line, size_t pos) {
    // Each token in the table is one word long, so pos + n is the n-th token of the run. Past the
    // end token() yields 0, which equals no nonzero entry, so a run cannot match beyond the line.
    const uint16_t first = line.token(pos);
    for (const RunRule& r : kRunRules) {
        if (r.from[0] != first) continue;
        // n counts the matched tokens. The loop stops at three, at a 0 entry or at the first
        // difference.
        size_t n = 1;
        while (n < 3 && r.from[n] != 0 && line.token(pos + n) == r.from[n]) ++n;
        // A nonzero entry here means the loop stopped on a difference. With int_to_real, real_neg
        // and then the end of the line, the row that also wants real_to_int stops at n = 2 and is
        // passed over.
        if (n < 3 && r.from[n] != 0) continue;
        Seq with;
        for (uint16_t t : r.to)
            if (t != 0) with.op(t);
        // An empty sequence deletes the run. For int_to_real, real_div2, real_to_int, n is 3,
        // int_div2 goes into the first word and the other two are erased.
        line.replace(pos, n, with);
        return true;
    }
    return false;
}

// Removes a test against zero that changes nothing, either because the value before it is already
// a truth value or because the token after it tests the value itself.
bool preliminary_rules(Line& line, size_t pos) {
    const uint16_t t = line.token(pos);
    const size_t after = line.next(pos);
    const uint16_t x = line.token(after);
    // The test is the second token here, so it is erased at `after` and the token that produced
    // the truth value stays.
    if (x == tok::int_ne_zero && tokens::leaves_truth_value(t)) {
        line.erase(after, 1);
        return true;
    }
    // Here the test is the token at pos, and the branch token moves down into its place.
    if (t == tok::int_ne_zero && (x == tok::if_test || x == tok::while_test)) {
        line.erase(pos, 1);
        return true;
    }
    return false;
}

// At most one rule rewrites per visit. The general rules go first, and the families are consulted
// only when those found nothing, so the switch still sees the token the visit began with.
bool phase1_rules(Line& line, size_t pos) {
    if (preliminary_rules(line, pos) || run_rules(line, pos)) return true;
    switch (line.token(pos)) {
        // A conversion gets here only when no row of the run table matched it, for instance when
        // the next token carries operands.
        case tok::int_to_real: return conversion_rules(line, pos);
        case tok::push_real: return real_constant_rules(line, pos);
        case tok::push_int: return integer_constant_rules(line, pos);
        case tok::push_string: return string_rules(line, pos);
        case tok::push_long:
        case tok::push_real_var:
        case tok::push_word_var:
        case tok::push_byte_var:
        case tok::push_bool_var: return variable_rules(line, pos);
        default: return operation_rules(line, pos);
    }
}

// Case lists are data for the SELECT walk, which reads each item by its token: only the
// constant encodings it knows may change there.
size_t after_case_list(const Line& line, size_t pos) {
    while (pos < line.end() && line.token(pos) != tok::case_list_end) pos = line.next(pos);
    // Stops on the closing token itself, or at the end of the line if there is none.
    return pos;
}

// A pass cap only guards against a rule pair that would undo each other; lines settle in
// a few passes.
constexpr int kMaxPasses = 64;

// Repeats whole passes because one rewrite can make another possible. In int_to_real, real_abs,
// real_to_int the first two become int_abs, int_to_real, and the conversion then stands next to
// real_to_int, so both vanish and int_abs remains.
void phase1(Line& line) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        line.clear_changed();
        for (size_t pos = 0; pos < line.end(); pos = line.next(pos)) {
            if (line.token(pos) == tok::case_head) {
                // pos now rests on the end of the list, and the loop's own step moves past it, so
                // no rule is offered the head or an item.
                pos = after_case_list(line, pos);
                continue;
            }
            // The result is not needed, as the line records its own changes. When a run is
            // deleted, the following token slides to pos and the loop steps over it; the change
            // forces another pass, which visits it.
            phase1_rules(line, pos);
        }
        if (!line.changed()) return;
    }
}

// ==== Phase 2: compact encodings ====

// The operand-less token pushing n, or 0.
uint16_t implied_push(int32_t n) {
    // clang-format off
    static constexpr uint16_t kSmall[] = {601, 602, 603, 604, 876, 877, 878, 879, 880};  // 0..8
    static constexpr uint16_t kNegative[] = {605, 881, 882, 883};                        // -1..-4
    // clang-format on
    if (n >= 0 && n <= 8) return kSmall[n];
    // Maps -1 to index 0 and -4 to index 3, so -4 gives 883.
    if (n >= -4 && n <= -1) return kNegative[-n - 1];
    // 0 is the number of the end token and so cannot be a push, which lets callers test the result
    // as a condition.
    return 0;
}

// These pushes have two operand words naming the variable, three words in all. same_variable() and
// the replacement length in compact() depend on that layout.
bool is_duplicable_push(uint16_t t) {
    return t == tok::push_long || t == tok::push_word_var || t == tok::push_byte_var || t == tok::push_bool_var ||
           t == tok::push_real_var;
}

// Re-encodes the token at pos without changing the value it yields. Edits touch only pos and what
// follows, so the caller can step on from pos with the new length.
void compact(Line& line, size_t pos, bool in_case_list) {
    const uint16_t t = line.token(pos);
    switch (t) {
        case tok::push_real:
            // Operand 4 is the high word. The real 1.0 is stored as 0, 0, 0, 0x3FF0, so its five
            // words shrink to push_real_high and 0x3FF0. A real with any lower bits set keeps the
            // full form.
            if (line.operand(pos, 1) == 0 && line.operand(pos, 2) == 0 && line.operand(pos, 3) == 0)
                line.replace(pos, 5, Seq{}.op(tok::push_real_high).word(line.operand(pos, 4)));
            return;
        case tok::push_int: {
            const int32_t n = line.long_operand(pos);
            // Three words become one for -4 to 8, and two for 9 to 32767, a range in which a
            // 16-bit word reads the same signed or unsigned. Thus 7 becomes 879, 100 becomes
            // push_word 100, and 40000 or -5 stays as it is.
            if (const uint16_t implied = implied_push(n))
                line.replace(pos, 3, Seq{}.op(implied));
            else if (n >= 9 && n <= 32767)
                line.replace(pos, 3, Seq{}.op(tok::push_word).word(static_cast<uint16_t>(n)));
            return;
        }
        case tok::int_add_const:
        case tok::int_sub_const:
        case tok::int_mul_const:
        case tok::int_div_const: {
            // The four token numbers must stay consecutive, in the order add, subtract, multiply,
            // divide: the table index and the lower bound chosen below both rely on it.
            const int32_t n = line.long_operand(pos);
            // clang-format off
        static constexpr uint16_t kWordForm[] = {566, 567, 568, 569};  // 96, 97, 98, 99 with 16-bit k
            // clang-format on
            const uint16_t word_form = kWordForm[t - tok::int_add_const];
            // Powers of two are tried before the word form, so multiplying by 8 becomes a shift by
            // 3 and by 65536 a shift by 16. The n > 0 test keeps out -2147483648, whose bit
            // pattern also has a single bit set. Otherwise add and subtract accept constants from
            // 0 and multiply and divide from 1, so a zero factor or divisor keeps its 32-bit form.
            if (t == tok::int_mul_const && n > 0 && std::has_single_bit(static_cast<uint32_t>(n)))
                line.replace(pos, 3,
                             Seq{}
                                 .op(tok::int_shl_const)
                                 .word(static_cast<uint16_t>(std::countr_zero(static_cast<uint32_t>(n)))));
            else if (n >= (t <= tok::int_sub_const ? 0 : 1) && n <= 32767)
                line.replace(pos, 3, Seq{}.op(word_form).word(static_cast<uint16_t>(n)));
            return;
        }
        default: break;
    }
    // Constants have returned by now, so inside a case list they are still shortened while
    // variable pushes are left alone.
    if (in_case_list || !is_duplicable_push(t)) return;
    const size_t second = line.next(pos);
    // The first push stays and the second becomes a one-word duplicate of the value on top. Four
    // pushes of one variable turn into push, dup, push, dup, 8 words instead of 12, because the
    // walk next meets the dup, which does not start a new pair.
    if (line.token(second) == t && line.same_variable(pos, second))
        line.replace(second, 3, Seq{}.op(t == tok::push_real_var ? tok::dup_real : tok::dup_int));
}

// One walk is enough, since no compact form produced here is the start of a further rewrite.
void phase2(Line& line) {
    bool in_case_list = false;
    for (size_t pos = 0; pos < line.end(); pos = line.next(pos)) {
        const uint16_t t = line.token(pos);
        if (t == tok::case_head)
            in_case_list = true;
        else if (t == tok::case_list_end)
            in_case_list = false;
        compact(line, pos, in_case_list);
    }
}

// The walk must land exactly on the end token and meet no earlier 0. This has to hold before a
// Line is built, because Line steps with token_words(), which is not told how many words remain.
bool well_formed(const uint16_t* line, size_t end_token) {
    size_t pos = 0;
    while (pos < end_token) {
        const size_t n = tokens::checked_token_words(line + pos, end_token - pos);
        if (n == 0 || line[pos] == tok::end_of_line) return false;
        pos += n;
    }
    return pos == end_token && line[end_token] == tok::end_of_line;
}

// The address of a whole array (ARRPTR) or of a boolean element (VARPTR) as a
// number is a conversion whose operand's high half is no part of the value: the
// run-time drops it only when the conversion follows, so such a line keeps the
// tokenizer's form.
bool drops_high_half_when_converted(uint16_t t) {
    // The range test relies on the array tokens being numbered without a foreign token between
    // array_real and array_string.
    return (t >= tok::array_real && t <= tok::array_string) || t == tok::ref_bool_elem || t == tok::ref_bool_elem_n;
}

// Expects a line that has passed well_formed(): a step of 0 words would keep this loop from
// ending.
bool converts_address_with_high_half(const uint16_t* line, size_t end_token) {
    for (size_t pos = 0; pos < end_token;) {
        const size_t n = tokens::checked_token_words(line + pos, end_token - pos);
        // Only a conversion directly after the address counts, and the bound keeps the look-ahead
        // inside the line.
        if (drops_high_half_when_converted(line[pos]) && pos + n < end_token && line[pos + n] == tok::int_to_real)
            return true;
        pos += n;
    }
    return false;
}

}  // namespace
}  // namespace peephole

size_t optimise_line(uint16_t* line, size_t end_token, PeepholePhases phases) {
    if (!peephole::well_formed(line, end_token)) return end_token;
    // One such conversion anywhere leaves the whole line unoptimised, not just that expression.
    if (peephole::converts_address_with_high_half(line, end_token)) return end_token;
    peephole::Line l(line, end_token);
    peephole::phase1(l);
    // Must come after phase 1, whose rules recognise constants by push_real and push_int;
    // shortened pushes would no longer reach them.
    if (phases == PeepholePhases::both) peephole::phase2(l);
    return l.end();
}

}  // namespace lyn::translator
