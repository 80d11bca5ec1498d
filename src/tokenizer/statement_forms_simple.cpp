// Statements with a fixed argument list, and the small statements with variants: circles,
// colours, line and text styles, timing, system and event statements, screen positions.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Argument patterns, one character per item, items separated by commas:
//   n integer   x numeric   s string   a address   # "#"n   C "#"n then [556]
//   f file name   F file name that may be missing
struct FixedForm {
    // Serves both as the search key in parse_fixed() and as the word emitted after the arguments.
    uint16_t token;
    // The length is the exact number of arguments; an empty pattern means the statement takes
    // none.
    std::string_view pattern;
};
// clang-format off
constexpr FixedForm kFixedForms[] = {
    // token  pattern       keywords
    {807,  ""},          // CLS
    {1008, ""},          // CONT
    {1046, ""},          // CATCH
    {942,  ""},          // EDIT
    {963,  ""},          // EXPROC
    {941,  ""},          // FREEFONT
    {682,  ""},          // HIDEM
    {993,  ""},          // HARDCOPY
    {951,  ""},          // NEW
    {903,  ""},          // PEEKEVENT, PEEK_EVENT
    {233,  ""},          // REPEAT
    {681,  ""},          // SHOWM
    {1013, ""},          // STOP
    {990,  ""},          // TROFF
    {474,  "n"},         // DEFNUM
    {596,  "n"},         // DEFMOUSE
    {1012, "n"},         // ERROR
    {29,   "n"},         // GRAPHMODE
    {806,  "n"},         // HTAB
    {1031, "n"},         // MODE
    {835,  "n"},         // PAUSE
    {1032, "n"},         // RANDOMIZE
    {291,  "n"},         // SCREEN
    {938,  "n"},         // STACKSIZE
    {799,  "n"},         // TCOLOR
    {992,  "n"},         // VTAB
    {673,  "n"},         // EKILL
    {275,  "nn"},        // PLOT
    {836,  "nn"},        // SOUND
    {1028, "nnn"},       // BOUNDARY
    {928,  "nnn"},       // PSET
    {813,  "nnn"},       // SYSCOL
    {536,  "nnnn"},      // BOX
    {538,  "nnnn"},      // PBOX
    {539,  "nnnn"},      // PRBOX
    {537,  "nnnn"},      // RBOX
    {622,  "nnnn"},      // SETCOLOR
    {798,  "nnnnn"},     // TBOX
    {802,  "nnnnn"},     // TPBOX
    {326,  "nnnnnnnn"},  // CURVE
    {578,  "#"},         // CHGC, GC
    {927,  "#"},         // FULLW
    {579,  "#"},         // MKGC
    {580,  "#"},         // RMGC
    {827,  "#"},         // TOPW
    {1041, "#"},         // TOUCH
    {829,  "#nn"},       // MOVEW
    {830,  "#nn"},       // SIZEW
    {284,  "an"},        // DPOKE
    {285,  "an"},        // LPOKE
    {582,  "aan"},       // BMOVE
    {866,  "aan"},       // MEMAND
    {867,  "aan"},       // MEMOR
    {868,  "aan"},       // MEMXOR
    {863,  "ann"},       // MEMBFILL
    {864,  "ann"},       // MEMWFILL
    {865,  "ann"},       // MEMLFILL
    {1027, "xxx"},       // SETDRAW
    {574,  "f"},         // CHDIR
    {967,  "f"},         // CHAIN
    {677,  "f"},         // EPARSAVE
    {678,  "f"},         // EPARLOAD
    {675,  "F"},         // EDIR
    {1039, "F"},         // LIST
    {1040, "F"},         // LLIST
    {576,  "f"},         // MKDIR
    {966,  "f"},         // PSAVE
    {575,  "f"},         // RMDIR
    {965,  "f"},         // SAVE
    {592,  "san"},       // BSAVE
    {593,  "sa"},        // BLOAD
    {590,  "Can"},       // BGET
    {591,  "Can"},       // BPUT
};
// clang-format on

