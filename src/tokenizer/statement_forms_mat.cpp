// MAT: the matrix statements on double arrays, chosen by the word after MAT.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// One value per syntax form, not per word: RANG and RANK share kRang, while CPY and XCPY differ
// only in the final token.
enum MatWord {
    kPrint,
    kClr,
    kSet,
    kOne,
    kNeg,
    kRead,
    kInput,
    kAbs,
    kTri,
    kCpy,
    kXcpy,
    kNorm,
    kDet,
    kQdet,
    kRang,
    kMul,
    kSub,
    kAdd,
    kBase,
    kTrans,
    kInv
};

// The word is also the spelling written to the text, so an abbreviation is always listed in full.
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
    // array_name consumes the opening parenthesis as well, so a ")" right after it means the whole
    // array, taken from position 0, 0. Unlike in determinant, the indices are emitted before the
    // array.
    NameRef a = array_name(t, kDoubles);
    if (a.kind < 0) t.syntax_error();
    if (t.match_char(')')) {
        t.emit({tok::push_0, tok::push_0});
    } else {
        t.integer_expression();
        t.expect_comma();
        t.integer_expression();
        t.expect_char(')');
    }
    t.emit({tok::array_real, a.name});
}

// Accepts "=" or ":=" and keeps whichever was typed in the text. The two characters of ":=" must
// be adjacent.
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
    // The target is read first but stored last, so its name is held until the result token is out.
    // MAT DET x = a(1, 2), 3 gives [462][a][1][2][3][889], then the store into x.
    uint16_t x = t.recognise_name(kDouble);
    if (!x) t.syntax_error();
    assignment_sign(t);
    NameRef a = array_name(t, kDoubles);
    if (a.kind < 0) t.syntax_error();
    t.emit({tok::array_real, a.name});
    if (t.match_char(')')) {
        t.emit(whole);
    } else {
        t.integer_expression();
        t.expect_comma();
        t.integer_expression();
        t.expect_char(')');
        t.expect_comma();
        t.integer_expression();
        t.emit(part);
    }
    t.emit({tok::store_real, x, 0});
}

// ADD and SUB: a(), b() / a(), x / a() = b() op c().
void add_sub(LineTokenizer& t, uint16_t token, char op) {
    NameRef a = expect_whole_array(t, kDoubles);
    if (t.comma()) {
        NameRef b;
        // Marks where the tokens of b will begin, since a second copy of a has to be placed in
        // front of them.
        int b_at = t.token_pos();
        if (whole_array(t, b, kDoubles)) {
            // a is given twice: [462][a][462][a][462][b].
            t.emit({tok::array_real, a.name});
            // whole_array has emitted two tokens for b, hence b_at + 2 as the split point. The
            // rotation turns b, a into a, b, so a serves as both the destination and the left
            // operand.
            t.rotate_tokens(b_at, b_at + 2, t.token_pos());
            t.emit(token);
            return;
        }
        t.numeric_expression();
        // Subtracting a number is done as adding its negative, so one scalar token serves both
        // words: MAT SUB a(), 3 gives [462][a][3][real_neg][mat_add_scalar].
        if (op == '-') t.emit(tok::real_neg);
        t.emit(tok::mat_add_scalar);
        return;
    }
    assignment_sign(t);
    matrix(t);
    t.optional_char(op);
    matrix(t);
    t.emit(token);
}

void mat_mul(LineTokenizer& t) {
    // A plain double name in first place means the product goes to a scalar. Two factors use token
    // 870, three use 871, and here the "*" between the first two is required.
    if (uint16_t x = t.recognise_name(kDouble)) {
        assignment_sign(t);
        matrix(t);
        t.expect_char('*');
        matrix(t);
        uint16_t token = 870;
        if (t.match_char('*')) {
            matrix(t);
            token = 871;
        }
        t.emit({token, 159, x, 0});
        return;
    }
    matrix(t);
    // MAT MUL a(), x has one matrix and a number, and no separate destination. Without the comma
    // an assignment with two matrix operands is expected.
    if (t.comma()) {
        t.numeric_expression();
        t.emit(tok::mat_mul_by);
        return;
    }
    assignment_sign(t);
    matrix(t);
    t.optional_char('*');
    matrix(t);
    t.emit(tok::mat_mul);
}

}  // namespace

