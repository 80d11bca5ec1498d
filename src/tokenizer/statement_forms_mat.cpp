// MAT: the matrix statements on double arrays, chosen by the word after MAT.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Reads the matrix statement after MAT and emits its tokens. parse_mat finds the word in
// kMatWords, writes its full spelling to the text and branches on its form; the helpers take the
// operands from the same tokenizer, which holds input, text and tokens alike. Operands are emitted
// before the token that works on them, so the order of the helper calls is part of the token
// format. A scalar that receives a result is read first but emitted last. An unmatched word
// returns false.
enum MatWord { kPrint, kClr, kSet, kOne, kNeg, kRead, kInput, kAbs, kTri, kCpy, kXcpy, kNorm,
               kDet, kQdet, kRang, kMul, kSub, kAdd, kBase, kTrans, kInv };

// One spelling of a MAT word. RANG and RANK are two rows with one form, so the text keeps the word
// typed while the tokens agree.
struct MatEntry {
    std::string_view word;
    bool abbreviation;  // any prefix of at least the first letter
    MatWord form;
};
// Tried in this order: "S" is SET (before SUB), "C" is CLR, "T" is TRANS (TRI is full only).
// clang-format off
constexpr MatEntry kMatWords[] = {
    {"PRINT", true,  kPrint}, {"CLR",   true,  kClr},  {"SET",  true,  kSet},
    {"ONE",   false, kOne},   {"NEG",   false, kNeg},  {"READ", false, kRead},
    {"INPUT", false, kInput}, {"ABS",   false, kAbs},  {"TRI",  false, kTri},
    {"CPY",   true,  kCpy},   {"XCPY",  true,  kXcpy}, {"NORM", false, kNorm},
    {"DET",   false, kDet},   {"QDET",  false, kQdet}, {"RANG", false, kRang},
    {"RANK",  false, kRang},  {"MUL",   true,  kMul},  {"SUB",  true,  kSub},
    {"ADD",   true,  kAdd},   {"BASE",  false, kBase}, {"TRANS", true, kTrans},
    {"INV",   true,  kInv},
};
// clang-format on

constexpr unsigned kDoubles = 1u << kDouble;

// a() as [462][a].
void matrix(LineTokenizer& t) { expect_whole_array(t, kDoubles); }

// a() or a(r, c): [r][c] or [601][601], then [462][a].
void matrix_at(LineTokenizer& t) {
    NameRef a = array_name(t, kDoubles);
    if (a.kind < 0) t.syntax_error();
    if (t.match_char(')')) {
        t.emit({601, 601});
    } else {
        t.integer_expression();
        t.expect_comma();
        t.integer_expression();
        t.expect_char(')');
    }
    // The name is held back until the position is out, so row and column precede the array, the
    // reverse of determinant.
    t.emit({462, a.name});
}

void assignment_sign(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() == ':' && t.peek(1) == '=') {
        t.advance(2);
        t.put_text(":=");
        return;
    }
    t.expect_char('=');
}

// x = a() or x = a(r, c), n: the result goes to the double x.
void determinant(LineTokenizer& t, uint16_t whole, uint16_t part) {
    // x is held until the end, because the store [159][x][0] has to follow the token that yields
    // the value.
    uint16_t x = t.recognise_name(kDouble);
    if (!x) t.syntax_error();
    assignment_sign(t);
    NameRef a = array_name(t, kDoubles);
    if (a.kind < 0) t.syntax_error();
    t.emit({462, a.name});
    if (t.match_char(')')) {
        t.emit(whole);
    } else {
        // For DET, x = a(2, 3), 4 becomes [462][a], the integers 2, 3 and 4, 889, then
        // [159][x][0].
        t.integer_expression();
        t.expect_comma();
        t.integer_expression();
        t.expect_char(')');
        t.expect_comma();
        t.integer_expression();
        t.emit(part);
    }
    t.emit({159, x, 0});
}

// ADD and SUB: a(), b() / a(), x / a() = b() op c().
void add_sub(LineTokenizer& t, uint16_t token, char op) {
    NameRef a = expect_whole_array(t, kDoubles);
    if (t.comma()) {
        NameRef b;
        // Where b's two tokens start; the rotation needs it to move the second a in front of them.
        int b_at = t.token_pos();
        if (whole_array(t, b, kDoubles)) {
            // a is given twice: [462][a][462][a][462][b].
            t.emit({462, a.name});
            t.rotate_tokens(b_at, b_at + 2, t.token_pos());
            t.emit(token);
            return;
        }
        t.numeric_expression();
        // ADD and SUB share 862 for a scalar: MAT SUB a(), x emits [462][a], x, 50, 862, and MAT
        // ADD leaves out the 50.
        if (op == '-') t.emit(50);
        t.emit(862);
        return;
    }
    assignment_sign(t);
    matrix(t);
    t.optional_char(op);
    matrix(t);
    t.emit(token);
}