void item(LineTokenizer& t, char kind) {
    // A character without a case here would parse nothing and raise no error, so a new pattern
    // letter needs its own case.
    switch (kind) {
        case 'n': t.integer_expression(); break;
        case 'x': t.numeric_expression(); break;
        case 's': t.string_expression(); break;
        case 'a': t.address(); break;
        case '#': channel_number(t); break;
        case 'C':
            channel_number(t);
            // The channel is selected before the remaining arguments are read: BGET with "Can"
            // gives channel, select, address, count, then 590.
            t.emit(tok::select_channel);
            break;
        case 'f': file_name(t, false); break;
        case 'F': file_name(t, true); break;
    }
}

// n {, n}: count integer expressions.
void integers(LineTokenizer& t, int count) {
    for (int i = 0; i < count; ++i) {
        // Commas are taken only between the values; a comma before the first one is the caller's
        // business.
        if (i) t.expect_comma();
        t.integer_expression();
    }
}

// Items that may each be left out between commas (DEFLINE, DEFTEXT); calls each(i) for
// the ones that are there.
template <class F>
void optional_items(LineTokenizer& t, int max, F each) {
    for (int i = 0; i < max; ++i) {
        // The first item has no comma in front; later on a missing comma ends the list, and the
        // items after it count as left out.
        if (i && !t.comma()) return;
        t.skip_blanks();
        if (t.at_input_end()) return;
        // The separator is left for the comma() of the next round. In ",3" item 0 is skipped this
        // way and each(1) reads the 3.
        if (t.peek() == ',' || t.peek() == ';') continue;
        each(i);
    }
}

// Writes value only when it returns true, so a caller must not use it after false.
bool on_or_off(LineTokenizer& t, uint16_t& value) {
    if (t.match_word("ON") || t.match_word("TRUE"))
        value = 602;
    else if (t.match_word("OFF") || t.match_word("FALSE"))
        value = 601;
    else
        return false;
    return true;
}

}  // namespace

// Arguments come first and the token last: for "BOX 1,2,3,4" the pattern "nnnn" reads four
// integers with commas between them, then 536 is emitted.
bool parse_fixed(LineTokenizer& t, uint16_t token) {
    for (const FixedForm& f : kFixedForms) {
        if (f.token != token) continue;
        for (size_t i = 0; i < f.pattern.size(); ++i) {
            if (i) t.expect_comma();
            item(t, f.pattern[i]);
        }
        // Anything left after the last argument rejects the statement before its token is written.
        if (!t.at_end()) return false;
        t.emit(token);
        return true;
    }
    // A token without a row in the table ends here, so a keyword bound to this handler also needs
    // an entry in kFixedForms.
    return false;
}

bool parse_circle(LineTokenizer& t, uint16_t token) {
    integers(t, 3);
    if (t.comma()) {
        integers(t, 2);
        // The form with two more values has the next higher token, so the two numbers must stay
        // adjacent; this holds for the filled variant as well.
        ++token;
    }
    t.emit(token);
    return true;
}

// Works like parse_circle() with one more leading value: four integers, or six with the token
// raised by one.
bool parse_ellipse(LineTokenizer& t, uint16_t token) {
    integers(t, 4);
    if (t.comma()) {
        integers(t, 2);
        ++token;
    }
    t.emit(token);
    return true;
}

bool parse_color(LineTokenizer& t, uint16_t) {
    t.integer_expression();
    // Each colour is followed by its own token, so "COLOR 1,2" gives 1, color, 2,
    // color_background, and a single value leaves the background alone.
    t.emit(tok::color);
    if (t.comma()) {
        t.integer_expression();
        t.emit(tok::color_background);
    }
    return true;
}

bool parse_fill(LineTokenizer& t, uint16_t) {
    // The third value is optional; when it is missing, -1 is pushed in its place so that the fill
    // token finds three values either way.
    integers(t, 2);
    if (t.comma())
        t.integer_expression();
    else
        t.emit(tok::push_minus_1);
    t.emit(tok::fill);
    return true;
}

bool parse_deffill(LineTokenizer& t, uint16_t) {
    // The string form is tried first, and only when it does not apply is an integer read; the
    // token records which of the two was given.
    if (t.try_string_expression()) {
        t.emit(tok::deffill_string);
    } else {
        t.integer_expression();
        t.emit(tok::deffill);
    }
    return true;
}

