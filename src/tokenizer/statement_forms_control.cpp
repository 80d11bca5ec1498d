// Control structures: IF and the single-line IF, loops, SELECT and CASE, FOR and NEXT,
// the END family, ON forms, GOTO and TRY. Each linked token is followed by a slot word 0.
#include <cstring>

#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// The default 49 keeps the sense of the condition. 104 is passed where the typed word is the
// opposite of the test token that follows, as in DO UNTIL and LOOP WHILE.
void condition(LineTokenizer& t, uint16_t truth = 49) {
    t.numeric_expression();
    t.emit(truth);
}

// A label name: "name:" or the bare name.
uint16_t label_name(LineTokenizer& t) {
    uint16_t n = t.recognise_name(13);
    if (!n) n = t.recognise_name(14);
    if (!n) t.syntax_error();
    return n;
}

// FOR and NEXT: control variables of the double, 32-bit, 16-bit and byte kinds.
constexpr unsigned kForKinds = 0x1B;
// Four tokens hang on each base: +0 for TO, +1 for STEP, +2 for DOWNTO and +3 for NEXT. The zeros
// stand at the bool and string kinds, which kForKinds keeps out.
constexpr uint16_t kForBase[6] = {tok::for_real, tok::for_long, 0, tok::for_word, tok::for_byte, 0};

// NEXT v: [base + 3][v][0][slot].
bool next_variable(LineTokenizer& t) {
    NameRef v = scalar_name(t, kForKinds);
    if (v.kind < 0) return false;
    t.emit({static_cast<uint16_t>(kForBase[v.kind] + 3), v.name, 0, 0});
    return true;
}

// The words after END, in the order abbreviations are tried.
struct EndWord {
    std::string_view word;
    int form;
};
enum EndForm { kEndIf, kEndWhile, kEndFor, kEndFunc, kEndLoop, kEndType, kEndRepeat, kEndSelect };
// The first entry that starts with the typed letters wins, so the order settles shared beginnings:
// END F is END FOR, and END FU is needed to reach END FUNC.
constexpr EndWord kEndWords[] = {
    {"IF", kEndIf},     {"WHILE", kEndWhile}, {"FOR", kEndFor},       {"FUNC", kEndFunc},     {"DO", kEndLoop},
    {"LOOP", kEndLoop}, {"TYPE", kEndType},   {"REPEAT", kEndRepeat}, {"SWITCH", kEndSelect}, {"SELECT", kEndSelect},
};

// The GOSUB of the ON forms: "@" shows as GOSUB, a missing one is added.
void gosub_word(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() == '@') {
        t.advance();
        t.put_text("GOSUB");
        if (!LineTokenizer::is_blank(t.peek())) t.put_text(' ');
        return;
    }
    t.keyword_or_insert("GOSUB");
}

// A procedure called without arguments.
uint16_t bare_procedure(LineTokenizer& t) {
    uint16_t p = t.recognise_name(12);
    if (!p) t.syntax_error();
    t.set_calls_procedure();
    return p;
}

