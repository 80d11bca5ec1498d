// The statement keyword table, list by list in the order that decides abbreviations.
#include "tokenizer/statement_keywords.h"

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// Finds the keyword a statement begins with, written in full or shortened, and gives back its
// table entry together with the number of characters it covers. The first character of the input
// picks one list by letter, or the two lists for other characters, and match_in() walks that list
// from the top. Each entry joins a word to the handler that parses the rest and to the token word
// passed to it, which may also carry block flags. The order inside a list is therefore behaviour:
// moving a row changes what an abbreviation means. A keyword that starts with another whole
// keyword must stand before it, as _ESI does before _ES.
constexpr uint16_t O = kOpeningFlag;
// The flags share a word with the token. parse_fixed() compares tokens for equality, so for REPEAT
// and CATCH the flag bits have to be masked off before the handler is called.
constexpr uint16_t C = kClosingFlag;
// For words that end one branch and begin the next: CASE, ELSE, DEFAULT and OTHERWISE.
constexpr uint16_t OC = kOpeningFlag | kClosingFlag;

// Within each list the order matters: the first keyword the typed word abbreviates wins
// ("P" is PRINT, "PL" is PLOT).
// clang-format off
constexpr StatementKeyword kA[] = {
    // word         token word              handler
    {"ADD",         2,                      parse_assign_keyword},
    {"AND",         7,                      parse_assign_keyword},
    {"ARRAYFILL",   tok::arrayfill,         parse_arrayfill},
    {"ALERT",       tok::alert,             parse_alert},
};
// "BO" means BOX, so BOUNDARY needs at least "BOU". The brace in "BYTE{" is part of the word,
// which keeps the memory store apart from other uses of the name.
constexpr StatementKeyword kB[] = {
    {"BOX",         tok::box,               parse_fixed},
    {"BYTE{",       tok::poke_byte,         parse_memory_store},
    {"BMOVE",       tok::bmove,             parse_fixed},
    {"BPUT",        tok::bput,              parse_fixed},
    {"BGET",        tok::bget,              parse_fixed},
    {"BSAVE",       tok::bsave,             parse_fixed},
    {"BLOAD",       tok::bload,             parse_fixed},
    {"BOUNDARY",    tok::boundary,          parse_fixed},
    {"BEEP",        0,                      parse_beep},
};
// "C" and "CA" are CASE, "CL" is CLOSE and "CHD" is CHDIR; CHDRIVE needs "CHDR". CHGC carries the
// same token as GC in the G list.
constexpr StatementKeyword kC[] = {
    {"CASE",        0 | OC,                 parse_case},
    {"CARD{",       tok::poke_word,         parse_memory_store},
    {"CURVE",       tok::curve,             parse_fixed},
    {"CHAR{",       tok::poke_char,         parse_memory_store},
    {"COLOR",       tok::color,             parse_color},
    {"CIRCLE",      tok::circle,            parse_circle},
    {"CLOSE",       tok::close_channel,     parse_close},
    {"CHDIR",       tok::chdir,             parse_fixed},
    {"CHGC",        tok::gc,                parse_fixed},
    {"CLR",         0,                      parse_clr},
    {"CLIP",        tok::clip,              parse_clip},
    {"CLS",         tok::cls,               parse_fixed},
    {"CLEAR",       tok::clearw,            parse_clear},
    {"CALL",        tok::call,              parse_call},
    {"CHDRIVE",     tok::chdrive,           parse_chdrive},
    {"CHAIN",       tok::chain,             parse_fixed},
    {"CONT",        tok::cont,              parse_fixed},
    {"CATCH",       tok::catch_proc | C,    parse_fixed},
};
// "D" is DATA, "DE" is DEC and "DEF" is DEFNUM, each being the first row that fits. DEFAULT needs
// "DEFA". In the parse_deftype rows the number is the default kind, 0 real, 1 long, 2 bool, 3
// word, 4 byte and 5 string, the same order as in the parameter tables.
constexpr StatementKeyword kD[] = {
    {"DATA",        tok::data,              parse_data},
    {"DO",          0 | O,                  parse_do},
    {"DEC",         10,                     parse_assign_keyword},
    {"DIM",         0,                      parse_dim},
    {"DIV",         5,                      parse_assign_keyword},
    {"DPOKE",       tok::poke_word,         parse_fixed},
    {"DEFNUM",      tok::defnum,            parse_fixed},
    {"DEFMOUSE",    tok::defmouse,          parse_fixed},
    {"DEFLINE",     0,                      parse_defline},
    {"DIR",         tok::dir,               parse_dir},
    {"DEFFILL",     tok::deffill,           parse_deffill},
    {"DATE$",       tok::set_date,          parse_date_time},
    {"DRAW",        0,                      parse_draw},
    {"DELAY",       tok::pause,             parse_delay},
    {"DEFAULT",     tok::default_case | OC, parse_default},
    {"DRAGBOX",     tok::dragbox,           parse_dragbox},
    {"DEFINT",      1,                      parse_deftype},  // the token word is the default kind
    {"DEFWRD",      3,                      parse_deftype},
    {"DEFBYT",      4,                      parse_deftype},
    {"DEFBIT",      2,                      parse_deftype},
    {"DEFLNG",      1,                      parse_deftype},
    {"DEFFLT",      0,                      parse_deftype},
    {"DEFSNG",      0,                      parse_deftype},
    {"DEFDBL",      0,                      parse_deftype},
    {"DEFSTR",      5,                      parse_deftype},
    {"DEFFN",       0,                      parse_deffn},
    {"DELETE",      tok::delete_elem,       parse_delete},
    {"DEFTEXT",     0,                      parse_deftext},
};
// ENDIF has no row: it is found as END with length 3, and the "IF" stays in the input. "E" is
// ELSE, "EX" is EXIT and "EP" is EPUSH, while EPARLOAD needs "EPARL" because EPARSAVE comes first.
constexpr StatementKeyword kE[] = {
    {"ELSE",        tok::else_jump | OC,    parse_else},
    {"END",         tok::endif | C,         parse_end},
    {"EXIT",        tok::exit_if,           parse_exit},
    {"ERASE",       0,                      parse_erase},
    {"ELLIPSE",     tok::ellipse,           parse_ellipse},
    {"EPUSH",       tok::epush,             parse_epush},
    {"EGET",        0,                      parse_eget},
    {"EKILL",       tok::ekill,             parse_fixed},
    {"EAVAIL",      tok::eavail,            parse_target_statement},
    {"EDIT",        tok::edit,              parse_fixed},
    {"EPOP",        tok::epop,              parse_epop},
    {"EPARSAVE",    tok::eparsave,          parse_fixed},
    {"EPARLOAD",    tok::eparload,          parse_fixed},
    {"EMEMPUSH",    0,                      parse_emempush},
    {"EMEMGET",     0,                      parse_ememget},
    {"EMEMPOP",     0,                      parse_emempop},
    {"EMSGET",      tok::emsget,            parse_emsget},
    {"EMSPUT",      tok::emsput,            parse_emsput},
    {"EXPROC",      tok::exproc,            parse_fixed},
    {"EDIR",        tok::edir,              parse_fixed},
    {"ERROR",       tok::error_stmt,        parse_fixed},
    {"EXEC",        tok::exec,              parse_exec},
};
// "FI" and "FIL" both mean FILES, so FILL has to be typed in full. The number in the FLUSH row
// equals the selector that parse_flush() emits itself.
constexpr StatementKeyword kF[] = {
    {"FOR",         0 | O,                  parse_for},
    {"FILES",       tok::files,             parse_dir},
    {"FUNCTION",    tok::function | O,      parse_function},
    {"FIELD",       0,                      parse_field},
    {"FULLW",       tok::fullw,             parse_fixed},
    {"FILL",        tok::fill,              parse_fill},
    {"FREEFONT",    tok::freefont,          parse_fixed},
    {"FLUSH",       11,                     parse_flush},
};
// "G" is GRAPHMODE and "GO" is GOSUB; GOTO needs "GOT".
constexpr StatementKeyword kG[] = {
    {"GRAPHMODE",   tok::graphmode,         parse_fixed},
    {"GC",          tok::gc,                parse_fixed},
    {"GET",         tok::get_block,         parse_get},
    {"GOSUB",       tok::gosub,             parse_gosub},
    {"GOTO",        tok::goto_label,        parse_goto},
};
// A lone "H" is HIDEM; the other two are unique from their second letter.
constexpr StatementKeyword kH[] = {
    {"HIDEM",       tok::hidem,             parse_fixed},
    {"HTAB",        tok::htab,              parse_fixed},
    {"HARDCOPY",    tok::hardcopy,          parse_fixed},
};
// "I" is IF and "IN" is INPUT. INC has to be typed in full, INFOW and INSERT need three letters.
constexpr StatementKeyword kI[] = {
    {"IF",          tok::if_test | O,       parse_if},
    {"INPUT",       tok::input_string,      parse_input},
    {"INC",         9,                      parse_assign_keyword},
    {"INT{",        tok::poke_word,         parse_memory_store},
    {"INFOW",       tok::infow,             parse_infow},
    {"INSERT",      tok::insert,            parse_insert},
};
// "K" and "KEY" are KEYGET, so KEYTEST needs "KEYT". Both share a handler and differ only in the
// token.
constexpr StatementKeyword kK[] = {
    {"KEYGET",      tok::keyget,            parse_target_statement},
    {"KEYTEST",     tok::keytest,           parse_target_statement},
    {"KILL",        tok::kill,              parse_kill},
};
// "L" and "LO" are LOOP, "LOC" and "LOCA" are LOCAL, and "LP" is LPOKE rather than LPRINT, which
// needs "LPR". LOCATE and LOCAXY are two spellings of one statement. LPRINT shares its handler
// with PRINT and is told apart by the 1.
constexpr StatementKeyword kL[] = {
    {"LOOP",        0 | C,                  parse_loop},
    {"LET",         0,                      parse_assign_keyword},
    {"LINE",        tok::draw_line,         parse_line},
    {"LPOKE",       tok::poke_long,         parse_fixed},
    {"LONG{",       tok::poke_long,         parse_memory_store},
    {"LSET",        tok::lset,              parse_lset},
    {"LOCAL",       0,                      parse_local},
    {"LOAD",        tok::load_font,         parse_load},
    {"LOCATE",      0,                      parse_locate},
    {"LPRINT",      1,                      parse_print},
    {"LOCAXY",      0,                      parse_locate},
    {"LOCAYX",      0,                      parse_locayx},
    {"LIST",        tok::list,              parse_fixed},
    {"LLIST",       tok::llist,             parse_fixed},
    {"LOCK",        12,                     parse_lock},
};
// "M" is MAT, "MO" is MOUSE, "ME" is MENU and "MEM" is MEMBFILL.
constexpr StatementKeyword kM[] = {
    {"MAT",         0,                      parse_mat},
    {"MUL",         4,                      parse_assign_keyword},
    {"MID$",        tok::mid_assign,        parse_mid},
    {"MKDIR",       tok::mkdir,             parse_fixed},
    {"MKGC",        tok::mkgc,              parse_fixed},
    {"MOUSE",       tok::mouse,             parse_mouse},
    {"MENU",        tok::menu_bar,          parse_menu},
    {"MOVEW",       tok::movew,             parse_fixed},
    {"MEMBFILL",    tok::membfill,          parse_fixed},
    {"MEMWFILL",    tok::memwfill,          parse_fixed},
    {"MEMLFILL",    tok::memlfill,          parse_fixed},
    {"MEMAND",      tok::memand,            parse_fixed},
    {"MEMOR",       tok::memor,             parse_fixed},
    {"MEMXOR",      tok::memxor,            parse_fixed},
    {"MONITOR",     tok::monitor,           parse_monitor},
    {"MODE",        tok::mode,              parse_fixed},
};
// "N" and "NE" are NEXT, so NEW works only in full.
constexpr StatementKeyword kN[] = {
    {"NEXT",        0 | C,                  parse_next},
    {"NEW",         tok::new_program,       parse_fixed},
    {"NAME",        tok::rename,            parse_name},
};
// "O" and "OP" are OPEN; OPTION needs "OPT". OTHERWISE has the same token, flags and handler as
// DEFAULT, so the two are interchangeable.
constexpr StatementKeyword kO[] = {
    {"OPEN",        tok::open,              parse_open},
    {"OR",          6,                      parse_assign_keyword},
    {"OUT",         0,                      parse_out},
    {"OPTION",      0,                      parse_option},
    {"OTHERWISE",   tok::default_case | OC, parse_default},
    {"ON",          0,                      parse_on},
};
// "PO" is POKE, "POL" is POLYLINE, and POLYFILL needs "POLYF". PROCEDURE needs "PRO", because "PR"
// is still PRINT. PEEKEVENT stands before its spelling with an underscore, so "PEEK" finds it
// first; the token is the same.
constexpr StatementKeyword kP[] = {
    {"PRINT",       0,                      parse_print},
    {"PLOT",        tok::plot,              parse_fixed},
    {"POKE",        tok::poke_string,       parse_poke},
    {"POLYLINE",    tok::polyline,          parse_polyline},
    {"POLYFILL",    tok::polyfill,          parse_polyline},
    {"PBOX",        tok::pbox,              parse_fixed},
    {"PRBOX",       tok::prbox,             parse_fixed},
    {"PCIRCLE",     tok::pcircle,           parse_circle},
    {"PELLIPSE",    tok::pellipse,          parse_ellipse},
    {"PROCEDURE",   tok::procedure | O,     parse_procedure},
    {"PUT",         tok::put_block,         parse_put},
    {"PAUSE",       tok::pause,             parse_fixed},
    {"PEEKEVENT",   tok::peek_event,        parse_fixed},
    {"PEEK_EVENT",  tok::peek_event,        parse_fixed},
    {"PSET",        tok::pset,              parse_fixed},
    {"POPUP",       tok::popup,             parse_popup},
    {"PSAVE",       tok::psave,             parse_fixed},
};
// "Q" is QSORT. QUIT accepts an optional number, which is why it shares the handler of MONITOR.
constexpr StatementKeyword kQ[] = {
    {"QSORT",       tok::qsort,             parse_sort},
    {"QUIT",        tok::quit,              parse_monitor},
};
// "R" and "RE" are REPEAT, "RES" is RESTORE and "REC" is RECALL. "RU" is RUBBERBOX, so RUN has to
// be written out. REM matches without a blank after it, so "REMARK" is a comment too.
constexpr StatementKeyword kR[] = {
    {"REPEAT",      tok::repeat_head | O,   parse_fixed},
    {"RSET",        tok::rset,              parse_lset},
    {"RBOX",        tok::rbox,              parse_fixed},
    {"RELSEEK",     tok::relseek,           parse_seek},
    {"RETURN",      tok::return_proc | C,   parse_return},
    {"RMDIR",       tok::rmdir,             parse_fixed},
    {"RMGC",        tok::rmgc,              parse_fixed},
    {"REM",         0,                      parse_rem},
    {"READ",        tok::read_string,       parse_read},
    {"RUBBERBOX",   tok::rubberbox,         parse_rubberbox},
    {"RECALL",      tok::recall_lines,      parse_recall},
    {"RESTORE",     tok::restore,           parse_restore},
    {"RECORD",      tok::record_number,     parse_record},
    {"RESUME",      tok::resume,            parse_resume},
    {"RENAME",      tok::rename,            parse_name},
    {"RUN",         tok::run,               parse_run},
    {"RANDOMIZE",   tok::randomize,         parse_fixed},
};
// "S" is SUB, "SH" is SHELL, "SE" is SEEK and "ST" is STORE; SELECT needs "SEL". The numbers in
// the parse_assign_keyword rows, here and in the other lists, select the operation and are not
// tokens: 2 ADD, 3 SUB, 4 MUL, 5 DIV, up to 12 for SHL. They must stay distinct.
constexpr StatementKeyword kS[] = {
    {"SUB",         3,                      parse_assign_keyword},
    {"SHELL",       tok::shell,             parse_shell},
    {"SWAP",        0,                      parse_swap},
    {"SHR",         11,                     parse_assign_keyword},
    {"SHL",         12,                     parse_assign_keyword},
    {"SINGLE{",     tok::poke_single,       parse_memory_store},
    {"SHORT{",      tok::poke_word,         parse_memory_store},
    {"SSORT",       tok::ssort,             parse_sort},
    {"SCREEN",      tok::screen,            parse_fixed},
    {"SEEK",        tok::seek,              parse_seek},
    {"SETCOLOR",    tok::setcolor,          parse_fixed},
    {"SHOWM",       tok::showm,             parse_fixed},
    {"SETTIME",     0,                      parse_settime},
    {"SYSCOL",      tok::syscol,            parse_fixed},
    {"SCROLL",      tok::scroll,            parse_on_off},
    {"SIZEW",       tok::sizew,             parse_fixed},
    {"SOUND",       tok::sound,             parse_fixed},
    {"SELECT",      0 | O,                  parse_select},
    {"SWITCH",      0 | O,                  parse_select},
    {"STORE",       tok::store_lines,       parse_store},
    {"STACKSIZE",   tok::stacksize,         parse_fixed},
    {"SYSTEM",      tok::quit,              parse_monitor},
    {"SAVE",        tok::save,              parse_fixed},
    {"STOP",        tok::stop,              parse_fixed},
    {"SETDRAW",     tok::setdraw,           parse_fixed},
};
// "T" is TEXT, "TP" is TPUT and "TO" is TOPW. "TR" and "TRO" are TRON, so TROFF needs "TROF" and
// TRY all its letters.
constexpr StatementKeyword kT[] = {
    {"TEXT",        tok::text,              parse_text},
    {"TTEXT",       tok::ttext,             parse_text},
    {"TYPE",        tok::type_decl,         parse_type},
    {"TCLIP",       tok::tclip,             parse_clip},
    {"TBOX",        tok::tbox,              parse_fixed},
    {"TCOLOR",      tok::tcolor,            parse_fixed},
    {"TGET",        tok::tget,              parse_tget},
    {"TPUT",        tok::tput,              parse_tput},
    {"TPBOX",       tok::tpbox,             parse_fixed},
    {"TIME$",       tok::set_time,          parse_date_time},
    {"TOPW",        tok::topw,              parse_fixed},
    {"TITLEW",      tok::titlew,            parse_infow},
    {"TRON",        tok::tron,              parse_tron},
    {"TROFF",       tok::troff,             parse_fixed},
    {"TOUCH",       tok::touch,             parse_fixed},
    {"TRY",         tok::try_head | O,      parse_try},
};
// "U" and "UN" are UNTIL; UNLOCK needs "UNL". The two store words share the token of WORD{, as
// signed and unsigned 16-bit stores write the same bits.
constexpr StatementKeyword kU[] = {
    {"UNTIL",       tok::until_test | C,    parse_until},
    {"UWORD{",      tok::poke_word,         parse_memory_store},
    {"USHORT{",     tok::poke_word,         parse_memory_store},
    {"UNLOCK",      13,                     parse_lock},
};
// The 1 tells parse_void() to leave out the conversion to integer that it adds for "~".
constexpr StatementKeyword kV[] = {
    {"VOID",        1,                      parse_void},
    {"VTAB",        tok::vtab,              parse_fixed},
};
// "W" is WHILE, "WE" is WEND and "WR" is WRAP; WRITE needs "WRI".
constexpr StatementKeyword kW[] = {
    {"WHILE",       tok::while_test | O,    parse_while},
    {"WEND",        tok::wend_jump | C,     parse_wend},
    {"WORD{",       tok::poke_word,         parse_memory_store},
    {"WIN",         tok::win,               parse_win},
    {"WRAP",        tok::wrap,              parse_on_off},
    {"WRITE",       0,                      parse_write},
};
// Its number continues the operation codes: 6 is OR, 7 is AND, 8 is XOR.
constexpr StatementKeyword kX[] = {
    {"XOR",         8,                      parse_assign_keyword},
};
// Single signs match without a following blank, so "?x" and "@p" work. _ESI must precede _ES: a
// complete keyword is accepted even when more letters follow, so with the rows swapped "_ESI"
// would be taken as _ES with the "I" left over. "{" alone stores a long, just like LONG{.
constexpr StatementKeyword kOther1[] = {
    {"$",           0,                      parse_dollar_comment},
    {"?",           0,                      parse_print},
    {".",           0,                      parse_dot_line},
    {"{",           tok::poke_long,         parse_memory_store},
    {"_AX",         tok::set_reg_ax,        parse_register_assignment},
    {"_BX",         tok::set_reg_bx,        parse_register_assignment},
    {"_CX",         tok::set_reg_cx,        parse_register_assignment},
    {"_DX",         tok::set_reg_dx,        parse_register_assignment},
    {"_AL",         tok::set_reg_al,        parse_register_assignment},
    {"_BL",         tok::set_reg_bl,        parse_register_assignment},
    {"_CL",         tok::set_reg_cl,        parse_register_assignment},
    {"_DL",         tok::set_reg_dl,        parse_register_assignment},
    {"_AH",         tok::set_reg_ah,        parse_register_assignment},
    {"_BH",         tok::set_reg_bh,        parse_register_assignment},
    {"_CH",         tok::set_reg_ch,        parse_register_assignment},
    {"_DH",         tok::set_reg_dh,        parse_register_assignment},
    {"_EAX",        tok::set_reg_eax,       parse_register_assignment},
    {"_EBX",        tok::set_reg_ebx,       parse_register_assignment},
    {"_ECX",        tok::set_reg_ecx,       parse_register_assignment},
    {"_EDX",        tok::set_reg_edx,       parse_register_assignment},
    {"_SI",         tok::set_reg_si,        parse_register_assignment},
    {"_ESI",        tok::set_reg_esi,       parse_register_assignment},
    {"_DI",         tok::set_reg_di,        parse_register_assignment},
    {"_EDI",        tok::set_reg_edi,       parse_register_assignment},
    {"_BP",         tok::set_reg_bp,        parse_register_assignment},
    {"_EBP",        tok::set_reg_ebp,       parse_register_assignment},
    {"_FL",         tok::set_reg_fl,        parse_register_assignment},
    {"_EFL",        tok::set_reg_efl,       parse_register_assignment},
    {"_DS",         tok::set_reg_ds,        parse_register_assignment},
    {"_ES",         tok::set_reg_es,        parse_register_assignment},
    {"_FS",         tok::set_reg_fs,        parse_register_assignment},
    {"_GS",         tok::set_reg_gs,        parse_register_assignment},
    {"~",           0,                      parse_void},
    {"@",           tok::gosub,             parse_gosub},
    {">",           0 | O,                  parse_folded_header},
    {"_DATA",       tok::set_data_address,  parse_register_assignment},
};
// Tried only when the first list of other characters has no match.
constexpr StatementKeyword kOther2[] = {
    {"-",           0,                      parse_member},
};
// clang-format on