void mat_mul(LineTokenizer& t) {
    // A double scalar in front selects the forms with a single number as result; 0 means no such
    // name, and the array forms follow.
    if (uint16_t x = t.recognise_name(kDouble)) {
        assignment_sign(t);
        matrix(t);
        t.expect_char('*');
        matrix(t);
        uint16_t token = 870;
        // A second '*' brings in a third matrix: x = a() * b() * c() ends in [871][159][x][0].
        if (t.match_char('*')) {
            matrix(t);
            token = 871;
        }
        t.emit({token, 159, x, 0});
        return;
    }
    matrix(t);
    if (t.comma()) {
        t.numeric_expression();
        t.emit(884);
        return;
    }
    assignment_sign(t);
    matrix(t);
    t.optional_char('*');
    matrix(t);
    t.emit(869);
}

}  // namespace

bool parse_mat(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    const MatEntry* entry = nullptr;
    int typed = 0;
    // '?' stands for PRINT, which therefore has to stay the first row of kMatWords.
    if (t.peek() == '?') {
        entry = &kMatWords[0];
        typed = 1;
    } else {
        while (LineTokenizer::is_letter(t.peek(typed))) ++typed;
        for (const MatEntry& m : kMatWords) {
            // With no letters typed the comparison below would hold for any row, so PRINT would
            // match; the length test keeps the index inside m.word.
            if (typed == 0 || static_cast<size_t>(typed) > m.word.size()) continue;
            if (!m.abbreviation && static_cast<size_t>(typed) != m.word.size()) continue;
            bool same = true;
            for (int i = 0; i < typed && same; ++i)
                same = LineTokenizer::fold(t.peek(i)) == static_cast<unsigned char>(m.word[static_cast<size_t>(i)]);
            if (same) {
                // The first match wins: "IN" passes over INPUT, which needs all five letters, and
                // ends at INV.
                entry = &m;
                break;
            }
        }
    }
    if (!entry) return false;
    t.advance(typed);
    t.put_text(entry->word);
    // An operand typed right against the word gets a blank: MAT ?a() is kept as PRINT a().
    if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');

    switch (entry->form) {
    case kPrint:
        optional_channel(t);
        matrix(t);
        if (t.comma()) {
            t.integer_expression();
            t.expect_comma();
            t.integer_expression();
        } else {
            t.emit({601, 601});
        }
        t.emit(468);
        break;
    // CLR is SET with a fixed value: [3] and four zero words take the place of the expression
    // before the same 532.
    case kClr: matrix(t); t.emit({3, 0, 0, 0, 0, 532}); break;
    case kSet: matrix(t); assignment_sign(t); t.numeric_expression(); t.emit(532); break;
    case kOne: matrix(t); t.emit(662); break;
    case kNeg: matrix(t); t.emit(663); break;
    case kRead: matrix(t); t.emit(987); break;
    case kInput: channel_number(t); t.emit(556); t.expect_comma(); matrix(t); t.emit(1009); break;
    case kAbs: matrix(t); t.emit(665); break;
    case kTri: matrix(t); t.expect_comma(); t.integer_expression(); t.emit(664); break;
    case kCpy:
    case kXcpy:
        // Target first, then source; CPY and XCPY differ only in the final token.
        matrix_at(t);
        assignment_sign(t);
        matrix_at(t);
        if (t.comma()) {
            t.integer_expression();
            t.expect_comma();
            t.integer_expression();
        } else {
            t.emit({605, 605});
        }
        t.emit(entry->form == kCpy ? 685 : 859);
        break;
    case kNorm: matrix(t); t.expect_comma(); t.integer_expression(); t.emit(887); break;
    case kDet: determinant(t, 888, 889); break;
    case kQdet: determinant(t, 890, 891); break;
    case kRang: determinant(t, 892, 893); break;
    case kMul: mat_mul(t); break;
    case kSub: add_sub(t, 861, '-'); break;
    case kAdd: add_sub(t, 860, '+'); break;
    case kBase:
        if (t.match_char('0')) t.emit(601);
        else if (t.match_char('1')) t.emit(602);
        else t.syntax_error();
        t.emit(894);
        break;
    case kTrans: {
        NameRef a = expect_whole_array(t, kDoubles);
        t.skip_blanks();
        if (t.peek() == '=' || t.peek() == ':') {
            assignment_sign(t);
            matrix(t);
        } else {
            // Without a source the array is named again, so 846 gets two array operands in either
            // form.
            t.emit({462, a.name});
        }
        t.emit(846);
        break;
    }
    case kInv: matrix(t); assignment_sign(t); matrix(t); t.emit(895); break;
    }
    return true;
}

}  // namespace lyn::tokenizer
