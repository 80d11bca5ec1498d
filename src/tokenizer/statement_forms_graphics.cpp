// Graphics, window and file-name statements: CLIP, DRAW, DRAGBOX, MOUSE, RUBBERBOX, WIN,
// MENU, TEXT, INFOW, KILL, LOAD, DIR, FILES and FILESELECT.
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Takes the commas between the values only; one before or after the group is the caller's
// business.
void integers(LineTokenizer& t, int count) {
    for (int i = 0; i < count; ++i) {
        if (i) t.expect_comma();
        t.integer_expression();
    }
}

// Removes one word at pos from the token line.
void erase_token(LineTokenizer& t, int pos) {
    // Rotates the word to the end and cuts it off there. All later words move down by one, so
    // positions saved beyond pos no longer hold.
    int end = t.token_pos();
    t.rotate_tokens(pos, pos + 1, end);
    t.truncate_tokens(end - 1);
}

// Is the word w (any case) at the input, not followed by a letter?
bool word_here(LineTokenizer& t, std::string_view w, int at = 0) {
    // Only the letters of w are compared and nothing is consumed. A caller that needs the word to
    // end there tests the next character itself, as dir_path does.
    for (size_t i = 0; i < w.size(); ++i)
        if (LineTokenizer::fold(t.peek(at + static_cast<int>(i))) != static_cast<unsigned char>(w[i])) return false;
    return true;
}

void clip_offset(LineTokenizer& t) {
    if (!t.match_word("OFFSET")) return;
    integers(t, 2);
    t.emit(tok::clip_offset);
}

// A path for DIR and FILES: a string expression, or bare text up to TO.
void dir_path(LineTokenizer& t) {
    if (t.at_end()) {
        t.emit({tok::push_string, 0});
        return;
    }
    // TO straight away means that no path was given, so an empty string is pushed and TO is left
    // for parse_dir. A name such as TOOLS passes because a letter follows.
    if (word_here(t, "TO") && !LineTokenizer::is_letter(t.peek(2))) {
        t.emit({tok::push_string, 0});
        return;
    }
    if (t.try_string_expression()) return;
    int from = t.input_pos(), n = 0;
    // Stops at the blank before a separate TO, at a quote or at the end. In DATA TO X the path is
    // the first four characters; a TO inside a name does not end it.
    while (t.peek(n) && t.peek(n) != '"' &&
           !(LineTokenizer::is_blank(t.peek(n)) && word_here(t, "TO", n + 1) &&
             (t.peek(n + 3) == 0 || LineTokenizer::is_blank(t.peek(n + 3)))))
        ++n;
    std::string_view path(t.input_at(from), static_cast<size_t>(n));
    t.put_text('"');
    t.put_text(path);
    t.put_text('"');
    t.advance(n);
    t.emit(tok::push_string);
    t.emit_counted(path);
}

}  // namespace

bool parse_clip(LineTokenizer& t, uint16_t token) {
    // The same routine serves both commands: 683 is CLIP, and any other token takes the tclip
    // variants, without the window and OFFSET forms.
    bool clip = token == 683;
    t.skip_blanks();
    if (clip && t.peek() == '#') {
        channel_number(t);
        t.emit(tok::clip_window);
        return true;
    }
    Cursors start = t.save();
    if (t.match_word("OFF")) {
        if (t.at_end()) {
            t.emit(clip ? tok::clip_off : tok::tclip_off);
            return true;
        }
        // Something follows OFF, so it was not the whole statement and the text is read again as
        // OFFSET or as coordinates.
        t.restore(start);
    }
    if (clip && t.match_word("OFFSET")) {
        integers(t, 2);
        t.emit(tok::clip_offset);
        return true;
    }
    integers(t, 2);
    if (t.match_word("TO")) {
        integers(t, 2);
        // The form with TO uses the token passed in, while the form with a comma has a token of
        // its own.
        t.emit(token);
    } else {
        t.expect_comma();
        integers(t, 2);
        t.emit(clip ? tok::clip_rect : tok::tclip_rect);
    }
    if (clip) clip_offset(t);
    return true;
}