bool parse_mat(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    const MatEntry* entry = nullptr;
    int typed = 0;
    if (t.peek() == '?') {
        // "?" stands for PRINT and relies on PRINT being entry 0 of the table. One character was
        // typed, so one is skipped below.
        entry = &kMatWords[0];
        typed = 1;
    } else {
        while (LineTokenizer::is_letter(t.peek(typed))) ++typed;
        for (const MatEntry& m : kMatWords) {
            // The length test keeps the comparison inside the table word, and a count of zero
            // matches nothing, so MAT without a word returns false.
            if (typed == 0 || static_cast<size_t>(typed) > m.word.size()) continue;
            // Words marked false need their full length. Thus "IN" passes over INPUT and reaches
            // INV, "A" passes over ABS and reaches ADD, and "N" finds no entry.
            if (!m.abbreviation && static_cast<size_t>(typed) != m.word.size()) continue;
            bool same = true;
            for (int i = 0; i < typed && same; ++i)
                same = LineTokenizer::fold(t.peek(i)) == static_cast<unsigned char>(m.word[static_cast<size_t>(i)]);
            if (same) {
                entry = &m;
                break;
            }
        }
    }
    if (!entry) return false;
    t.advance(typed);
    // Only the typed letters are skipped, but the whole word goes into the text: MAT cl a() is
    // listed with CLR.
    t.put_text(entry->word);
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
                // mat_print takes two numbers in either case, so zeros are supplied when none are
                // typed.
                t.emit({tok::push_0, tok::push_0});
            }
            t.emit(tok::mat_print);
            break;
        case kClr:
            matrix(t);
            // The four zero words after push_real are the 64 bits of the double 0.0. CLR is thus
            // SET with a fixed value and uses the same arrayfill token.
            t.emit({tok::push_real, 0, 0, 0, 0, tok::arrayfill});
            break;
        case kSet:
            matrix(t);
            assignment_sign(t);
            t.numeric_expression();
            t.emit(tok::arrayfill);
            break;
        case kOne:
            matrix(t);
            t.emit(tok::mat_one);
            break;
        case kNeg:
            matrix(t);
            t.emit(tok::mat_neg);
            break;
        case kRead:
            matrix(t);
            t.emit(tok::mat_read);
            break;
        case kInput:
            // The channel is mandatory for INPUT, whereas PRINT may go without one.
            channel_number(t);
            t.emit(tok::select_channel);
            t.expect_comma();
            matrix(t);
            t.emit(tok::mat_input);
            break;
        case kAbs:
            matrix(t);
            t.emit(tok::mat_abs);
            break;
        case kTri:
            matrix(t);
            t.expect_comma();
            t.integer_expression();
            t.emit(tok::mat_tri);
            break;
        case kCpy:
        case kXcpy:
            // The destination is emitted before the source, each with its position. MAT CPY a() =
            // b() gives [0][0][462][a][0][0][462][b], then -1, -1 for the size that was not given,
            // then the copy token.
            matrix_at(t);
            assignment_sign(t);
            matrix_at(t);
            if (t.comma()) {
                t.integer_expression();
                t.expect_comma();
                t.integer_expression();
            } else {
                t.emit({tok::push_minus_1, tok::push_minus_1});
            }
            t.emit(entry->form == kCpy ? tok::mat_cpy : tok::mat_xcpy);
            break;
        case kNorm:
            matrix(t);
            t.expect_comma();
            t.integer_expression();
            t.emit(tok::mat_norm);
            break;
        // The three words share one syntax. The first number is the token for a whole array, the
        // second the one for a part given by position and size.
        case kDet: determinant(t, 888, 889); break;
        case kQdet: determinant(t, 890, 891); break;
        case kRang: determinant(t, 892, 893); break;
        case kMul: mat_mul(t); break;
        case kSub: add_sub(t, 861, '-'); break;
        case kAdd: add_sub(t, 860, '+'); break;
        case kBase:
            // The base has to be the literal digit 0 or 1; an expression is a syntax error.
            if (t.match_char('0'))
                t.emit(tok::push_0);
            else if (t.match_char('1'))
                t.emit(tok::push_1);
            else
                t.syntax_error();
            t.emit(tok::mat_base);
            break;
        case kTrans: {
            NameRef a = expect_whole_array(t, kDoubles);
            t.skip_blanks();
            // With a sign, a second array is read as the source. Without one, a itself is emitted
            // again, so the final token finds two arrays in both cases.
            if (t.peek() == '=' || t.peek() == ':') {
                assignment_sign(t);
                matrix(t);
            } else {
                t.emit({tok::array_real, a.name});
            }
            t.emit(tok::mat_trans);
            break;
        }
        case kInv:
            matrix(t);
            assignment_sign(t);
            matrix(t);
            t.emit(tok::mat_inv);
            break;
    }
    return true;
}

}  // namespace lyn::tokenizer