bool parse_defline(LineTokenizer& t, uint16_t) {
    static constexpr uint16_t kTokens[4] = {tok::defline_style, tok::defline_width, tok::defline_third,
                                            tok::defline_fourth};
    bool any = false;
    // The item's position picks its token, so "DEFLINE ,3" emits just 3 and defline_width. A
    // statement without a single item is rejected.
    optional_items(t, 4, [&](int i) {
        t.integer_expression();
        t.emit(kTokens[i]);
        any = true;
    });
    return any;
}

bool parse_deftext(LineTokenizer& t, uint16_t) {
    bool any = false;
    optional_items(t, 5, [&](int i) {
        t.integer_expression();
        // The other expressions are still parsed and emitted, so each needs a drop to take its
        // value away again.
        t.emit(i == 1 ? tok::deftext_style : tok::drop);  // only the text style is kept
        any = true;
    });
    return any;
}

// DELAY seconds: turned into timer ticks by multiplying by 18.2.
bool parse_delay(LineTokenizer& t, uint16_t) {
    t.numeric_expression();
    // The four words after real_mul_const are the double 18.2, lowest word first. "DELAY 2" thus
    // becomes 36.4, which is made an integer and handed to the same token as PAUSE.
    t.emit({tok::real_mul_const, 0x3333, 0x3333, 0x3333, 0x4032, tok::real_to_int, tok::pause});
    return true;
}

bool parse_monitor(LineTokenizer& t, uint16_t token) {
    // Shared with QUIT and SYSTEM: without an argument, 0 is pushed so that the token has its
    // operand.
    if (t.at_end())
        t.emit(tok::push_0);
    else
        t.integer_expression();
    t.emit(token);
    return true;
}

bool parse_chdrive(LineTokenizer& t, uint16_t) {
    // A drive given as a string is turned into a number by str_asc, so chdrive gets a number in
    // both forms.
    if (t.try_string_expression())
        t.emit(tok::str_asc);
    else
        t.integer_expression();
    t.emit(tok::chdrive);
    return true;
}

bool parse_locate(LineTokenizer& t, uint16_t) {
    // The first value is the column, the second the row; each is consumed by its own token as soon
    // as it has been read.
    t.integer_expression();
    t.emit(tok::htab);
    t.expect_comma();
    t.integer_expression();
    t.emit(tok::vtab);
    return true;
}

bool parse_locayx(LineTokenizer& t, uint16_t) {
    // The same two tokens as in parse_locate(), with the row given first.
    t.integer_expression();
    t.emit(tok::vtab);
    t.expect_comma();
    t.integer_expression();
    t.emit(tok::htab);
    return true;
}

bool parse_on_off(LineTokenizer& t, uint16_t token) {
    uint16_t value;
    if (!on_or_off(t, value)) return false;
    // The state is a token of its own, written in front of the statement's token; a word other
    // than the four known to on_or_off() rejects the statement.
    t.emit({value, token});
    return true;
}

// DATE$ = s, TIME$ = s: the blank before the "=" goes.
bool parse_date_time(LineTokenizer& t, uint16_t token) {
    // The first call removes the blank that follows the keyword, the second one whatever blank
    // skip_blanks() left in the text.
    t.unput_blank();
    t.skip_blanks();
    t.unput_blank();
    if (!t.match_char('=')) {
        if (!(t.match_char(':') && t.match_char('='))) return false;
    }
    t.string_expression();
    t.emit(token);
    return true;
}

bool parse_settime(LineTokenizer& t, uint16_t) {
    bool any = false;
    optional_items(t, 2, [&](int i) {
        t.string_expression();
        // Position 0 is the time and position 1 the date. Either may be left out, but not both.
        t.emit(i == 0 ? tok::set_time : tok::set_date);
        any = true;
    });
    return any;
}

bool parse_run(LineTokenizer& t, uint16_t) {
    if (t.at_end()) {
        t.emit(tok::run);
        return true;
    }
    file_name(t, false);
    // RUN with a file name emits the same token as CHAIN; only the bare form has its own.
    t.emit(tok::chain);
    return true;
}

bool parse_seek(LineTokenizer& t, uint16_t token) {
    channel_number(t);
    // The channel is made current first, so the position is the only value left for the token,
    // which is what tells SEEK from RELSEEK.
    t.emit(tok::select_channel);
    t.expect_comma();
    t.integer_expression();
    t.emit(token);
    return true;
}