bool parse_draw(LineTokenizer& t, uint16_t) {
    Cursors start = t.save();
    if (t.try_string_expression()) {
        // The first parse only finds out which form this is. Its tokens are dropped, and the loop
        // parses the string again as the first item.
        t.restore(start);
        for (;;) {
            t.string_expression();
            int values = 0;
            while (values < 2) {
                Cursors before = t.save();
                if (!t.comma()) break;
                if (t.try_string_expression()) {
                    // The comma belongs to the next string, not to a number, so it is given back
                    // for the comma test at the end of the loop.
                    t.restore(before);
                    break;
                }
                t.numeric_expression();
                ++values;
            }
            // The token tells how many numbers follow the string: DRAW "a",10,"b" emits 1022 for
            // the first group and 1021 for the second.
            t.emit(static_cast<uint16_t>(1021 + values));
            if (!t.comma()) return true;
        }
    }
    // DRAW TO skips the plot and goes straight to the line loop; otherwise the first pair is
    // plotted and TO is optional.
    if (!t.match_word("TO")) {
        integers(t, 2);
        t.emit(tok::plot);
        if (!t.match_word("TO")) return true;
    }
    for (;;) {
        integers(t, 2);
        t.emit(tok::draw_to);
        if (!t.match_word("TO")) return true;
    }
}

bool parse_dragbox(LineTokenizer& t, uint16_t) {
    integers(t, 4);
    t.expect_comma();
    // Six items: the fifth and sixth are the targets. Ten: the fifth to eighth are limits.
    bool ten = t.attempt([&] {
        // Reads items five and six as values. If the line ends there they were the targets, so
        // attempt has to undo them before store_target reads the same text.
        integers(t, 2);
        return !t.at_end();
    });
    if (ten) {
        t.expect_comma();
        integers(t, 2);
        t.expect_comma();
    } else {
        // Four zeros take the place of the missing limits, so dragbox has the same number of
        // operands in both forms.
        t.emit({tok::push_0, tok::push_0, tok::push_0, tok::push_0});
    }
    t.emit(tok::dragbox);
    store_target(t);
    t.expect_comma();
    store_target(t);
    return true;
}

bool parse_mouse(LineTokenizer& t, uint16_t) {
    // The token depends on whether a fourth target follows, which is known only after three have
    // been read, so its position is kept and the word changed to 589 later.
    int token_at = t.token_pos();
    t.emit(tok::mouse);
    for (int i = 0; i < 3; ++i) {
        if (i) t.expect_comma();
        store_target(t);
    }
    if (t.comma()) {
        store_target(t);
        t.token_at(token_at) = 589;
    }
    return true;
}

bool parse_rubberbox(LineTokenizer& t, uint16_t) {
    integers(t, 4);
    t.expect_comma();
    t.emit(tok::rubberbox);
    store_target(t);
    t.expect_comma();
    store_target(t);
    return true;
}

bool parse_win(LineTokenizer& t, uint16_t) {
    // WIND arrives as WIN directly followed by D. The cursor test keeps a separate D, as in WIN d,
    // for the channel expression.
    if (t.input_pos() == t.statement_start() + 3 && LineTokenizer::fold(t.peek()) == 'D') {
        t.advance();
        t.truncate_text(t.statement_text());
        t.put_text("WIND");
        if (!LineTokenizer::is_blank(t.peek())) t.put_text(' ');
        t.skip_blanks();
        unsigned char c = LineTokenizer::fold(t.peek());
        if (c == 'G' || c == 'S') {
            bool get = c == 'G';
            t.abbreviated_keyword(get ? "GET" : "SET");
            t.integer_expression();
            // Position of the latest dup_int. Each group works on a copy of the index, and
            // int_succ raises it for the next group; -1 means no group yet.
            int pending_657 = -1;
            while (t.comma()) {
                if (pending_657 >= 0) t.emit(tok::int_succ);
                pending_657 = t.token_pos();
                t.emit(tok::dup_int);
                if (get) {
                    t.emit(tok::wind_get);
                    store_target(t);
                } else {
                    t.integer_expression();
                    t.emit(tok::wind_set);
                }
                // Only groups followed by another keep their [657].
                if (!t.at_end()) continue;
                // The last group has no successor and uses up the index itself, so its copy is
                // removed. With two groups, the first dup_int stays and the second goes.
                erase_token(t, pending_657);
            }
            // False when no comma followed the index, since GET and SET need at least one value.
            return pending_657 >= 0;
        }
        if (c == 'F') {
            t.abbreviated_keyword("FIND");
            integers(t, 2);
            t.expect_comma();
            t.emit(tok::wind_find);
            store_target(t);
            return true;
        }
        return false;
    }
    channel_number(t);
    t.emit(tok::win);
    return true;
}