constexpr std::span<const StatementKeyword> kLists[28] = {
    kA, kB, kC, kD, kE, kF, kG, kH, kI, {}, kK, kL, kM,      kN,
    kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, {}, {}, kOther1, kOther2,
};

// Returns the entry and the count of characters used, or a null keyword if nothing fits. The
// pointer refers to the static tables and stays valid. The input must end with a zero byte.
KeywordMatch match_in(std::span<const StatementKeyword> list, const char* input) {
    KeywordMatch abbreviation{};
    for (const StatementKeyword& kw : list) {
        size_t k = 0;
        // Input is folded to upper case, so the table words must be upper case. The terminating
        // zero equals no keyword character, so the comparison stops there and never reads past it.
        while (k < kw.word.size() &&
               LineTokenizer::fold(static_cast<unsigned char>(input[k])) == static_cast<unsigned char>(kw.word[k]))
            ++k;
        auto next = static_cast<unsigned char>(input[k]);
        // Only a blank or the end of the input closes an abbreviation. "P #1" is therefore PRINT,
        // but "P#1" is not, since "#" follows the letter directly.
        bool word_ends = next == 0 || LineTokenizer::is_blank(next);
        // With no abbreviation noted so far, a complete keyword wins whatever follows it, which is
        // how "PRINT#1" is found with length 5.
        if (k == kw.word.size()) {
            // A word typed in full wins over an earlier keyword it abbreviates ("_ES" is
            // not "_ESI").
            if (!abbreviation.keyword || word_ends) return {&kw, static_cast<int>(k)};
            // An earlier keyword already covers the whole typed word and this one only its
            // beginning, so the earlier find stands.
            continue;
        }
        // Only the first candidate is noted, and the search goes on because a later row may be the
        // typed word in full. The test for k above 0 keeps empty input from matching the first
        // row.
        if (k > 0 && word_ends && !abbreviation.keyword) abbreviation = {&kw, static_cast<int>(k)};
    }
    // The length here is that of the typed letters: "PL 1,2" gives PLOT with 2, not 4.
    return abbreviation;
}

}  // namespace

// Lists 0 to 25 belong to the letters A to Z, 26 and 27 to other characters. The index is not
// checked, so it must lie in 0 to 27.
std::span<const StatementKeyword> statement_keyword_list(int list) { return kLists[list]; }

KeywordMatch find_statement_keyword(const char* input) {
    auto first = LineTokenizer::fold(static_cast<unsigned char>(input[0]));
    // J, Y and Z have empty lists, so words starting with them come back without a keyword. A
    // letter never falls through to the other two lists.
    if (first >= 'A' && first <= 'Z') return match_in(kLists[first - 'A'], input);
    KeywordMatch m = match_in(kOther1, input);
    // The second list holds only "-", which no entry in the first one starts with, so a record
    // member line is found here.
    if (!m.keyword) m = match_in(kOther2, input);
    return m;
}

}  // namespace lyn::tokenizer
