// Assignments: the operator table by target type, scalars, array elements, records, the
// assignment keywords (LET, ADD, ... SHL), labels and register assignments.
#include <cstring>

#include "tokenizer/statement_forms.h"
#include "tokenizer/statement_keywords.h"

namespace lyn::tokenizer {

namespace {

// Assignment operators in the order they are tried.
enum Op { kColonEq, kEq, kPlusEq, kMinusEq, kTimesEq, kDivEq, kOrEq, kAndEq, kXorEq,
          kIncrement, kDecrement, kShrEq, kShlEq, kOpCount };
constexpr std::string_view kOpText[kOpCount] = {":=", "=", "+=", "-=", "*=", "/=", "|=", "&=", "^=",
                                                "++", "--", ">>=", "<<="};

// clang-format off
// Operator tokens by target (0: not allowed). Rows 0..5 scalars, 6..11 array elements
// (":=" and "=" of elements use the store tokens instead: marked 1).
constexpr uint16_t kOpToken[12][kOpCount] = {
    //  :=   =    +=   -=   *=   /=   |=   &=   ^=   ++   --   >>=  <<=
    {159, 159, 174, 175, 176, 177,   0,   0,   0, 172, 173,   0,   0},  // double
    { 36,  36,  39,  40,  41,  42,  44,  43, 227,  37,  38,  46,  45},  // 32-bit
    {165, 165,   0,   0,   0,   0, 198, 199, 200,   0,   0,   0,   0},  // boolean
    {161, 161, 180, 181, 182, 183, 184, 185, 186, 178, 179, 188, 187},  // 16-bit
    {163, 163, 189, 190, 191, 192, 193, 194, 195, 201, 202, 197, 196},  // byte
    {424, 424,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // string
    {  1,   1, 492, 493, 494, 495,   0,   0,   0, 490, 491,   0,   0},  // double element
    {  1,   1, 496, 497, 498, 499, 500, 501, 502, 503, 504, 505, 506},  // 32-bit element
    {  1,   1,   0,   0,   0,   0, 507, 508, 509,   0,   0,   0,   0},  // boolean element
    {  1,   1, 510, 511, 512, 513, 514, 515, 516, 517, 518, 519, 520},  // 16-bit element
    {  1,   1, 521, 522, 523, 524, 525, 526, 527, 528, 529, 530, 531},  // byte element
    {  1,   1,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0},  // string element
};
// Integer record element: the operator applied to the current value.
constexpr uint16_t kIntElementOp[kOpCount] = {0, 0, 65, 66, 67, 68, 10, 9, 88, 80, 79, 13, 12};
// Double record element.
constexpr uint16_t kDoubleElementOp[kOpCount] = {0, 0, 7, 8, 5, 6, 0, 0, 0, 90, 91, 0, 0};
// clang-format on

constexpr uint16_t kRangeCheck[6] = {0, 0, 0, 897, 899, 0};  // ":=" on 16-bit and byte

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
        if (count == 1) t.emit({kElementStore1[v.kind], v.name});
        else t.emit({kElementStoreN[v.kind], v.name, static_cast<uint16_t>(count)});
        return;
    }
    if (count == 1) t.emit({kElementRef1[v.kind], v.name});
    else t.emit({kElementRefN[v.kind], v.name, static_cast<uint16_t>(count)});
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
    {646, 634, 635, 636, 638, 639, 623},          // rec.
    {1094, 1095, 1096, 1097, 1098, 1099, 1100},   // a[i]
};

// The source of a whole-record assignment: rec2., a[i] or T:{address}.
void record_source(LineTokenizer& t) {
    if (uint16_t rec2 = t.recognise_name(17)) {
        t.emit({646, rec2});
        return;
    }
    if (uint16_t array = record_array_index(t)) {
        t.emit({1094, array});
        return;
    }
    uint16_t type = t.recognise_name(13);
    if (!type) t.syntax_error();
    brace_address(t);
    t.emit({650, type});
}

// rec. or a[i], followed by an element, or by an operator (whole-record assignment).
bool record_target(LineTokenizer& t) {
    bool array = false;
    uint16_t rec = t.recognise_name(17);
    if (!rec) {
        rec = record_array_index(t);
        if (!rec) return false;
        array = true;
    }
    const uint16_t* k = kRecordTokens[array];
    Cursors after_rec = t.save();
    int op = match_operator(t);
    if (op == kColonEq || op == kEq) {
        t.emit({k[kWhole], rec});
        record_source(t);
        t.emit(647);
        return true;
    }
    t.restore(after_rec);
    if (array) t.expect_char('.');
    // An update reads the element first; a record array element needs its index twice.
    auto current = [&](RecordForm form, uint16_t e) {
        if (array) t.emit(657);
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
        if (uint16_t array = record_array_index(t)) {
            t.emit({1092, type, array});
            return true;
        }
        uint16_t rec = t.recognise_name(17);
        if (!rec) t.syntax_error();
        t.emit({637, type, rec});
        return true;
    }
    brace_address(t);
    t.emit({650, type});
    int op = match_operator(t);
    if (op != kColonEq && op != kEq) t.syntax_error();
    record_source(t);
    t.emit(647);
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
    t.emit({984, label});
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