bool parse_name(LineTokenizer& t, uint16_t) {
    t.string_expression();
    // AS stands in place of a comma; the old and the new name are both full string expressions.
    if (!t.match_word("AS")) t.syntax_error();
    t.string_expression();
    t.emit(tok::rename);
    return true;
}

bool parse_shell(LineTokenizer& t, uint16_t) {
    file_name(t, true);
    // The name may be missing here, and the drop discards what shell leaves behind.
    t.emit({tok::shell, tok::drop});
    return true;
}

bool parse_exec(LineTokenizer& t, uint16_t) {
    t.string_expression();
    t.expect_comma();
    t.string_expression();
    // As a statement, EXEC has no use for its result, so it is converted and dropped at once.
    t.emit({tok::exec, tok::int_to_real, tok::drop});
    return true;
}

bool parse_lock(LineTokenizer& t, uint16_t token) {
    channel_number(t);
    t.expect_comma();
    integers(t, 2);
    // The token is a selector from the keyword table, 12 for LOCK and 13 for UNLOCK, pushed as a
    // number after the channel and the two integers for dispatch to act on.
    t.emit_int32(token);
    t.emit(tok::dispatch);
    return true;
}

bool parse_flush(LineTokenizer& t, uint16_t) {
    channel_number(t);
    // The same scheme as in parse_lock() with selector 11, written here directly instead of being
    // taken from the argument.
    t.emit_int32(11);
    t.emit(tok::dispatch);
    return true;
}

// EAVAIL, KEYGET, KEYTEST target: [t][target].
bool parse_target_statement(LineTokenizer& t, uint16_t token) {
    // The token comes before the target: it produces the value, and store_target() then emits the
    // code that stores it.
    t.emit(token);
    store_target(t);
    return true;
}

bool parse_alert(LineTokenizer& t, uint16_t) {
    t.integer_expression();
    t.expect_comma();
    t.string_expression();
    t.expect_comma();
    t.integer_expression();
    t.expect_comma();
    t.string_expression();
    t.expect_comma();
    // Emitted after the comma but before the target is parsed, so that the answer exists when the
    // store follows.
    t.emit(tok::alert);
    store_target(t);
    return true;
}

bool parse_popup(LineTokenizer& t, uint16_t) {
    t.string_expression();
    t.expect_comma();
    // The string and three integers are the operands; as in parse_alert(), the token precedes the
    // target that receives the result.
    integers(t, 3);
    t.expect_comma();
    t.emit(tok::popup);
    store_target(t);
    return true;
}

bool parse_beep(LineTokenizer& t, uint16_t) {
    // Sounds the bell by printing character 7, the ASCII BEL; the screen is selected first so that
    // it does not go to another output channel.
    t.emit({tok::select_screen, tok::push_7, tok::print_chr});
    return t.at_end();
}

bool parse_tron(LineTokenizer& t, uint16_t) {
    if (t.at_end()) {
        // Three forms are told apart: nothing gives -1, "#" gives a channel, and a bare procedure
        // name gives its address with a different token.
        t.emit({tok::push_minus_1, tok::tron});
        return true;
    }
    // The blanks have to go first, otherwise peek() would not see the "#".
    t.skip_blanks();
    if (t.peek() == '#') {
        channel_number(t);
        t.emit(tok::tron);
        return true;
    }
    uint16_t p = t.recognise_name(12);
    if (!p) return false;
    t.emit({tok::procedure_address, p, tok::tron_procedure});
    return true;
}

// OPTION [BASE] 0 or 1 [, d].
bool parse_option(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    // BASE may be left out or shortened; only a word starting with B is taken as an attempt at it.
    if (LineTokenizer::fold(t.peek()) == 'B') t.abbreviated_keyword("BASE");
    // Only the literal digits 0 and 1 are accepted, not an expression.
    if (t.match_char('0'))
        t.emit(tok::push_0);
    else if (t.match_char('1'))
        t.emit(tok::push_1);
    else
        return false;
    t.emit(tok::option_base);
    if (t.comma()) {
        int d;
        if (t.match_char('0'))
            d = 0;
        else if (t.match_char('1'))
            d = 1;
        else
            t.syntax_error();
        // d has a value on each path that gets here, because syntax_error() does not return. It is
        // pushed as the selector for dispatch.
        t.emit_int32(d);
        t.emit(tok::dispatch);
    }
    return true;
}

}  // namespace lyn::tokenizer
