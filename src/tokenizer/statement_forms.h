// The statement forms: one handler per statement keyword (grouped in statement_forms_*.cpp
// by family) and the helpers they share.
#pragma once
#include <cstdint>
#include <string_view>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/record_array_index.h"

namespace lyn::tokenizer {

// ---- alternatives of a whole line (tokenize_line.cpp tries them in this order) ----
bool statement_keyword_form(LineTokenizer& t);
bool procedure_call_form(LineTokenizer& t);
bool assignment_form(LineTokenizer& t);
bool label_form(LineTokenizer& t);

// ---- shared helpers (statement_forms_common.cpp) ----

// Scalar kinds 0..5: double, 32-bit, boolean, 16-bit, byte, string.
enum ScalarKind : int { kDouble = 0, kLong = 1, kBool = 2, kWord = 3, kByte = 4, kString = 5 };

struct NameRef {
    int kind = -1;      // 0..5 scalar kind (of the element for arrays); -1: none
    uint16_t name = 0;  // parse-time name word
    bool array = false;
    int indices = 0;  // array elements: index count (0 for a whole array "a()")
};

// A scalar of one of the kinds whose bit is set in kinds_mask (bit k for kind k).
NameRef scalar_name(LineTokenizer& t, unsigned kinds_mask = 0x3F);
// An array name with its "(", of the kinds in kinds_mask; indices not parsed.
NameRef array_name(LineTokenizer& t, unsigned kinds_mask = 0x3F);
// A whole array "a()": [462+kind][array]. Returns false (cursors unchanged) if none.
bool whole_array(LineTokenizer& t, NameRef& out, unsigned kinds_mask = 0x3F);
// Requires a whole array of the given kinds; syntax error otherwise.
NameRef expect_whole_array(LineTokenizer& t, unsigned kinds_mask = 0x3F);

// Values by kind: numeric (double), integer (token 1 after it), boolean (49), string.
void value_of_kind(LineTokenizer& t, int kind);

// "#"n: the "#" is added to the text when it is missing.
void channel_number(LineTokenizer& t);
// The optional channel: "#" n followed by ";" or "," gives [n][556]; none gives [557].
// Returns true when a channel was given.
bool optional_channel(LineTokenizer& t);
// A file name: a string expression, or the bare text up to the end of the line, shown in
// quotes and written as a string literal. When missing: [404][0] if allowed, else error.
void file_name(LineTokenizer& t, bool may_be_missing);
// A store target of a 32-bit result (scalar or element; double, 32-bit, 16-bit, byte).
void store_target(LineTokenizer& t);
// A string target: string variable or string array element.
void string_target(LineTokenizer& t);
// An EMS item reference (variable or whole array with its kind).
void item_reference(LineTokenizer& t);

// The element tokens by scalar kind.
extern const uint16_t kScalarAssign[6];   // 159 36 165 161 163 424
extern const uint16_t kElementStore1[6];  // 357 361 365 369 373 429
extern const uint16_t kElementStoreN[6];  // 386 390 394 398 402 433
extern const uint16_t kElementRef1[6];    // 376 377 378 379 380 428
extern const uint16_t kElementRefN[6];    // 387 391 395 399 403 432
extern const uint16_t kArrayRef[6];       // 462 .. 467

// Reverses the order of groups of token words in place: groups start at starts[0..n-1]
// and the last one ends at end.
void reverse_groups(LineTokenizer& t, const uint16_t* starts, int n, int end);

// A procedure name with its argument list (for calls); returns the argument count.
int call_arguments(LineTokenizer& t, bool in_parentheses);
// Writes [arguments][570][procedure][count] for "name(args)" or a bare name.
bool procedure_call(LineTokenizer& t, bool parentheses_optional);

// A register name of the assignable registers ("_AX" ...): consumed and written in
// capitals; returns its token, or 0 (nothing consumed).
uint16_t match_register(LineTokenizer& t);
// "=" or ":=" and n for the register already taken: [n][register token].
void register_value(LineTokenizer& t, uint16_t register_token);
// Further register assignments up to the end of the line, separated by "," or written
// directly with their "_".
void more_register_assignments(LineTokenizer& t);

// ---- handlers ----
bool parse_alert(LineTokenizer& t, uint16_t token);
bool parse_arrayfill(LineTokenizer& t, uint16_t token);
bool parse_assign_keyword(LineTokenizer& t, uint16_t token);
bool parse_beep(LineTokenizer& t, uint16_t token);
bool parse_call(LineTokenizer& t, uint16_t token);
bool parse_case(LineTokenizer& t, uint16_t token);
bool parse_chdrive(LineTokenizer& t, uint16_t token);
bool parse_circle(LineTokenizer& t, uint16_t token);
bool parse_clear(LineTokenizer& t, uint16_t token);
bool parse_clip(LineTokenizer& t, uint16_t token);
bool parse_close(LineTokenizer& t, uint16_t token);
bool parse_clr(LineTokenizer& t, uint16_t token);
bool parse_color(LineTokenizer& t, uint16_t token);
bool parse_data(LineTokenizer& t, uint16_t token);
bool parse_date_time(LineTokenizer& t, uint16_t token);
bool parse_default(LineTokenizer& t, uint16_t token);
bool parse_deffill(LineTokenizer& t, uint16_t token);
bool parse_deffn(LineTokenizer& t, uint16_t token);
bool parse_defline(LineTokenizer& t, uint16_t token);
bool parse_deftext(LineTokenizer& t, uint16_t token);
bool parse_deftype(LineTokenizer& t, uint16_t token);
bool parse_delay(LineTokenizer& t, uint16_t token);
bool parse_delete(LineTokenizer& t, uint16_t token);
bool parse_dim(LineTokenizer& t, uint16_t token);
bool parse_dir(LineTokenizer& t, uint16_t token);
bool parse_do(LineTokenizer& t, uint16_t token);
bool parse_dollar_comment(LineTokenizer& t, uint16_t token);
bool parse_dot_line(LineTokenizer& t, uint16_t token);
bool parse_dragbox(LineTokenizer& t, uint16_t token);
bool parse_draw(LineTokenizer& t, uint16_t token);
bool parse_eget(LineTokenizer& t, uint16_t token);
bool parse_ellipse(LineTokenizer& t, uint16_t token);
bool parse_else(LineTokenizer& t, uint16_t token);
bool parse_ememget(LineTokenizer& t, uint16_t token);
bool parse_emempop(LineTokenizer& t, uint16_t token);
bool parse_emempush(LineTokenizer& t, uint16_t token);
bool parse_emsget(LineTokenizer& t, uint16_t token);
bool parse_emsput(LineTokenizer& t, uint16_t token);
bool parse_end(LineTokenizer& t, uint16_t token);
bool parse_epop(LineTokenizer& t, uint16_t token);
bool parse_epush(LineTokenizer& t, uint16_t token);
bool parse_erase(LineTokenizer& t, uint16_t token);
bool parse_exec(LineTokenizer& t, uint16_t token);
bool parse_exit(LineTokenizer& t, uint16_t token);
bool parse_field(LineTokenizer& t, uint16_t token);
bool parse_fill(LineTokenizer& t, uint16_t token);
bool parse_fixed(LineTokenizer& t, uint16_t token);
bool parse_flush(LineTokenizer& t, uint16_t token);
bool parse_folded_header(LineTokenizer& t, uint16_t token);
bool parse_for(LineTokenizer& t, uint16_t token);
bool parse_function(LineTokenizer& t, uint16_t token);
bool parse_get(LineTokenizer& t, uint16_t token);
bool parse_gosub(LineTokenizer& t, uint16_t token);
bool parse_goto(LineTokenizer& t, uint16_t token);
bool parse_if(LineTokenizer& t, uint16_t token);
bool parse_infow(LineTokenizer& t, uint16_t token);
bool parse_input(LineTokenizer& t, uint16_t token);
bool parse_insert(LineTokenizer& t, uint16_t token);
bool parse_kill(LineTokenizer& t, uint16_t token);
bool parse_line(LineTokenizer& t, uint16_t token);
bool parse_load(LineTokenizer& t, uint16_t token);
bool parse_local(LineTokenizer& t, uint16_t token);
bool parse_locate(LineTokenizer& t, uint16_t token);
bool parse_locayx(LineTokenizer& t, uint16_t token);
bool parse_lock(LineTokenizer& t, uint16_t token);
bool parse_loop(LineTokenizer& t, uint16_t token);
bool parse_lset(LineTokenizer& t, uint16_t token);
bool parse_mat(LineTokenizer& t, uint16_t token);
bool parse_member(LineTokenizer& t, uint16_t token);
bool parse_memory_store(LineTokenizer& t, uint16_t token);
bool parse_menu(LineTokenizer& t, uint16_t token);
bool parse_mid(LineTokenizer& t, uint16_t token);
bool parse_monitor(LineTokenizer& t, uint16_t token);
bool parse_mouse(LineTokenizer& t, uint16_t token);
bool parse_name(LineTokenizer& t, uint16_t token);
bool parse_next(LineTokenizer& t, uint16_t token);
bool parse_on(LineTokenizer& t, uint16_t token);
bool parse_on_off(LineTokenizer& t, uint16_t token);
bool parse_open(LineTokenizer& t, uint16_t token);
bool parse_option(LineTokenizer& t, uint16_t token);
bool parse_out(LineTokenizer& t, uint16_t token);
bool parse_poke(LineTokenizer& t, uint16_t token);
bool parse_polyline(LineTokenizer& t, uint16_t token);
bool parse_popup(LineTokenizer& t, uint16_t token);
bool parse_print(LineTokenizer& t, uint16_t token);
bool parse_procedure(LineTokenizer& t, uint16_t token);
bool parse_put(LineTokenizer& t, uint16_t token);
bool parse_read(LineTokenizer& t, uint16_t token);
bool parse_recall(LineTokenizer& t, uint16_t token);
bool parse_record(LineTokenizer& t, uint16_t token);
bool parse_register_assignment(LineTokenizer& t, uint16_t token);
bool parse_rem(LineTokenizer& t, uint16_t token);
bool parse_restore(LineTokenizer& t, uint16_t token);
bool parse_resume(LineTokenizer& t, uint16_t token);
bool parse_return(LineTokenizer& t, uint16_t token);
bool parse_rubberbox(LineTokenizer& t, uint16_t token);
bool parse_run(LineTokenizer& t, uint16_t token);
bool parse_seek(LineTokenizer& t, uint16_t token);
bool parse_select(LineTokenizer& t, uint16_t token);
bool parse_settime(LineTokenizer& t, uint16_t token);
bool parse_shell(LineTokenizer& t, uint16_t token);
bool parse_sort(LineTokenizer& t, uint16_t token);
bool parse_store(LineTokenizer& t, uint16_t token);
bool parse_swap(LineTokenizer& t, uint16_t token);
bool parse_target_statement(LineTokenizer& t, uint16_t token);
bool parse_text(LineTokenizer& t, uint16_t token);
bool parse_tget(LineTokenizer& t, uint16_t token);
bool parse_tput(LineTokenizer& t, uint16_t token);
bool parse_tron(LineTokenizer& t, uint16_t token);
bool parse_try(LineTokenizer& t, uint16_t token);
bool parse_type(LineTokenizer& t, uint16_t token);
bool parse_until(LineTokenizer& t, uint16_t token);
bool parse_void(LineTokenizer& t, uint16_t token);
bool parse_wend(LineTokenizer& t, uint16_t token);
bool parse_while(LineTokenizer& t, uint16_t token);
bool parse_win(LineTokenizer& t, uint16_t token);
bool parse_write(LineTokenizer& t, uint16_t token);

}  // namespace lyn::tokenizer
