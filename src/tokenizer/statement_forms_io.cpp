// Input and output statements: PRINT, LPRINT, "?", WRITE, INPUT, LINE INPUT, READ, OPEN in
// both forms, OPENW, CLOSE, CLEAR, FIELD, GET, PUT, RECORD, SEEK-like channels, OUT.
#include <cstring>

#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// A word followed by "(" (blanks allowed), taken together; false leaves the input.
bool word_with_parenthesis(LineTokenizer& t, std::string_view w) {
    // The cursors are saved first because match_word may succeed before the "(" turns out to be
    // absent. Restoring them gives the word back, so TAB without a parenthesis can still be read
    // as the start of a value.
    Cursors start = t.save();
    if (t.match_word(w) && t.match_char('(')) return true;
    t.restore(start);
    return false;
}

// AT(n, n), ATXY(n, n), ATYX(n, n): the print position.
void print_position(LineTokenizer& t) {
    // With ATYX the row comes first, so the two position tokens swap places: ATXY(5, 10) gives
    // [5][htab][10][vtab], ATYX(5, 10) gives [5][vtab][10][htab]. When none of the three words is
    // present, nothing is emitted.
    bool yx = false;
    if (word_with_parenthesis(t, "ATYX"))
        yx = true;
    else if (!word_with_parenthesis(t, "ATXY") && !word_with_parenthesis(t, "AT"))
        return;
    t.integer_expression();
    t.emit(yx ? tok::vtab : tok::htab);
    t.expect_comma();
    t.integer_expression();
    t.emit(yx ? tok::htab : tok::vtab);
    t.expect_char(')');
}

// The string reading is tried first, and its failure is what makes the value numeric. Each kind
// needs its own print token after the value.
void print_value(LineTokenizer& t) {
    if (t.try_string_expression()) {
        t.emit(tok::print_string_value);
    } else {
        t.numeric_expression();
        t.emit(tok::print_real);
    }
}

// USING s, values: [s][956], each value [x][958] or [s][959], then [957].
// Returns true when a ";" ends the line: the print then stays on it.
bool print_using(LineTokenizer& t) {
    t.string_expression();
    t.emit(tok::print_using);
    for (;;) {
        // A ";" is taken here only when nothing but blanks follows it. Otherwise it is put back,
        // and either the comma test below or the loop in parse_print deals with it.
        Cursors before = t.save();
        if (t.match_char(';')) {
            t.skip_blanks();
            if (t.at_input_end()) {
                t.emit(tok::print_using_end);
                return true;
            }
            t.restore(before);
        }
        if (!t.comma()) break;
        if (t.try_string_expression()) {
            t.emit(tok::print_using_string);
        } else {
            t.numeric_expression();
            t.emit(tok::print_using_real);
        }
    }
    t.emit(tok::print_using_end);
    return false;
}

// A numeric input target: [read token by kind], then the store.
void numeric_input_target(LineTokenizer& t, uint16_t double_token, uint16_t integer_token) {
    // The mask holds one bit per kind, so 0x1F admits kinds 0 to 4. A negative kind means no
    // scalar name was found, and an array element is tried next.
    NameRef v = scalar_name(t, 0x1F);
    if (v.kind >= 0) {
        // A kBool target is read as a real and then passed through real_truth, so it shares the
        // double token. The remaining kinds use the integer token.
        bool real = v.kind == kDouble || v.kind == kBool;
        t.emit(real ? double_token : integer_token);
        if (v.kind == kBool) t.emit(tok::real_truth);
        t.emit({kScalarAssign[v.kind], v.name, 0});
        return;
    }
    NameRef a = array_name(t, 0x1F);
    if (a.kind < 0) t.syntax_error();
    bool real = a.kind == kDouble || a.kind == kBool;
    // The element store takes the value on top of the indices, as an assignment leaves them.
    int count = t.index_list();
    // The read token must come after the index list, since the store expects the indices below the
    // value. For two indices the order is [i][j][read][store][name][2].
    t.emit(real ? double_token : integer_token);
    if (a.kind == kBool) t.emit(tok::real_truth);
    t.emit({kElementStoreN[a.kind], a.name, static_cast<uint16_t>(count)});
}

