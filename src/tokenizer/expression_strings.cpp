// String expressions: primaries joined by "+", string literals, variables,
// elements and the string functions, which this side recognises itself.
#include <array>
#include <cstring>

#include "tokenizer/expression_tokenizer.h"
#include "tokenizer/record_array_index.h"
#include "tokenizer/function_keywords.h"

namespace lyn::tokenizer::expr {

namespace {

using T = LineTokenizer;

// Bracketed notes give the emitted order: arguments first, then the token that consumes them. The
// form selects the branch of parse_form that reads the arguments.
enum class Form : uint8_t {
    repeat_char,  // n {, n}): [n][t] then [n][t][435] per further n
    one_n,        // n): [n][t]
    one_x,        // x): [x][t]
    one_s,        // s): [s][t]
    string_of,    // n, s) or n, n)
    radix,        // n) or n, n): t, or t + 2 with a width
    str,          // x), x, n), x, n, n)
    left_right,   // s) one character, or s, n)
    mid,          // s, n) or s, n, n)
    ztrim,        // s): [s][4][14][0][700]
    char_at,      // address}: [a][486]
    peek,         // address, n): [a][n][488]
    input,        // n) or n, #n)
    xlate,        // s, a()) with a 32-bit, 16-bit or byte array
    none,         // no arguments: [t]
    name,         // no arguments: [4][15][0][700]
    min_max,      // s {, s}): [s] then [s][t] per further s
};

// One row per keyword. Rows are tried in table order and the first match is final, so a word that
// is a prefix of another must not stand before it.
struct StringFunction {
    std::string_view word;  // with its "(" where one is needed
    Form form;
    // Zero for ZTRIM$ and _Name$, which emit a dispatch sequence instead. The string_of, str and
    // input forms also pick their own tokens and ignore this number while parsing.
    uint16_t token;
};

// clang-format off
//                               keyword      form               token
constexpr StringFunction kStringFunctions[] = {
    {"CHR$(",     Form::repeat_char, 406}, {"MKI$(",    Form::repeat_char, 408},
    {"MKL$(",     Form::repeat_char, 410}, {"ERR$(",    Form::one_n,       979},
    {"MKDMBF$(",  Form::one_x,      1049}, {"MKSMBF$(", Form::one_x,      1048},
    {"MKD$(",     Form::one_x,       440}, {"MKS$(",    Form::one_x,       439},
    {"SPACE$(",   Form::one_n,       472}, {"STRING$(", Form::string_of,   606},
    {"HEX$(",     Form::radix,       412}, {"OCT$(",    Form::radix,       416},
    {"BIN$(",     Form::radix,       420}, {"DEC$(",    Form::radix,       456},
    {"STR$(",     Form::str,         469}, {"LEFT$(",   Form::left_right,  446},
    {"RIGHT$(",   Form::left_right,  448}, {"MID$(",    Form::mid,         485},
    {"TRIM$(",    Form::one_s,      1003}, {"UCASE$(",  Form::one_s,       479},
    {"LCASE$(",   Form::one_s,       480}, {"UPPER$(",  Form::one_s,       481},
    {"LOWER$(",   Form::one_s,       482}, {"MIRROR$(", Form::one_s,       594},
    {"ZTRIM$(",   Form::ztrim,         0}, {"CHAR{",    Form::char_at,     486},
    {"PEEK$(",    Form::peek,        488}, {"INPUT$(",  Form::input,       560},
    {"XLATE$(",   Form::xlate,       595}, {"INKEY$",   Form::none,        608},
    {"DATE$",     Form::none,        808}, {"TIME$",    Form::none,        809},
    {"TRACE$",    Form::none,        991}, {"_Name$",   Form::name,          0},
    {"DIR$(",     Form::one_n,       948}, {"MIN(",     Form::min_max,    1044},
    {"MAX(",      Form::min_max,    1043}};
// clang-format on

void x(T& t) { t.numeric_expression(); }
void n(T& t) { t.integer_expression(); }
void s(T& t) { t.string_expression(); }
// A missing comma is a syntax error at once, whereas close() only reports a missing ")" and leaves
// the decision to the caller.
void comma(T& t) {
    if (!t.match_char(',')) t.syntax_error();
}
bool close(T& t) { return t.match_char(')'); }

// Takes the keyword (blanks allowed before its "("); false, unchanged, when absent.
bool match_keyword(T& t, std::string_view word) {
    // Only "(" is split off. The "{" of CHAR{ stays part of the name, so it must follow directly
    // without blanks.
    bool paren = word.back() == '(';
    std::string_view name = paren ? word.substr(0, word.size() - 1) : word;
    // Compares by peeking ahead with both sides folded, so a mismatch has consumed nothing and
    // needs no restore.
    for (size_t i = 0; i < name.size(); ++i)
        if (T::fold(t.peek(static_cast<int>(i))) != T::fold(static_cast<unsigned char>(name[i]))) return false;
    Cursors start = t.save();
    t.advance(static_cast<int>(name.size()));
    // Puts the table's spelling rather than the typed one, so chr$ comes out as CHR$.
    t.put_text(name);
    if (paren && !t.match_char('(')) {
        t.restore(start);
        return false;
    }
    return true;
}

// The arguments of one string function; false when its ")" is missing or a
// MIN or MAX turns out to be numeric.
bool parse_form(T& t, const StringFunction& f) {
    const uint16_t tk = f.token;
    switch (f.form) {
        // CHR$(65,66) emits 65, 406, 66, 406, 435: each further character is converted, then
        // joined to what came before by 435.
        case Form::repeat_char:
            n(t);
            t.emit(tk);
            while (t.match_char(',')) n(t), t.emit({tk, 435});
            return close(t);
        case Form::one_n:
            n(t);
            t.emit(tk);
            return close(t);
        case Form::one_x:
            x(t);
            t.emit(tk);
            return close(t);
        case Form::one_s:
            s(t);
            t.emit(tk);
            return close(t);
        case Form::string_of:
            n(t), comma(t);
            // The second argument may be text or a character code. Text is tried first; when no
            // string starts here, it is read as an integer.
            if (string_expression_if_any(t))
                t.emit(tok::str_string_str);
            else
                n(t), t.emit(tok::str_string_code);
            return close(t);
        // The width changes the token, not just the argument count: HEX$(n) emits 412 and
        // HEX$(n,4) emits 414.
        case Form::radix:
            n(t);
            if (t.match_char(','))
                n(t), t.emit(static_cast<uint16_t>(tk + 2));
            else
                t.emit(tk);
            return close(t);
        case Form::str:
            x(t);
            if (!t.match_char(','))
                t.emit(tok::str_str);
            else {
                n(t);
                if (t.match_char(','))
                    n(t), t.emit(tok::str_str_format);
                else
                    t.emit(tok::str_str_width);
            }
            return close(t);
        // The count selects the next token up: LEFT$(s) emits 446 and LEFT$(s,3) emits 447. RIGHT$
        // uses 448 and 449 in the same way.
        case Form::left_right:
            s(t);
            if (t.match_char(','))
                n(t), t.emit(static_cast<uint16_t>(tk + 1));
            else
                t.emit(tk);
            return close(t);
        case Form::mid:
            s(t), comma(t), n(t);
            if (t.match_char(','))
                n(t);
            else
                t.emit_int32(-1);  // to the end
            t.emit(tk);
            return close(t);
        case Form::ztrim:
            s(t);
            t.emit_int32(14);
            t.emit(tok::dispatch);
            return close(t);
        // The opening brace was taken with the keyword and the closing one is required here, so
        // close() plays no part.
        case Form::char_at:
            t.address();
            t.expect_char('}');
            t.emit(tk);
            return true;
        case Form::peek:
            t.address(), comma(t), n(t);
            t.emit(tk);
            return close(t);
        case Form::input:
            n(t);
            if (t.match_char(',')) {
                t.optional_char('#');
                n(t);
                t.emit(tok::str_input_channel);
            } else {
                t.emit(tok::str_input_keys);
            }
            return close(t);
        case Form::xlate: {
            s(t), comma(t);
            // Parallel to kRefs: the entry at the same index gives the reference token. Adding 6
            // gives the name kinds 7, 9 and 10 that are tried in turn.
            static constexpr int kKinds[3] = {1, 3, 4};  // 32-bit, 16-bit, byte
            static constexpr uint16_t kRefs[3] = {tok::array_long, tok::array_word, tok::array_byte};
            for (int i = 0; i < 3; ++i) {
                Cursors start = t.save();
                if (uint16_t a = t.recognise_name(6 + kKinds[i])) {
                    // This ")" ends the empty parentheses of the array argument; the one that ends
                    // XLATE$ is taken by close() below.
                    if (t.match_char(')')) {
                        t.emit({kRefs[i], a, tk});
                        return close(t);
                    }
                    // The name matched but was not followed by ")", so the next array kind has to
                    // start again from the same place.
                    t.restore(start);
                }
            }
            t.syntax_error();
        }
        case Form::none: t.emit(tk); return true;
        case Form::name:
            t.emit_int32(15);
            t.emit(tok::dispatch);
            return true;
        case Form::min_max:
            // The first argument decides the type. If it is no string, false makes string_function
            // put everything back, leaving a numeric MIN or MAX unread. After a string first
            // argument, the others must be strings too.
            if (!string_expression_if_any(t)) return false;
            while (t.match_char(',')) s(t), t.emit(tk);
            return close(t);
    }
    return false;
}

// PRED or SUCC of a string: the character before or after its first one.
bool pred_succ(T& t) {
    for (auto [word, token] : {std::pair<const char*, uint16_t>{"PRED(", 79}, {"SUCC(", 80}}) {
        Cursors start = t.save();
        if (!match_keyword(t, word)) continue;
        if (string_expression_if_any(t) && close(t)) {
            // Works on the character code: take the code of the first character, step it by 79 or
            // 80, then turn it back into a string with 406, the CHR$ token.
            t.emit({tok::str_asc, token, 406});
            return true;
        }
        t.restore(start);
    }
    return false;
}

// "text" with "" for one quote; a quote missing at the end of the line is added.
void string_literal(T& t) {
    // Each pass stores at most one character and consumes at least one, so count cannot exceed the
    // length of the input that is left. The capacity must cover a full input line.
    std::array<char, kInputCapacity> chars;
    size_t count = 0;
    t.advance();
    t.put_text('"');
    const uint16_t from = t.input_pos();
    for (;;) {
        if (t.at_input_end()) {
            // The put text is copied raw from the input, keeping doubled quotes, while chars holds
            // the collapsed value. For "a""b" the text keeps both inner quotes and the value is
            // the three characters a"b.
            t.put_text(std::string_view(t.input_at(from), t.input_pos() - from));
            t.put_text('"');
            break;
        }
        char c = static_cast<char>(t.peek());
        t.advance();
        if (c == '"') {
            // The quote is already consumed. A second one right behind it means a literal quote;
            // anything else ends the string, and the copied span then includes the closing quote.
            if (t.peek() != '"') {
                t.put_text(std::string_view(t.input_at(from), t.input_pos() - from));
                break;
            }
            t.advance();
        }
        chars[count++] = c;
    }
    t.emit(tok::push_string);
    t.emit_counted(std::string_view(chars.data(), count));
}

// Tries a plain variable, an array element, a record's element and an element of a record array,
// in that order. Returns false when none of them is a string.
bool string_variable(T& t) {
    if (uint16_t v = t.recognise_name(5)) {
        t.emit({tok::push_string_var, v, 0});
        return true;
    }
    if (uint16_t a = t.recognise_name(11)) {
        int count = t.index_list();
        // A single index has a shorter form without the count; otherwise the count follows the
        // array so that the indices can be matched to it.
        if (count == 1)
            t.emit({tok::string_elem, a});
        else
            t.emit({tok::string_elem_n, a, static_cast<uint16_t>(count)});
        return true;
    }
    Cursors start = t.save();
    if (uint16_t rec = t.recognise_name(17)) {
        if (uint16_t e = t.recognise_name(16)) {
            t.emit({tok::push_rec_string, rec, e});
            return true;
        }
        // The record exists but what follows is not a string element, so the record name is given
        // back before the next alternative.
        t.restore(start);
    }
    if (RecordArrayIndex array = record_array_index(t)) {
        if (t.match_char('.')) {
            if (uint16_t e = t.recognise_name(16)) {
                t.emit({array.token(1097), array.array, e});
                return true;
            }
        }
        // Still the position saved before the record attempt, so the array, its indices and the
        // dot are all undone.
        t.restore(start);
    }
    return false;
}

// {address}.elem$: the string element at an address.
bool string_at_address(T& t) {
    Cursors start = t.save();
    if (!t.match_char('{')) return false;
    t.address();
    t.expect_char('}');
    if (t.match_char('.')) {
        if (uint16_t e = t.recognise_name(16)) {
            t.emit({tok::peek_elem_string, e});
            return true;
        }
    }
    // No dot or no string element follows, so the address already parsed is dropped as well.
    t.restore(start);
    return false;
}

}  // namespace

bool string_function(LineTokenizer& t) {
    t.skip_blanks();
    for (const StringFunction& f : kStringFunctions) {
        Cursors start = t.save();
        if (!match_keyword(t, f.word)) continue;
        if (parse_form(t, f)) return true;
        t.restore(start);
        // The keyword matched but its arguments did not fit, so no later row is tried. This covers
        // a missing ")" and a numeric MIN or MAX.
        return false;
    }
    return false;
}

// Functions come before variables, so a keyword from the table wins over a name. Alternatives that
// fail partway restore the cursors, which lets the next one start from the same text.
bool string_primary(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() == '"') {
        string_literal(t);
        return true;
    }
    if (string_function(t)) return true;
    {
        Cursors start = t.save();
        if (t.match_char('@') || t.match_word("FN")) {
            // The token or word alone does not settle it: when the call is not accepted, the
            // prefix is given back and the variable forms are tried.
            if (function_call(t, true)) return true;
            t.restore(start);
        }
    }
    if (string_variable(t)) return true;
    if (string_at_address(t)) return true;
    return pred_succ(t);
}