// CASE value: a 32-, 16-bit or byte variable, a decimal integer, a hexadecimal, octal or
// binary constant, or up to four characters in quotes, all as 32-bit values.
void case_value(LineTokenizer& t) {
    // The zeros are at kinds that the mask 0x1A, binary 11010, does not admit: it lets through
    // only 1, 3 and 4.
    static constexpr uint16_t kPush[6] = {0, tok::push_long, 0, tok::push_word_var, tok::push_byte_var, 0};
    NameRef v = scalar_name(t, 0x1A);
    if (v.kind >= 0) {
        t.emit({kPush[v.kind], v.name, 0});
        return;
    }
    t.skip_blanks();
    // Constants are read with peek and advance, so the start is kept and the text is copied to the
    // listing as typed once it has proved valid.
    int from = t.input_pos();
    uint32_t value = 0;
    if (t.peek() == '"') {
        int n = 1;
        while (t.peek(n) != '"' && t.peek(n) != 0) {
            // n counts characters from 1, so a fifth one is an error and the shift below stays at
            // 24 or less.
            if (n > 4) t.syntax_error();
            // The first character goes into the lowest byte: "AB" gives 65 + 66 * 256 = 16961.
            // Empty quotes give 0.
            value |= static_cast<uint32_t>(t.peek(n)) << (8 * (n - 1));
            ++n;
        }
        if (t.peek(n) != '"') t.syntax_error();
        t.advance(n + 1);
    } else {
        bool negative = false;
        if (t.peek() == '-') negative = true, t.advance();
        unsigned base = 10;
        if (t.peek() == '&') {
            t.advance();
            unsigned char c = LineTokenizer::fold(t.peek());
            // "&" alone already means hexadecimal, so &FF and &HFF both give 255. Binary is &X,
            // since a B after "&" is read as a hexadecimal digit.
            base = 16;
            if (c == 'H')
                t.advance();
            else if (c == 'O')
                base = 8, t.advance();
            else if (c == 'X')
                base = 2, t.advance();
        } else if (t.peek() == '$') {
            base = 16, t.advance();
        } else if (t.peek() == '%') {
            base = 2, t.advance();
        }
        int digits = 0;
        for (;;) {
            unsigned char c = LineTokenizer::fold(t.peek());
            unsigned d = LineTokenizer::is_digit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10u : 99u;
            // A character that is no digit counts as 99, so this one test ends the number both
            // there and at a digit too large for the base: %102 stops before the 2 and leaves it
            // in the input.
            if (d >= base) break;
            // Unsigned arithmetic wraps at 32 bits, so &FFFFFFFF is accepted and becomes -1 when
            // emitted.
            value = value * base + d;
            t.advance();
            ++digits;
        }
        // A sign or prefix without digits, such as "-" or "&H", is an error.
        if (digits == 0) t.syntax_error();
        if (negative) value = 0u - value;
    }
    t.put_text(std::string_view(t.input_at(from), static_cast<size_t>(t.input_pos() - from)));
    t.emit_int32(static_cast<int32_t>(value));
}

}  // namespace

// Without THEN, or with THEN at the end, this is the head of a block. THEN EXIT is rewritten as
// EXIT IF; any other text after THEN makes a single-line IF.
bool parse_if(LineTokenizer& t, uint16_t) {
    uint16_t if_text = t.statement_text();
    condition(t);
    // Taken before THEN is listed, so that cutting the text back to this point removes both THEN
    // and EXIT.
    uint16_t condition_end = t.text_pos();
    int if_token = t.token_pos();
    t.emit({tok::if_test, 0});
    if (!t.match_word("THEN")) return true;
    if (t.at_end()) return true;
    Cursors before_exit = t.save();
    if (t.match_word("EXIT")) {
        // IF c THEN EXIT is shown as EXIT IF c: the condition's text moves 5 columns,
        // and its names' columns must still fit their byte.
        if (condition_end + 5 > 0x100) t.syntax_error();
        while (LineTokenizer::is_blank(t.peek())) t.advance();
        std::string_view rest(t.input_at(t.input_pos()));
        t.advance(static_cast<int>(rest.size()));
        // The cut must come before the insertion below, because condition_end is a position in the
        // text before it moves.
        t.truncate_text(condition_end);
        while (t.text_pos() > if_text && t.text_at(t.text_pos() - 1) == ' ') t.unput_blank();
        // "EXIT " is five characters long, the same 5 that is used in the limit above and in the
        // column adjustment.
        t.insert_text(if_text, "EXIT ");
        if (!rest.empty()) {
            bool comment = rest[0] == '\'' || rest.substr(0, 2) == "//" || rest.substr(0, 2) == "/*";
            // Text after EXIT is kept as a comment: IF a THEN EXIT done lists as EXIT IF a //
            // done, while text that already starts a comment gets only a blank.
            t.put_text(comment ? " " : " // ");
            t.put_text(rest);
        }
        // The if_test emitted earlier is changed in place, and its slot word stays behind it as
        // for a typed EXIT IF.
        t.token_at(if_token) = 149;
        t.set_column_adjustment(5);
        // A plain line, as EXIT IF typed: it must list at the same depth either way.
        t.set_structure_class(1);
        return true;
    }
    t.restore(before_exit);
    // The statement after THEN is still unread, so it is left to the tokenizer and not parsed
    // here.
    t.request_single_line();
    return true;
}