// Looks ahead without consuming: both the scalar form and the array form (6 + kind) are tried,
// then the cursors go back so that string_target can read the name again.
bool starts_string_target(LineTokenizer& t) {
    Cursors start = t.save();
    bool is_string = t.recognise_name(kString) || t.recognise_name(6 + kString);
    t.restore(start);
    return is_string;
}

// The prompt or channel of INPUT and LINE INPUT.
void input_source(LineTokenizer& t) {
    t.skip_blanks();
    // Only an opening double quote marks a prompt, but a whole string expression is then read, so
    // "A"+b$ works as well. A string variable in first place is taken as a target, not as a
    // prompt.
    if (t.peek() == '"') {
        t.emit(tok::select_screen);
        t.string_expression();
        t.emit(tok::print_string_value);
        t.skip_blanks();
        // After a prompt, ";" adds the input_prompt token while "," leaves it out. Any other
        // character is an error through expect_char.
        if (t.peek() == ';') {
            t.match_char(';');
            t.emit(tok::input_prompt);
        } else {
            t.expect_char(',');
        }
        return;
    }
    // With neither a prompt text nor a channel, the input_prompt token is still emitted.
    if (!optional_channel(t)) t.emit(tok::input_prompt);
}

// Is " AS " (any case) somewhere in the rest of the line?
bool has_blank_as_blank(const char* s) {
    // The tests run left to right and stop at the first mismatch, so the terminating zero fails
    // the 'A' or 'S' test before anything behind it is read.
    for (; *s; ++s)
        if (LineTokenizer::is_blank(static_cast<unsigned char>(s[0])) &&
            LineTokenizer::fold(static_cast<unsigned char>(s[1])) == 'A' &&
            LineTokenizer::fold(static_cast<unsigned char>(s[2])) == 'S' &&
            LineTokenizer::is_blank(static_cast<unsigned char>(s[3])))
            return true;
    return false;
}

// OPEN name FOR mode ACCESS ... SHARED/LOCK ... AS #n LEN = n.
bool open_modern(LineTokenizer& t) {
    // The mode code has to stand before the name but is known only after FOR, ACCESS and the
    // sharing words. A zero constant is emitted as a placeholder, and code_at points at its low
    // word, one past the constant's own token.
    int code_at = t.token_pos() + 1;
    t.emit_int32(0);
    int name_at = t.token_pos();
    t.string_expression();
    int mode = 2;  // BINARY
    if (t.match_word("FOR")) {
        struct Mode {
            std::string_view word;
            int code;
        };
        // The six words differ in their first letter, so that letter alone picks the entry and
        // abbreviated_keyword handles the rest. A new mode must keep the first letters distinct,
        // or the later entry would win.
        static constexpr Mode kModes[] = {{"RANDOM", 1}, {"BINARY", 2}, {"UPDATE", 6},
                                          {"INPUT", 3},  {"OUTPUT", 4}, {"APPEND", 5}};
        t.skip_blanks();
        unsigned char c = LineTokenizer::fold(t.peek());
        const Mode* found = nullptr;
        for (const Mode& m : kModes)
            if (m.word[0] == c) found = &m;
        if (!found) return false;
        t.abbreviated_keyword(found->word);
        mode = found->code;
    }
    // The code is a sum of the mode and flags. RANDOM ACCESS READ WRITE SHARED gives 1 + 8 + 16 +
    // 32 = 57, stored as 57 << 8 = 14592.
    int code = mode;
    t.skip_blanks();
    // ACCESS and AS both start with "A", so an AS is detected beforehand and left for the channel
    // part. INPUT, OUTPUT and UPDATE take no ACCESS clause at all.
    bool as_next = LineTokenizer::fold(t.peek()) == 'A' && LineTokenizer::fold(t.peek(1)) == 'S';
    if (mode != 3 && mode != 4 && mode != 6 && !as_next && t.match_word("ACCESS")) {
        if (t.match_word("READ")) {
            code += 8;
            // READ may be followed by WRITE, which sets both flags (24). The order WRITE READ is
            // not accepted as a pair.
            if (t.match_word("WRITE")) code += 16;
        } else if (t.match_word("WRITE")) {
            code += 16;
        } else {
            t.syntax_error();
        }
    }
    if (t.match_word("SHARED")) {
        code += 32;
    } else if (t.match_word("LOCK")) {
        // LOCK READ adds 64 and LOCK WRITE adds 96. LOCK READ WRITE and a bare LOCK leave the code
        // unchanged.
        if (t.match_word("READ")) {
            if (!t.match_word("WRITE")) code += 64;
        } else if (t.match_word("WRITE")) {
            code += 96;
        }
    }
    // Fills in the placeholder. The shift puts the code in the high byte, whereas a mode letter in
    // the classic form occupies the low byte. The largest sum, 5 + 24 + 96 = 125, becomes 32000
    // and fits the word.
    t.token_at(code_at) = static_cast<uint16_t>(code << 8);
    t.keyword_or_insert("AS");
    int channel_at = t.token_pos();
    channel_number(t);
    // The channel is typed after the name but must come before it in the tokens. The rotation
    // moves it in front, giving the same order as open_classic: mode, channel, name, length.
    t.rotate_tokens(name_at, channel_at, t.token_pos());
    t.skip_blanks();
    if (LineTokenizer::fold(t.peek()) == 'L') {
        t.abbreviated_keyword("LEN");
        t.match_char('=');
        t.integer_expression();
    } else {
        // Without LEN a length is still emitted, because the open token takes one in every form:
        // 128 for RANDOM, 1024 for the other modes.
        t.emit_int32(mode == 1 ? 128 : 1024);
    }
    t.emit(tok::open);
    return true;
}

