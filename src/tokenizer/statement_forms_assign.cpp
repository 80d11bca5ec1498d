// Assignments: the operator table by target type, scalars, array elements, records, the
// assignment keywords (LET, ADD, ... SHL), labels and register assignments.
#include <algorithm>
#include <cstring>

#include "tokenizer/statement_forms.h"
#include "tokenizer/statement_keywords.h"

namespace lyn::tokenizer {

namespace {

// Assignment operators in the order they are tried.
enum Op {
    kColonEq,
    kEq,
    kPlusEq,
    kMinusEq,
    kTimesEq,
    kDivEq,
    kOrEq,
    kAndEq,
    kXorEq,
    kIncrement,
    kDecrement,
    kShrEq,
    kShlEq,
    kOpCount
};
constexpr std::string_view kOpText[kOpCount] = {
    ":=", "=", "+=", "-=", "*=", "/=", "|=", "&=", "^=", "++", "--", ">>=", "<<="};

// clang-format off
// Operator tokens by target (0: not allowed). Rows 0..5 scalars, 6..11 array elements
// (":=" and "=" of elements use the store tokens instead: marked 1).
constexpr uint16_t kOpToken[12][kOpCount] = {
    // double
    {tok::store_real, tok::store_real, tok::add_to_real, tok::sub_from_real, tok::mul_real, tok::div_real, 0, 0, 0,
     tok::inc_real, tok::dec_real, 0, 0},
    // 32-bit
    {tok::store_long, tok::store_long, tok::add_to_long, tok::sub_from_long, tok::mul_long, tok::div_long,
     tok::or_long, tok::and_long, tok::xor_long, tok::inc_long, tok::dec_long, tok::shr_long, tok::shl_long},
    // boolean
    {tok::store_bool, tok::store_bool, 0, 0, 0, 0, tok::or_bool, tok::and_bool, tok::xor_bool, 0, 0, 0, 0},
    // 16-bit
    {tok::store_word, tok::store_word, tok::add_to_word, tok::sub_from_word, tok::mul_word, tok::div_word,
     tok::or_word, tok::and_word, tok::xor_word, tok::inc_word, tok::dec_word, tok::shr_word, tok::shl_word},
    // byte
    {tok::store_byte, tok::store_byte, tok::add_to_byte, tok::sub_from_byte, tok::mul_byte, tok::div_byte,
     tok::or_byte, tok::and_byte, tok::xor_byte, tok::inc_byte, tok::dec_byte, tok::shr_byte, tok::shl_byte},
    // string
    {tok::store_string, tok::store_string, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // double element
    {1, 1, tok::add_to_real_elem, tok::sub_from_real_elem, tok::mul_real_elem, tok::div_real_elem, 0, 0, 0,
     tok::inc_real_elem, tok::dec_real_elem, 0, 0},
    // 32-bit element
    {1, 1, tok::add_to_long_elem, tok::sub_from_long_elem, tok::mul_long_elem, tok::div_long_elem, tok::or_long_elem,
     tok::and_long_elem, tok::xor_long_elem, tok::inc_long_elem, tok::dec_long_elem, tok::shr_long_elem,
     tok::shl_long_elem},
    // boolean element
    {1, 1, 0, 0, 0, 0, tok::or_bool_elem, tok::and_bool_elem, tok::xor_bool_elem, 0, 0, 0, 0},
    // 16-bit element
    {1, 1, tok::add_to_word_elem, tok::sub_from_word_elem, tok::mul_word_elem, tok::div_word_elem, tok::or_word_elem,
     tok::and_word_elem, tok::xor_word_elem, tok::inc_word_elem, tok::dec_word_elem, tok::shr_word_elem,
     tok::shl_word_elem},
    // byte element
    {1, 1, tok::add_to_byte_elem, tok::sub_from_byte_elem, tok::mul_byte_elem, tok::div_byte_elem, tok::or_byte_elem,
     tok::and_byte_elem, tok::xor_byte_elem, tok::inc_byte_elem, tok::dec_byte_elem, tok::shr_byte_elem,
     tok::shl_byte_elem},
    // string element
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// Integer record element: the operator applied to the current value.
constexpr uint16_t kIntElementOp[kOpCount] = {0, 0, tok::int_add, tok::int_sub, tok::int_mul, tok::int_div,
                                              tok::int_or, tok::int_and, tok::int_xor, tok::int_succ, tok::int_pred,
                                              tok::int_shr, tok::int_shl};
// Double record element.
constexpr uint16_t kDoubleElementOp[kOpCount] = {0, 0, tok::real_add, tok::real_sub, tok::real_mul, tok::real_div, 0,
                                                 0, 0, tok::real_inc, tok::real_dec, 0, 0};
// clang-format on

constexpr uint16_t kRangeCheck[6] = {0, 0, 0, tok::bound_word, tok::bound_byte, 0};  // ":=" on 16-bit and byte

bool takes_no_value(int op) { return op == kIncrement || op == kDecrement; }

// The operator at the input, or -1.
int match_operator(LineTokenizer& t) {
    t.skip_blanks();
    for (int op = 0; op < kOpCount; ++op) {
        std::string_view s = kOpText[op];
        if (std::strncmp(t.input_at(t.input_pos()), s.data(), s.size()) == 0) {
            if (op == kEq && t.peek(1) == '=') return -1;  // "==" is a comparison
            t.advance(static_cast<int>(s.size()));
            t.put_text(s);
            return op;
        }
    }
    return -1;
}

// The target after its name (and indices); op already taken; writes the statement.
void scalar_or_element(LineTokenizer& t, const NameRef& v, int count, int op, bool range_check) {
    int row = v.kind + (v.array ? 6 : 0);
    uint16_t token = kOpToken[row][op];
    if (!token) t.syntax_error();
    if (!v.array) {
        if (!takes_no_value(op)) value_of_kind(t, v.kind);
        if (op == kColonEq && range_check && kRangeCheck[v.kind]) t.emit(kRangeCheck[v.kind]);
        t.emit({token, v.name, 0});
        return;
    }
    if (op == kColonEq || op == kEq) {
        value_of_kind(t, v.kind);
        if (op == kColonEq && range_check && kRangeCheck[v.kind]) t.emit(kRangeCheck[v.kind]);
        if (count == 1)
            t.emit({kElementStore1[v.kind], v.name});
        else
            t.emit({kElementStoreN[v.kind], v.name, static_cast<uint16_t>(count)});
        return;
    }
    if (count == 1)
        t.emit({kElementRef1[v.kind], v.name});
    else
        t.emit({kElementRefN[v.kind], v.name, static_cast<uint16_t>(count)});
    if (!takes_no_value(op)) value_of_kind(t, v.kind);
    t.emit(token);
}

// A scalar or array target with its indices; false when there is none.
bool variable_target(LineTokenizer& t, NameRef& v, int& count) {
    v = scalar_name(t);
    count = 0;
    if (v.kind >= 0) return true;
    v = array_name(t);
    if (v.kind < 0) return false;
    count = t.index_list();
    return true;
}

// The brace address of T:{address}.
void brace_address(LineTokenizer& t) {
    t.expect_char('{');
    t.address();
    t.expect_char('}');
}

// The tokens of a record variable's forms and of a record array element's (whose
// index stands before them): the whole record, the element reads and the stores.
enum RecordForm { kWhole, kPushInt, kPushReal, kPushString, kStoreInt, kStoreReal, kStoreString };
constexpr uint16_t kRecordTokens[2][7] = {
    // rec.
    {tok::record_ref, tok::push_rec_int, tok::push_rec_real, tok::push_rec_string, tok::store_rec_int,
     tok::store_rec_real, tok::store_rec_string},
    // a[i]
    {tok::record_array_element, tok::push_recarr_int, tok::push_recarr_real, tok::push_recarr_string,
     tok::store_recarr_int, tok::store_recarr_real, tok::store_recarr_string},
};

// The source of a whole-record assignment: rec2., a[i] or T:{address}.
void record_source(LineTokenizer& t) {
    if (uint16_t rec2 = t.recognise_name(17)) {
        t.emit({tok::record_ref, rec2});
        return;
    }
    if (RecordArrayIndex array = record_array_index(t)) {
        t.emit({array.token(1094), array.array});
        return;
    }
    uint16_t type = t.recognise_name(13);
    if (!type) t.syntax_error();
    brace_address(t);
    t.emit({tok::record_at, type});
}

// rec. or a[i], followed by an element, or by an operator (whole-record assignment).
bool record_target(LineTokenizer& t) {
    bool array = false;
    uint16_t rec = t.recognise_name(17);
    uint16_t k[7];
    std::copy(kRecordTokens[0], kRecordTokens[0] + 7, k);
    if (!rec) {
        RecordArrayIndex a = record_array_index(t);
        if (!a) return false;
        rec = a.array;
        array = true;
        for (int form = 0; form < 7; ++form) k[form] = a.token(kRecordTokens[1][form]);
    }
    Cursors after_rec = t.save();
    int op = match_operator(t);
    if (op == kColonEq || op == kEq) {
        t.emit({k[kWhole], rec});
        record_source(t);
        t.emit(tok::record_copy);
        return true;
    }
    t.restore(after_rec);
    if (array) t.expect_char('.');
    // An update reads the element first; a record array element needs its index twice.
    auto current = [&](RecordForm form, uint16_t e) {
        if (array) t.emit(tok::dup_int);
        t.emit({k[form], rec, e});
    };
    if (uint16_t e = t.recognise_name(15)) {
        op = match_operator(t);
        if (op < 0 || (op > kDivEq && !takes_no_value(op))) t.syntax_error();
        if (op == kColonEq || op == kEq) {
            t.numeric_expression();
        } else {
            current(kPushReal, e);
            if (!takes_no_value(op)) t.numeric_expression();
            t.emit(kDoubleElementOp[op]);
        }
        t.emit({k[kStoreReal], rec, e});
        return true;
    }
    if (uint16_t e = t.recognise_name(16)) {
        op = match_operator(t);
        if (op != kColonEq && op != kEq) t.syntax_error();
        t.string_expression();
        t.emit({k[kStoreString], rec, e});
        return true;
    }
    if (uint16_t e = t.recognise_name(14)) {
        op = match_operator(t);
        if (op < 0) t.syntax_error();
        if (op == kColonEq || op == kEq) {
            t.integer_expression();
        } else {
            current(kPushInt, e);
            if (!takes_no_value(op)) t.integer_expression();
            t.emit(kIntElementOp[op]);
        }
        t.emit({k[kStoreInt], rec, e});
        return true;
    }
    t.syntax_error();
}

// T:{address} := rec. / a[i] / T2:{address2}, or T: rec., or T: a[n].
bool type_target(LineTokenizer& t) {
    uint16_t type = t.recognise_name(13);
    if (!type) return false;
    t.skip_blanks();
    if (t.peek() != '{') {
        if (RecordArrayIndex array = record_array_bounds(t)) {
            emit_record_dim(t, type, array);
            return true;
        }
        uint16_t rec = t.recognise_name(17);
        if (!rec) t.syntax_error();
        t.emit({tok::dim_record, type, rec});
        return true;
    }
    brace_address(t);
    t.emit({tok::record_at, type});
    int op = match_operator(t);
    if (op != kColonEq && op != kEq) t.syntax_error();
    record_source(t);
    t.emit(tok::record_copy);
    return true;
}

// "name:=" is "name :=": the name keeps its default type.
void split_label_colon(LineTokenizer& t) {
    t.skip_blanks();
    int i = 0;
    if (!LineTokenizer::is_letter(t.peek())) return;
    while (LineTokenizer::is_letter(t.peek(i)) || LineTokenizer::is_digit(t.peek(i)) || t.peek(i) == '_') ++i;
    if (t.peek(i) == ':' && t.peek(i + 1) == '=') t.rewrite_input(t.input_pos() + i, 0, " ");
}

bool one_assignment(LineTokenizer& t) {
    split_label_colon(t);
    NameRef v;
    int count;
    if (variable_target(t, v, count)) {
        int op = match_operator(t);
        if (op < 0) return false;
        scalar_or_element(t, v, count, op, true);
        return true;
    }
    return record_target(t) || type_target(t);
}

}  // namespace

bool assignment_form(LineTokenizer& t) {
    do {
        if (!one_assignment(t)) return false;
    } while (t.match_char(','));
    return true;
}

bool label_form(LineTokenizer& t) {
    uint16_t label = t.recognise_name(13);
    if (!label || !t.at_end()) return false;
    t.emit({tok::label, label});
    return true;
}

// LET, ADD, SUB, MUL, DIV, OR, AND, XOR, INC, DEC, SHR, SHL: the token is the column.
bool parse_assign_keyword(LineTokenizer& t, uint16_t op) {
    NameRef v;
    int count;
    if (!variable_target(t, v, count)) return false;
    if (op == kColonEq) {
        int typed = match_operator(t);
        if (typed != kColonEq && typed != kEq) return false;
        scalar_or_element(t, v, count, typed, false);
        return true;
    }
    if (!takes_no_value(op) && !t.comma()) return false;
    scalar_or_element(t, v, count, op, true);
    return true;
}

uint16_t match_register(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() != '_') return 0;
    const StatementKeyword* found = nullptr;
    for (const StatementKeyword& kw : statement_keyword_list(26)) {
        if (kw.handler != parse_register_assignment) continue;
        size_t n = kw.word.size();
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = LineTokenizer::fold(t.peek(static_cast<int>(i))) == static_cast<unsigned char>(kw.word[i]);
        auto next = t.peek(static_cast<int>(n));
        if (same && !LineTokenizer::is_letter(next) && !LineTokenizer::is_digit(next)) found = &kw;
    }
    if (!found) return 0;
    t.advance(static_cast<int>(found->word.size()));
    t.put_text(found->word);
    return found->token_word & kTokenMask;
}

void register_value(LineTokenizer& t, uint16_t register_token) {
    // No blank between the register and its "=".
    t.unput_blank();
    t.skip_blanks();
    t.unput_blank();
    int op = match_operator(t);
    if (op != kColonEq && op != kEq) t.syntax_error();
    t.integer_expression();
    t.emit(register_token);
}

void more_register_assignments(LineTokenizer& t) {
    for (;;) {
        t.comma();
        if (t.at_end()) return;
        uint16_t reg = match_register(t);
        if (!reg) t.syntax_error();
        register_value(t, reg);
    }
}

// _AX := n {, _BX = n}: [n][register token] each.
bool parse_register_assignment(LineTokenizer& t, uint16_t token) {
    register_value(t, token);
    more_register_assignments(t);
    return true;
}

}  // namespace lyn::tokenizer