bool parse_else(LineTokenizer& t, uint16_t) {
    if (t.at_end()) {
        t.emit({tok::else_jump, 0});
        return true;
    }
    // ELSE IF needs two linked tokens with a slot each: the jump stands before the condition,
    // where the preceding branch ends, and the test stands after it.
    t.emit({tok::else_of_else_if, 0});
    t.keyword_or_insert("IF");
    condition(t);
    t.emit({tok::else_if_test, 0});
    return true;
}

bool parse_exit(LineTokenizer& t, uint16_t) {
    t.keyword_or_insert("IF");
    condition(t);
    t.emit({tok::exit_if, 0});
    return true;
}

bool parse_do(LineTokenizer& t, uint16_t) {
    // DOUBLE{address}=value comes through DO.
    const char* start = t.input_at(t.statement_start());
    // The comparison starts at the beginning of the statement, because DO has already been taken
    // as the keyword. It stops at the first mismatch, so a short line is not read past its end.
    static constexpr char kDouble[] = "DOUBLE{";
    bool is_double = true;
    for (int i = 0; i < 7 && is_double; ++i)
        is_double = LineTokenizer::fold(static_cast<unsigned char>(start[i])) == static_cast<unsigned char>(kDouble[i]);
    if (is_double) {
        t.truncate_text(t.statement_text());
        t.put_text("DOUBLE{");
        // Moves to just after the "{": if only DO has been read, that is 2 + 5 characters.
        t.advance(static_cast<int>(t.statement_start() + 7 - t.input_pos()));
        t.set_structure_class(1);
        return parse_memory_store(t, 287);
    }
    // The head comes before the condition, so the condition's tokens lie inside the loop.
    t.emit(tok::do_head);
    if (t.at_end()) return true;
    if (t.match_word("WHILE"))
        condition(t, 49);
    else if (t.match_word("UNTIL"))
        condition(t, 104);
    else
        return false;
    // DO WHILE and DO UNTIL share this token; the truth token 49 or 104 before it makes the
    // difference.
    t.emit({tok::while_test, 0});
    return true;
}

bool parse_loop(LineTokenizer& t, uint16_t) {
    if (t.at_end()) {
        t.emit({tok::loop_jump, 0});
        return true;
    }
    if (t.match_word("UNTIL"))
        condition(t, 49);
    else if (t.match_word("WHILE"))
        condition(t, 104);
    else
        return false;
    // The test here is until_test, so the pairing is the reverse of DO: UNTIL uses 49 and WHILE
    // 104.
    t.emit({tok::until_test, 0});
    return true;
}

bool parse_while(LineTokenizer& t, uint16_t) {
    t.emit(tok::while_head);
    condition(t);
    t.emit({tok::while_test, 0});
    return true;
}

bool parse_wend(LineTokenizer& t, uint16_t) {
    t.emit({tok::wend_jump, 0});
    return t.at_end();
}

bool parse_until(LineTokenizer& t, uint16_t) {
    condition(t);
    t.emit({tok::until_test, 0});
    return true;
}

bool parse_select(LineTokenizer& t, uint16_t) {
    // The string form is tried first, and string_selector marks it before the common select_head.
    if (t.try_string_expression())
        t.emit(tok::string_selector);
    else
        t.integer_expression();
    t.emit({tok::select_head, 0});
    return true;
}

bool parse_case(LineTokenizer& t, uint16_t) {
    if (t.match_word("ELSE")) {
        t.emit({tok::default_case, 0});
        return t.at_end();
    }
    // CASE 1 TO 5, 9 gives case_head, the value 1, case_to, the value 5, case_next_item, the value
    // 9 and case_list_end, with a slot after the first and the last token.
    t.emit({tok::case_head, 0});
    bool first = true;
    // The item markers stand between what they join, as the SELECT walk reads them: 906
    // between items, 905 between the ends of a range; a range open at one end has its
    // 905 next to 906 or 907.
    do {
        if (!first) t.emit(tok::case_next_item);
        first = false;
        if (t.match_word("TO")) {
            t.emit(tok::case_to);
            case_value(t);
            // In a do-while loop continue goes to the condition, so the comma after "TO 5" is
            // still consumed and a further item is read.
            continue;
        }
        case_value(t);
        if (t.match_word("TO")) {
            t.emit(tok::case_to);
            t.skip_blanks();
            // A range may be left open at the top, as in CASE 3 TO, so a second value is read only
            // when something other than a separator follows.
            if (!t.at_input_end() && t.peek() != ',' && t.peek() != ';') case_value(t);
        }
    } while (t.comma());
    t.emit({tok::case_list_end, 0});
    return true;
}