// OPEN mode, #n, file [, length].
bool open_classic(LineTokenizer& t) {
    t.skip_blanks();
    unsigned char c = t.peek();
    // A bare letter followed by a blank or a comma is a mode typed without quotes. OPEN o,#1 gets
    // "o" in the text, and the letter's code is pushed directly. A name such as o$ fails this test
    // and goes through the string branch, where str_asc derives the code.
    if (LineTokenizer::is_letter(c) && (LineTokenizer::is_blank(t.peek(1)) || t.peek(1) == ',')) {
        t.advance();
        t.put_text('"');
        t.put_text(static_cast<char>(c));
        t.put_text('"');
        t.emit({tok::push_word, c});
    } else {
        t.string_expression();
        t.emit(tok::str_asc);
    }
    t.expect_comma();
    channel_number(t);
    t.expect_comma();
    file_name(t, false);
    if (t.comma())
        t.integer_expression();
    else
        t.emit_int32(128);
    t.emit(tok::open);
    return true;
}

// Joins a "W" typed after the keyword (with or without a blank) to it in the text.
bool take_w(LineTokenizer& t) {
    // Blanks are only counted here, so nothing has been consumed when the letter is not W. On
    // success OPEN w 1 becomes OPENW 1 in the text, with a blank added if the number followed the
    // W directly.
    int i = 0;
    while (LineTokenizer::is_blank(t.peek(i))) ++i;
    if (LineTokenizer::fold(t.peek(i)) != 'W') return false;
    t.advance(i + 1);
    t.unput_blank();
    t.put_text("W");
    if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');
    return true;
}

}  // namespace

