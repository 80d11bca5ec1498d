// Lines that are mostly text: comments (REM, "$", "."), DATA, the RESUME rewrite, record
// type declarations, DEFINT and its relatives, VOID and "~".
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Copies the rest of the input to the text as it is.
void copy_rest(LineTokenizer& t) {
    std::string_view rest(t.input_at(t.input_pos()));
    t.put_text(rest);
    t.advance(static_cast<int>(rest.size()));
}

// Undoes the blank that keyword lookup added after the keyword.
void join_to_keyword(LineTokenizer& t) {
    if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.unput_blank();
}

}  // namespace

bool parse_rem(LineTokenizer& t, uint16_t) {
    copy_rest(t);
    return true;
}

bool parse_dollar_comment(LineTokenizer& t, uint16_t) {
    join_to_keyword(t);
    copy_rest(t);
    return true;
}

bool parse_dot_line(LineTokenizer& t, uint16_t) {
    join_to_keyword(t);
    copy_rest(t);
    return true;
}

// DATA: [666][0][0][the rest of the line after one blank, as a counted string].
bool parse_data(LineTokenizer& t, uint16_t) {
    if (LineTokenizer::is_blank(t.peek())) {
        t.advance();
        t.put_text(' ');
    }
    std::string_view rest(t.input_at(t.input_pos()));
    t.emit({tok::data, 0, 0});
    t.emit_counted(rest);
    copy_rest(t);
    return true;
}

// RESUME belongs to the former error handling: the line becomes a comment.
bool parse_resume(LineTokenizer& t, uint16_t) {
    if (t.single_line()) return false;
    t.rewrite_input(0, 0, "// OLD: USE TRY/CATCH ");
    t.restore({0, 0, 0});
    copy_rest(t);
    return true;
}

bool parse_type(LineTokenizer& t, uint16_t) {
    uint16_t name = t.recognise_name(13);
    if (!name) name = t.recognise_name(14);
    if (!name) return false;
    t.emit({tok::type_decl, name});
    return true;
}

// "-" type word, then element names: one record member declaration line.
bool parse_member(LineTokenizer& t, uint16_t) {
    struct MemberType {
        std::string_view word;
        uint16_t token;  // 0: a string member
        int element_class;
    };
    static constexpr MemberType kTypes[] = {
        {"INT", 626, 14},    {"LONG", 626, 14},   {"SHORT", 627, 14}, {"WORD", 627, 14},
        {"USHORT", 628, 14}, {"CARD", 628, 14},   {"BYTE", 629, 14},  {"UBYTE", 630, 14},
        {"DOUBLE", 631, 15}, {"SINGLE", 632, 15}, {"STRING", 0, 16},  {"CHAR", 0, 16},
    };
    const MemberType* type = nullptr;
    for (const MemberType& m : kTypes)
        if (t.match_word(m.word)) {
            type = &m;
            break;
        }
    if (!type) return false;
    do {
        if (!type->token) {
            bool parenthesis = t.match_char('(');
            if (!parenthesis) t.expect_char('*');
            t.skip_blanks();
            int from = t.input_pos();
            int size = 0;
            while (LineTokenizer::is_digit(t.peek()) && size <= 999) size = size * 10 + (t.peek() - '0'), t.advance();
            if (size < 1 || size > 999) t.syntax_error();
            t.put_text(std::string_view(t.input_at(from), static_cast<size_t>(t.input_pos() - from)));
            if (parenthesis) t.expect_char(')');
            t.emit({tok::push_word, static_cast<uint16_t>(size), tok::member_string});
        } else {
            t.emit(type->token);
        }
        uint16_t element = t.recognise_name(type->element_class);
        if (!element) t.syntax_error();
        t.emit(element);
    } while (t.comma());
    return true;
}

// DEFINT "a-z" and relatives: the letter list sets the default kinds; no tokens.
bool parse_deftype(LineTokenizer& t, uint16_t kind) {
    bool quoted = t.match_char('"');
    if (!quoted) {
        t.skip_blanks();
        t.put_text('"');
    }
    bool set[26] = {};
    for (;;) {
        unsigned char c = t.peek();
        if (c == 0 || c == '"') break;
        t.put_text(static_cast<char>(c));
        t.advance();
        if (!LineTokenizer::is_letter(c)) continue;
        int from = LineTokenizer::fold(c) - 'A';
        int to = from;
        if (t.peek() == '-') {
            t.put_text('-');
            t.advance();
            to = 25;
            if (LineTokenizer::is_letter(t.peek())) {
                to = LineTokenizer::fold(t.peek()) - 'A';
                t.put_text(static_cast<char>(t.peek()));
                t.advance();
            }
        }
        for (int i = from; i <= to; ++i) set[i] = true;
    }
    if (t.peek() == '"') t.advance();
    t.put_text('"');
    if (!t.at_end()) return false;
    for (int i = 0; i < 26; ++i)
        if (set[i]) t.set_default_type(i, static_cast<uint8_t>(kind));
    return true;
}

// VOID x: [x][656]; "~" x: [x][1][656].
bool parse_void(LineTokenizer& t, uint16_t token) {
    t.numeric_expression();
    if (token != 1) t.emit(tok::real_to_int);
    t.emit(tok::drop);
    return true;
}

}  // namespace lyn::tokenizer