bool parse_default(LineTokenizer& t, uint16_t) {
    t.emit({tok::default_case, 0});
    return t.at_end();
}

bool parse_try(LineTokenizer& t, uint16_t) {
    t.emit({tok::try_head, 0, 0});
    return t.at_end();
}

bool parse_for(LineTokenizer& t, uint16_t) {
    // FORM INPUT: FOR directly followed by "M".
    if (t.input_pos() == t.statement_start() + 3 && LineTokenizer::fold(t.peek()) == 'M') {
        t.advance();
        // The listing already has a blank after FOR; it is removed so that the M joins on as "FORM
        // ".
        t.unput_blank();
        t.put_text("M ");
        if (LineTokenizer::is_blank(t.peek())) t.unput_blank();
        t.keyword_or_insert("INPUT");
        t.integer_expression();
        uint16_t token = 997;
        if (t.match_word("AS"))
            token = 998;
        else
            t.expect_comma();
        string_target(t);
        t.emit(token);
        // The line came in through FOR but opens no loop, so it is classed as a plain line.
        t.set_structure_class(1);
        return true;
    }
    NameRef v = scalar_name(t, kForKinds);
    if (v.kind < 0) return false;
    bool integer = v.kind != kDouble;
    auto value = [&] {
        // Each bound and the step is parsed as a real and converted by itself when the control
        // variable is an integer kind.
        t.numeric_expression();
        if (integer) t.emit(tok::real_to_int);
    };
    t.optional_char('=');
    value();
    uint16_t token = kForBase[v.kind];
    if (t.match_word("DOWNTO")) {
        value();
        // DOWNTO has no STEP part; text after its limit stays in the input.
        token = static_cast<uint16_t>(token + 2);
    } else {
        t.keyword_or_insert("TO");
        value();
        if (!t.at_end()) {
            // Anything left after the limit is taken as a step, even when the word STEP was not
            // typed.
            t.keyword_or_insert("STEP");
            value();
            token = static_cast<uint16_t>(token + 1);
        }
    }
    // The limit and step tokens come first. Of the two zeros the last is the slot, as in the NEXT
    // group.
    t.emit({token, v.name, 0, 0});
    return true;
}

bool parse_next(LineTokenizer& t, uint16_t) { return next_variable(t); }

bool parse_end(LineTokenizer& t, uint16_t) {
    // On a single line there is no block to close, so END means the end of the program.
    if (t.single_line()) {
        t.emit(tok::end_program);
        t.set_structure_class(1);
        return true;
    }
    // Compares the length typed with the three letters of END; a shorter form leaves fewer
    // characters between the statement start and the cursor.
    bool in_full = t.input_pos() - t.statement_start() == 3;
    if (!in_full) {  // an abbreviated END is ENDIF, and shows so
        t.truncate_text(t.statement_text());
        t.put_text("ENDIF");
        t.emit(tok::endif);
        return true;
    }
    if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.unput_blank();  // ENDIF as typed
    t.skip_blanks();
    unsigned char c = t.peek();
    // END alone or before a comment ends the program, so this must be decided before the words
    // after END are looked up.
    if (c == 0 || c == '\'' || c == '/') {
        t.emit(tok::end_program);
        t.set_structure_class(1);
        return true;
    }
    int len = 0;
    while (LineTokenizer::is_letter(t.peek(len))) ++len;
    int form = kEndIf;
    int take = 0;
    std::string_view word;
    for (const EndWord& w : kEndWords) {
        // Every typed letter must match, so ENDIFX finds no entry. With no letter at all nothing
        // is taken and form stays kEndIf.
        if (len == 0 || static_cast<size_t>(len) > w.word.size()) continue;
        bool prefix = true;
        for (int i = 0; i < len && prefix; ++i)
            prefix = LineTokenizer::fold(t.peek(i)) == static_cast<unsigned char>(w.word[static_cast<size_t>(i)]);
        if (prefix) {
            form = w.form, take = len, word = w.word;
            break;
        }
    }
    if (take) {
        t.advance(take);
        // An abbreviation is listed in full: END W becomes END WHILE.
        t.put_text(word);
        if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');
    }
    switch (form) {
        case kEndIf: t.emit(tok::endif); break;  // any other word stays in the input: a syntax error
        case kEndWhile: t.emit({tok::wend_jump, 0}); break;
        case kEndFor:
            // END FOR must name its variable and produces the same group as NEXT.
            if (!next_variable(t)) t.syntax_error();
            break;
        case kEndFunc: t.emit(tok::endfunc); break;
        case kEndLoop: t.emit({tok::loop_jump, 0}); break;
        case kEndType:
            t.emit(tok::end_type);
            t.set_structure_class(1);
            break;
        case kEndRepeat:
            // END REPEAT carries a condition and gives the same tokens as UNTIL.
            condition(t);
            t.emit({tok::until_test, 0});
            break;
        case kEndSelect: t.emit(tok::endselect); break;
    }
    return true;
}