// Returns false only if the first primary fails. Joins group from the left: a$+b$+c$ emits a$, b$,
// concat, c$, concat.
bool string_expression_if_any(LineTokenizer& t) {
    if (!string_primary(t)) return false;
    for (;;) {
        t.skip_blanks();
        // "+=" and "++" are not joins and are left unread for the caller.
        if (t.peek() != '+' || t.peek(1) == '=' || t.peek(1) == '+') return true;
        t.match_char('+');
        // Once a "+" has been taken, there is no way back: a string must follow.
        if (!string_primary(t)) t.syntax_error();
        t.emit(tok::str_concat);
    }
}

}  // namespace lyn::tokenizer::expr

namespace lyn::tokenizer {

void LineTokenizer::string_expression() {
    if (!expr::string_expression_if_any(*this)) syntax_error();
}

// Accepts a string expression only when it is not the left side of a comparison. With a$ = b$ it
// returns false and restores the cursors, even though a$ parsed.
bool LineTokenizer::try_string_expression() {
    Cursors start = save();
    if (!expr::string_expression_if_any(*this)) {
        restore(start);
        return false;
    }
    Cursors after = save();
    skip_blanks();
    unsigned char c = peek();
    bool dotted = false;
    // Only the input is folded here, so these words must be written in the case that fold()
    // produces.
    for (const char* w : {".EQ.", ".NE.", ".LT.", ".LE.", ".GT.", ".GE."})
        dotted = dotted || (c == '.' && fold(peek(1)) == w[1] && fold(peek(2)) == w[2] && peek(3) == '.');
    if (c == '=' || c == '!' || c == '<' || c == '>' || dotted) {
        restore(start);
        return false;
    }
    // Drops the blanks skipped while looking ahead for a comparison.
    restore(after);
    return true;
}

}  // namespace lyn::tokenizer

namespace lyn::tokenizer {

// Visits the rows in table order, with each word including its "(" or "{". PRED and SUCC are not
// in the table and so are not visited, and ZTRIM$ and _Name$ arrive with token 0.
void for_each_string_function(const std::function<void(std::string_view word, uint16_t token)>& visit) {
    for (const expr::StringFunction& f : expr::kStringFunctions) visit(f.word, f.token);
}

}  // namespace lyn::tokenizer