bool parse_menu(LineTokenizer& t, uint16_t) {
    if (t.match_word("KILL")) {
        t.emit(tok::menu_kill);
        return t.at_end();
    }
    // The menu must be a whole string array such as a$(), not a single element.
    expect_whole_array(t, 1u << kString);
    t.emit(tok::menu_bar);
    return true;
}

bool parse_text(LineTokenizer& t, uint16_t token) {
    integers(t, 2);
    t.expect_comma();
    // A number is accepted as well and turned into a string, so the final token finds a string in
    // either case.
    if (!t.try_string_expression()) {
        t.numeric_expression();
        t.emit(tok::str_str);
    }
    t.emit(token);
    return true;
}

bool parse_infow(LineTokenizer& t, uint16_t token) {
    channel_number(t);
    t.expect_comma();
    // The text goes through file_name, so it may be typed without quotes and then runs to the end
    // of the line.
    file_name(t, false);
    t.emit(token);
    return true;
}

bool parse_kill(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    // An optional underscore shifts the comparison by one and is kept in the listing.
    int at = t.peek() == '_' ? 1 : 0;
    // A letter after EVENT makes it a longer word, so KILL EVENTS goes on to the file name.
    if (word_here(t, "EVENT", at) && !LineTokenizer::is_letter(t.peek(at + 5))) {
        t.put_text(at ? "_EVENT" : "EVENT");
        t.advance(at + 5);
        t.emit(tok::kill_event);
        return true;
    }
    file_name(t, false);
    t.emit(tok::kill);
    return true;
}

bool parse_load(LineTokenizer& t, uint16_t) {
    t.skip_blanks();
    if (LineTokenizer::fold(t.peek()) == 'F') {
        t.abbreviated_keyword("FONT");
        file_name(t, false);
        t.emit(tok::load_font);
        return true;
    }
    file_name(t, false);
    t.emit(tok::load);
    return true;
}

// DIR and FILES [path] [TO file]; FILESELECT is FILES directly followed by "E".
bool parse_dir(LineTokenizer& t, uint16_t token) {
    // FILES has been taken as five characters, so ELECT must follow without a gap. With a blank
    // between them it is a path for FILES.
    if (token == 653 && t.input_pos() == t.statement_start() + 5 && word_here(t, "ELECT")) {
        t.advance(5);
        // Replaces the listed FILES, with any blank after it, by the full word.
        t.truncate_text(t.statement_text());
        t.put_text("FILESELECT");
        if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');
        bool titled = t.match_char('#');
        if (titled) {
            t.string_expression();
            t.expect_comma();
        }
        t.string_expression();
        t.expect_comma();
        t.string_expression();
        t.expect_comma();
        string_target(t);
        t.emit(titled ? tok::fileselect_title : tok::fileselect);
        return true;
    }
    dir_path(t);
    if (t.at_end()) {
        // Without TO the output goes to the screen, which is selected before the listing token.
        t.emit({tok::select_screen, token});
        return true;
    }
    t.keyword_or_insert("TO");
    t.emit({tok::push_word, 79, tok::push_word, 87});
    file_name(t, false);
    // open stands before the DIR or FILES token and after the file name it needs, so the file is
    // already open when the listing runs.
    t.emit({tok::push_0, tok::open, token, 16, 87, 553});
    return true;
}

}  // namespace lyn::tokenizer