bool parse_on(LineTokenizer& t, uint16_t) {
    if (t.match_word("ERROR")) {
        if (t.at_end()) {
            t.emit(tok::on_error);
            return true;
        }
        gosub_word(t);
        // The procedure's address comes first and the ON token that uses it follows. Elements in
        // braces are evaluated from left to right, so the name is recognised at its place in the
        // list.
        t.emit({tok::procedure_address, bare_procedure(t), tok::on_error_gosub});
        return true;
    }
    if (t.match_word("BREAK")) {
        if (t.at_end()) {
            t.emit(tok::on_break);
            return true;
        }
        if (t.match_word("CONT")) {
            t.emit(tok::on_break_cont);
            return true;
        }
        gosub_word(t);
        t.emit({tok::procedure_address, bare_procedure(t), tok::on_break_gosub});
        return true;
    }
    // MENU can also begin the selector expression, as in ON MENU(0) GOSUB. When "(" follows, the
    // cursors go back so that integer_expression reads MENU itself.
    Cursors before_menu = t.save();
    if (t.match_word("MENU")) {
        t.skip_blanks();
        if (t.peek() != '(') {
            if (t.at_end()) {
                t.emit(tok::on_menu);
                return true;
            }
            // 937 serves plain ON MENU GOSUB. One first letter, M, K or B, is enough to choose
            // another token, and abbreviated_keyword then deals with the word.
            uint16_t token = 937;
            t.skip_blanks();
            unsigned char c = LineTokenizer::fold(t.peek());
            if (c == 'M')
                t.abbreviated_keyword("MESSAGE"), token = 934;
            else if (c == 'K')
                t.abbreviated_keyword("KEY"), token = 935;
            else if (c == 'B')
                t.abbreviated_keyword("BUTTON"), token = 936;
            gosub_word(t);
            t.emit({tok::procedure_address, bare_procedure(t), token});
            return true;
        }
        t.restore(before_menu);
    }
    t.integer_expression();
    t.emit(tok::on_gosub);
    int count_at = t.token_pos();
    // Only reserves the word for the count, which is unknown until the list has been read. ON x
    // GOSUB a,b ends up as on_gosub, 2 and two entries.
    t.emit(tok::end_of_line);
    gosub_word(t);
    uint16_t count = 0;
    do {
        t.emit({tok::on_gosub_entry, bare_procedure(t)});
        ++count;
    } while (t.comma());
    t.token_at(count_at) = count;
    return true;
}

bool parse_goto(LineTokenizer& t, uint16_t) {
    t.emit({tok::goto_label, label_name(t)});
    return true;
}

bool parse_restore(LineTokenizer& t, uint16_t) {
    if (t.at_end()) {
        t.emit(tok::restore);
        return true;
    }
    t.emit({tok::restore_label, label_name(t)});
    return true;
}

}  // namespace lyn::tokenizer