bool parse_print(LineTokenizer& t, uint16_t token) {
    // Must be set before the first item is parsed, because the loop below treats the apostrophe as
    // a separator with its own token.
    t.set_apostrophe_separator(true);
    bool screen = false;
    if (token == 1)
        t.emit(tok::select_printer);  // LPRINT
    else
        screen = !optional_channel(t);
    if (screen) print_position(t);
    // The first item needs no separator, so separated starts true. With trailing false, an empty
    // PRINT still emits its newline, while PRINT a; ends with trailing true and emits none.
    bool separated = true, trailing = false;
    while (!t.at_end()) {
        unsigned char c = t.peek();
        if (c == ',') {
            t.match_char(',');
            t.emit(tok::print_comma);
            separated = trailing = true;
            continue;
        }
        if (c == ';') {
            t.match_char(';');
            separated = trailing = true;
            continue;
        }
        if (c == '\'') {
            t.match_char('\'');
            t.emit(tok::print_apostrophe);
            separated = trailing = true;
            continue;
        }
        // Two values with nothing between them get a "; " in the text: PRINT a b is listed as
        // PRINT a; b. No token is needed, as a typed ";" emits none either.
        if (!separated) {
            t.unput_blank();
            t.put_text("; ");
        }
        if (word_with_parenthesis(t, "TAB")) {
            t.integer_expression();
            t.expect_char(')');
            t.emit({tok::print_tab, tok::int_to_real});
        } else if (word_with_parenthesis(t, "SPC")) {
            t.integer_expression();
            t.expect_char(')');
            t.emit({tok::print_spc, tok::int_to_real});
        } else if (t.match_word("USING")) {
            // True means the ";" that ends the line was already consumed inside print_using, so
            // trailing has to be set here to suppress the newline.
            if (print_using(t)) {
                trailing = true;
                break;
            }
        } else {
            print_value(t);
        }
        separated = trailing = false;
    }
    if (!trailing) t.emit(tok::print_newline);
    // The closing token belongs to screen output alone; a channel or LPRINT goes without it.
    if (screen) t.emit(tok::print_end);
    return true;
}

// Values are written so that they can be told apart again: character 44 (a comma) goes between
// them and character 34 (a double quote) around strings. WRITE 1;"A" outputs 1,"A" and a newline.
bool parse_write(LineTokenizer& t, uint16_t) {
    t.set_apostrophe_separator(true);
    optional_channel(t);
    bool first = true, trailing_semicolon = false;
    while (!t.at_end()) {
        if (!first) {
            t.skip_blanks();
            // Remembers whether the last separator was ";". If the statement ends right after it,
            // the newline is dropped; after a final "," the newline stays. In both cases no comma
            // is output, because the loop breaks first.
            trailing_semicolon = t.peek() == ';';
            if (!t.match_char(';') && !t.match_char(',')) t.syntax_error();
            if (t.at_end()) break;
            t.emit({tok::push_word, 44, tok::print_chr});
        }
        first = false;
        trailing_semicolon = false;
        // Whether an opening quote is needed is known only after the value has been parsed, so its
        // start is kept as the place to move the quote to.
        int value_at = t.token_pos();
        if (t.try_string_expression()) {
            // The string between double quotes: [16][34][407] goes in front of it.
            int end = t.token_pos();
            t.emit({tok::push_word, 34, tok::print_chr});
            t.rotate_tokens(value_at, end, t.token_pos());
            t.emit({tok::print_string_value, tok::push_word, 34, tok::print_chr});
        } else {
            t.numeric_expression();
            t.emit(tok::print_real);
        }
    }
    if (!trailing_semicolon) t.emit(tok::print_newline);
    return true;
}

bool parse_input(LineTokenizer& t, uint16_t) {
    input_source(t);
    do {
        // The kind of target is settled before anything is emitted, as numeric_input_target raises
        // a syntax error on a string name. A comma always demands another target.
        if (starts_string_target(t)) {
            string_target(t);
            t.emit(tok::input_string);
        } else {
            numeric_input_target(t, 551, 552);
        }
    } while (t.comma());
    return true;
}

bool parse_line(LineTokenizer& t, uint16_t) {
    if (!t.match_word("INPUT")) {
        // LINE with four integer expressions up to the end of the statement is the drawing form.
        // Anything else is taken as LINE INPUT with the second word left out, so LINE a$ is
        // completed to LINE INPUT a$.
        if (t.attempt([&] {
                for (int i = 0; i < 4; ++i) {
                    if (i) t.expect_comma();
                    t.integer_expression();
                }
                return t.at_end();
            })) {
            t.emit(tok::draw_line);
            return true;
        }
        t.keyword_or_insert("INPUT");
    }
    input_source(t);
    do {
        string_target(t);
        t.emit(tok::line_input);
    } while (t.comma());
    return true;
}

