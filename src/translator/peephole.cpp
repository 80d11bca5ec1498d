// Peephole optimiser driver: the passes of both phases, the rules on operand-less token
// runs, the consumer search and the compact encodings.
#include "translator/peephole.h"

#include <algorithm>
#include <bit>
#include <span>

#include "translator/peephole_line.h"

namespace lyn::translator {

namespace peephole {

void Line::rotate(size_t first, size_t middle, size_t last) {
    std::rotate(m_words + first, m_words + middle, m_words + last);
    m_changed = true;
}

size_t Line::before(size_t pos) const {
    size_t previous = m_end;
    for (size_t p = 0; p < pos && p < m_end; p = next(p)) previous = p;
    return previous;
}

std::optional<Consumer> Line::find_consumer(size_t producer) const {
    int pushed = 0;  // values pushed since the producer and still there
    size_t last = producer;
    for (size_t pos = next(producer); pos < m_end; pos = next(pos)) {
        if (tokens::stack_effect(m_words[pos]) == tokens::EF) return std::nullopt;
        pushed -= tokens::stack_effect_at(m_words + pos);
        if (pushed == 0) return Consumer{pos, last};
        // Below zero the value went as the top operand, or into a token of three or more.
        if (pushed < 0) return std::nullopt;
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
    {{  2,   1,   0}, {  0,   0}},   // int -> real -> int
    {{  2, 656,   0}, {656,   0}},   // converted, then dropped
    {{  2,  47,   0}, {130,   0}},   // power with an integer exponent
    {{  2,  49,   0}, {139,   0}},
    {{  2,  50,   1}, {1073, 1068}},  // in exact forms: -(-2^31) is 2^31, an Overflow
    {{  2,  51,   0}, {1074,   2}},
    {{  2,  90,   0}, {1071,   2}},
    {{  2,  91,   0}, {1072,   2}},
    {{  2, 102,   0}, {1075,   2}},
    {{  2, 103,   1}, {101,   0}},
    {{  2, 104,   0}, {138,   0}},
    {{  2, 105,   0}, {140,   0}},
    {{  2, 106,   0}, {141,   0}},
    {{  2, 107,   0}, {142,   0}},
    {{  2, 108,   0}, {143,   0}},
    {{  2, 146,   0}, {147,   0}},
    {{  2, 252,   0}, {253,   0}},   // print an integer instead of a real
    //                               // unary pairs
    {{ 50,  50,   0}, {  0,   0}},
    {{ 50,  51,   0}, { 51,   0}},
    {{ 51,  51,   0}, { 51,   0}},
    {{ 79,  80,   0}, {  0,   0}},
    {{ 80,  79,   0}, {  0,   0}},
    {{ 90,  91,   0}, {  0,   0}},
    {{ 91,  90,   0}, {  0,   0}},
    {{115, 115,   0}, {115,   0}},
    {{115, 116,   0}, {116,   0}},
    {{115, 117,   0}, {117,   0}},
    {{116, 115,   0}, {115,   0}},
    {{116, 116,   0}, {116,   0}},
    {{116, 117,   0}, {117,   0}},
    {{117, 115,   0}, {117,   0}},
    {{117, 116,   0}, {117,   0}},
    {{117, 117,   0}, {117,   0}},
    //                               // a string function printed at once
    {{406, 405,   0}, {407,   0}},
    {{408, 405,   0}, {409,   0}},
    {{410, 405,   0}, {411,   0}},
    {{412, 405,   0}, {413,   0}},
    {{414, 405,   0}, {415,   0}},
    {{416, 405,   0}, {417,   0}},
    {{418, 405,   0}, {419,   0}},
    {{420, 405,   0}, {421,   0}},
    {{422, 405,   0}, {423,   0}},
    {{456, 405,   0}, {253,   0}},
    {{458, 405,   0}, {459,   0}},
    {{469, 405,   0}, {252,   0}},
    {{471, 405,   0}, {477,   0}},
};
// clang-format on

// After an exact form the conversion takes a value that may pass 32 bits: only what reads
// the whole entry may replace it, and a truncation becomes the check.
// clang-format off
constexpr RunRule kAfterExactRules[] = {
    {{  2,   1,   0}, {1068,   0}},
    {{  2, 656,   0}, {656,   0}},
    {{  2,  49,   0}, {139,   0}},
    {{  2, 104,   0}, {138,   0}},
    {{  2, 105,   0}, {140,   0}},
    {{  2, 106,   0}, {141,   0}},
    {{  2, 107,   0}, {142,   0}},
    {{  2, 108,   0}, {143,   0}},
    {{  2,  50,   1}, {1073, 1068}},
    {{  2,  51,   0}, {1074,   2}},
    {{  2,  90,   0}, {1071,   2}},
    {{  2,  91,   0}, {1072,   2}},
    {{  2, 102,   0}, {1075,   2}},
};
// clang-format on

bool run_rules(Line& line, size_t pos) {
    const uint16_t first = line.token(pos);
    const bool after_exact = first == tok::int_to_real && pos > 0 && leaves_exact_value(line.token(line.before(pos)));
    for (const RunRule& r : after_exact ? std::span<const RunRule>(kAfterExactRules) : std::span<const RunRule>(kRunRules)) {
        if (r.from[0] != first) continue;
        size_t n = 1;
        while (n < 3 && r.from[n] != 0 && line.token(pos + n) == r.from[n]) ++n;
        if (n < 3 && r.from[n] != 0) continue;
        Seq with;
        for (uint16_t t : r.to)
            if (t != 0) with.op(t);
        line.replace(pos, n, with);
        return true;
    }
    return false;
}

bool preliminary_rules(Line& line, size_t pos) {
    const uint16_t t = line.token(pos);
    const size_t after = line.next(pos);
    const uint16_t x = line.token(after);
    if (x == tok::int_ne_zero && tokens::leaves_truth_value(t)) {
        line.erase(after, 1);
        return true;
    }
    if (t == tok::int_ne_zero && (x == tok::if_test || x == tok::while_test)) {
        line.erase(pos, 1);
        return true;
    }
    return false;
}

bool phase1_rules(Line& line, size_t pos) {
    if (preliminary_rules(line, pos) || run_rules(line, pos)) return true;
    switch (line.token(pos)) {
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
    return pos;
}

// A pass cap only guards against a rule pair that would undo each other; lines settle in
// a few passes.
constexpr int kMaxPasses = 64;

void phase1(Line& line) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        line.clear_changed();
        for (size_t pos = 0; pos < line.end(); pos = line.next(pos)) {
            if (line.token(pos) == tok::case_head) {
                pos = after_case_list(line, pos);
                continue;
            }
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
    if (n >= -4 && n <= -1) return kNegative[-n - 1];
    return 0;
}

bool is_duplicable_push(uint16_t t) {
    return t == tok::push_long || t == tok::push_word_var || t == tok::push_byte_var || t == tok::push_bool_var ||
           t == tok::push_real_var;
}

void compact(Line& line, size_t pos, bool in_case_list) {
    const uint16_t t = line.token(pos);
    switch (t) {
    case tok::push_real:
        if (line.operand(pos, 1) == 0 && line.operand(pos, 2) == 0 && line.operand(pos, 3) == 0)
            line.replace(pos, 5, Seq{}.op(tok::push_real_high).word(line.operand(pos, 4)));
        return;
    case tok::push_int: {
        const int32_t n = line.long_operand(pos);
        if (const uint16_t implied = implied_push(n)) line.replace(pos, 3, Seq{}.op(implied));
        else if (n >= 9 && n <= 32767) line.replace(pos, 3, Seq{}.op(tok::push_word).word(static_cast<uint16_t>(n)));
        return;
    }
    case tok::int_add_const:
    case tok::int_sub_const:
    case tok::int_mul_const:
    case tok::int_div_const: {
        const int32_t n = line.long_operand(pos);
        // clang-format off
        static constexpr uint16_t kWordForm[] = {566, 567, 568, 569};  // 96, 97, 98, 99 with 16-bit k
        // clang-format on
        const uint16_t word_form = kWordForm[t - tok::int_add_const];
        if (t == tok::int_mul_const && n > 0 && std::has_single_bit(static_cast<uint32_t>(n)))
            line.replace(pos, 3, Seq{}.op(tok::int_shl_const).word(static_cast<uint16_t>(std::countr_zero(static_cast<uint32_t>(n)))));
        else if (n >= (t <= tok::int_sub_const ? 0 : 1) && n <= 32767)
            line.replace(pos, 3, Seq{}.op(word_form).word(static_cast<uint16_t>(n)));
        return;
    }
    default: break;
    }
    if (in_case_list || !is_duplicable_push(t)) return;
    const size_t second = line.next(pos);
    if (line.token(second) == t && line.same_variable(pos, second))
        line.replace(second, 3, Seq{}.op(t == tok::push_real_var ? tok::dup_real : tok::dup_int));
}

void phase2(Line& line) {
    bool in_case_list = false;
    for (size_t pos = 0; pos < line.end(); pos = line.next(pos)) {
        const uint16_t t = line.token(pos);
        if (t == tok::case_head) in_case_list = true;
        else if (t == tok::case_list_end) in_case_list = false;
        compact(line, pos, in_case_list);
    }
}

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
    return (t >= tok::array_real && t <= tok::array_string) || t == tok::ref_bool_elem || t == tok::ref_bool_elem_n;
}

bool converts_address_with_high_half(const uint16_t* line, size_t end_token) {
    for (size_t pos = 0; pos < end_token;) {
        const size_t n = tokens::checked_token_words(line + pos, end_token - pos);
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
    if (peephole::converts_address_with_high_half(line, end_token)) return end_token;
    peephole::Line l(line, end_token);
    peephole::phase1(l);
    if (phases == PeepholePhases::both) peephole::phase2(l);
    return l.end();
}

}  // namespace lyn::translator