bool parse_read(LineTokenizer& t, uint16_t) {
    do {
        if (starts_string_target(t)) {
            string_target(t);
            t.emit(tok::read_string);
        } else {
            // The double token comes first in the argument list, so the numbers run downwards
            // here, unlike the 551, 552 of INPUT.
            numeric_input_target(t, 669, 668);
        }
    } while (t.comma());
    return true;
}

bool parse_open(LineTokenizer& t, uint16_t) {
    // The window form is tested first, before the rest of the line is searched for AS. A channel
    // alone gives openw; a comma after it requires five more values and gives openw_rect.
    if (take_w(t)) {  // OPENW
        channel_number(t);
        if (!t.comma()) {
            t.emit(tok::openw);
            return true;
        }
        for (int i = 0; i < 5; ++i) {
            if (i) t.expect_comma();
            t.integer_expression();
        }
        t.emit(tok::openw_rect);
        return true;
    }
    // The two file forms are told apart by the text ahead: an AS with a blank on each side selects
    // the modern syntax.
    if (has_blank_as_blank(t.input_at(t.input_pos()))) return open_modern(t);
    return open_classic(t);
}

bool parse_close(LineTokenizer& t, uint16_t) {
    if (take_w(t)) {  // CLOSEW
        channel_number(t);
        t.emit(tok::closew);
        return true;
    }
    if (t.at_end()) {
        t.emit(tok::close_all);
        return true;
    }
    channel_number(t);
    t.emit(tok::close_channel);
    return true;
}

bool parse_clear(LineTokenizer& t, uint16_t) {
    // CLEAR on its own is one statement; with an operand it can only be CLEARW, so a missing W is
    // added to the text.
    if (t.at_end()) {
        t.emit(tok::clear);
        return true;
    }
    if (!take_w(t)) {
        t.unput_blank();
        t.put_text("W ");
        // "W " already ends in a blank. If the input has one too, the written one is removed so
        // that CLEAR 1 becomes CLEARW 1 with a single blank.
        if (LineTokenizer::is_blank(t.peek())) t.unput_blank();
    }
    channel_number(t);
    t.emit(tok::clearw);
    return true;
}

bool parse_field(LineTokenizer& t, uint16_t) {
    channel_number(t);
    t.emit(tok::field);
    // Each entry is a length followed by AT(address) or AS and a string variable. FIELD #1, 4 AS
    // a$ yields the length 4, then [push_string_var][a][0][field_as]. An empty list is accepted.
    while (t.comma()) {
        t.integer_expression();
        if (word_with_parenthesis(t, "AT")) {
            t.address();
            t.expect_char(')');
            t.emit(tok::field_at);
            continue;
        }
        if (!t.match_word("AS")) t.syntax_error();
        uint16_t v = t.recognise_name(kString);
        if (!v) t.syntax_error();
        t.emit({tok::push_string_var, v, 0, tok::field_as});
    }
    return true;
}

bool parse_record(LineTokenizer& t, uint16_t) {
    channel_number(t);
    t.emit(tok::record_channel);
    t.expect_comma();
    t.integer_expression();
    t.emit(tok::record_number);
    return true;
}

// GET and PUT of file records: #n [, r].
bool record_get_put(LineTokenizer& t, uint16_t token) {
    channel_number(t);
    t.emit(tok::record_channel);
    if (t.comma()) {
        t.integer_expression();
        t.emit(tok::record_number);
    }
    // Leftover text makes the form fail before the final GET or PUT token is emitted.
    if (!t.at_end()) return false;
    t.emit(token);
    return true;
}

bool parse_get(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    unsigned char c = LineTokenizer::fold(t.peek());
    if (c == '#') return record_get_put(t, 1000);
    Cursors start = t.save();
    // These characters can begin EVENT, FIRST or NEXT, but E, F and N can equally begin a variable
    // in the block form. The word form is therefore only an attempt, with the block form as
    // fallback.
    if (c == '_' || c == 'E' || c == 'F' || c == 'N') {
        bool word_form = t.attempt([&] {
            // Removing the blank joins the word to the keyword, as in GETEVENT. The text must then
            // end in the T of GET, otherwise this form is given up.
            t.unput_blank();
            if (t.text_pos() > 0 && t.text_at(t.text_pos() - 1) != 'T') return false;
            if (c == '_') {
                t.advance();
                t.put_text('_');
            }
            if (c == '_' || c == 'E') {
                t.abbreviated_keyword("EVENT");
                t.emit(tok::get_event);
                // Requiring the end of the statement keeps GET e,0,9,9,s$ from being taken as an
                // abbreviated EVENT.
                return t.at_end();
            }
            if (c == 'F') {
                t.abbreviated_keyword("FIRST");
                channel_number(t);
                t.emit(tok::get_first);
            } else {
                t.abbreviated_keyword("NEXT");
                t.emit(tok::get_next);
            }
            for (int i = 0; i < 4; ++i) {
                // FIRST has a channel before its four targets and so needs a comma before the
                // first one; NEXT starts with the first target directly.
                if (i || c == 'F') t.expect_comma();
                store_target(t);
            }
            return true;
        });
        if (word_form) return true;
        t.restore(start);
    }
    for (int i = 0; i < 4; ++i) {
        if (i) t.expect_comma();
        t.integer_expression();
    }
    t.expect_comma();
    string_target(t);
    t.emit(tok::get_block);
    return true;
}

bool parse_tget(LineTokenizer& t, uint16_t) {
    for (int i = 0; i < 4; ++i) {
        if (i) t.expect_comma();
        t.integer_expression();
    }
    t.expect_comma();
    string_target(t);
    t.emit(tok::tget);
    return true;
}

bool parse_put(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    if (t.peek() == '#') return record_get_put(t, 1001);
    t.integer_expression();
    t.expect_comma();
    t.integer_expression();
    t.expect_comma();
    t.string_expression();
    // The optional fourth operand is not given a default; its presence selects a different token.
    if (t.comma()) {
        t.integer_expression();
        t.emit(tok::put_block_mode);
    } else {
        t.emit(tok::put_block);
    }
    return true;
}

bool parse_tput(LineTokenizer& t, uint16_t) {
    t.integer_expression();
    t.expect_comma();
    t.integer_expression();
    t.expect_comma();
    t.string_expression();
    t.emit(tok::tput);
    return true;
}

// OUT, OUT| OUT& OUT%: #n, values or "^"/PORT port, value.
bool parse_out(LineTokenizer& t, uint16_t) {
    int width = 0;
    unsigned char mark = t.peek();
    // The mark counts only directly after the three letters of OUT, which is why the input
    // position is compared with the statement start plus 3. No mark and "|" both mean width 0, "&"
    // is 1 and "%" is 2.
    if (t.input_pos() == t.statement_start() + 3 && (mark == '|' || mark == '&' || mark == '%')) {
        t.unput_blank();
        t.put_text(static_cast<char>(mark));
        t.advance();
        if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');
        width = mark == '&' ? 1 : mark == '%' ? 2 : 0;
    }
    static constexpr uint16_t kChannelTokens[3] = {tok::print_chr, tok::print_mki, tok::print_mkl};
    static constexpr uint16_t kPortTokens[3] = {tok::out_port_byte, tok::out_port_word, tok::out_port_long};
    t.skip_blanks();
    if (t.peek() == '#') {
        channel_number(t);
        t.emit(tok::select_channel);
        // Every value gets its own output token of the chosen width, so OUT& #1,5,6 emits two
        // print_mki. The channel is selected once, ahead of them.
        while (t.comma()) {
            t.integer_expression();
            t.emit(kChannelTokens[width]);
        }
        return true;
    }
    if (!t.match_char('^') && !t.match_word("PORT")) return false;
    t.integer_expression();
    t.expect_comma();
    t.integer_expression();
    t.emit(kPortTokens[width]);
    return true;
}

}  // namespace lyn::tokenizer
