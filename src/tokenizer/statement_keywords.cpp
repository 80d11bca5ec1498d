// The statement keyword table, list by list in the order that decides abbreviations.
#include "tokenizer/statement_keywords.h"

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/statement_forms.h"

namespace lyn::tokenizer {

namespace {

// These flags are ORed into the token word of a row. O stands on rows such as FOR, IF and TRY, C
// on rows such as NEXT, WEND and CATCH. Token numbers in the tables run up to 1046, which takes
// eleven bits, so the flag bits have to stay clear of those for the number and the flags to remain
// separable.
constexpr uint16_t O = kOpeningFlag;
constexpr uint16_t C = kClosingFlag;
// For keywords that end one branch and begin the next at the same nesting level: CASE, ELSE,
// DEFAULT and OTHERWISE.
constexpr uint16_t OC = kOpeningFlag | kClosingFlag;

// Within each list the order matters: the first keyword the typed word abbreviates wins
// ("P" is PRINT, "PL" is PLOT).
// clang-format off
constexpr StatementKeyword kA[] = {
    // word         token word   handler
    {"ADD",         2,           parse_assign_keyword},
    {"AND",         7,           parse_assign_keyword},
    {"ARRAYFILL",   532,         parse_arrayfill},
    {"ALERT",       584,         parse_alert},
};
// The brace is part of the word in entries like "BYTE{", so "BYTE{a}=1" matches with length 5,
// while a name such as "BYTE1=5" matches nothing in this list. "BYTE" followed by a blank still
// counts as an abbreviation, and then the length is 4, without the brace.
constexpr StatementKeyword kB[] = {
    {"BOX",         536,         parse_fixed},
    {"BYTE{",       283,         parse_memory_store},
    {"BMOVE",       582,         parse_fixed},
    {"BPUT",        591,         parse_fixed},
    {"BGET",        590,         parse_fixed},
    {"BSAVE",       592,         parse_fixed},
    {"BLOAD",       593,         parse_fixed},
    {"BOUNDARY",    1028,        parse_fixed},
    {"BEEP",        0,           parse_beep},
};
// "C" gives CASE, "CL" gives CLOSE and "CHD" gives CHDIR, because each is the first row to fit. A
// new row placed above one of them can change what existing short forms mean. CHGC has the same
// token and handler as GC.
constexpr StatementKeyword kC[] = {
    {"CASE",        0 | OC,      parse_case},
    {"CARD{",       284,         parse_memory_store},
    {"CURVE",       326,         parse_fixed},
    {"CHAR{",       487,         parse_memory_store},
    {"COLOR",       28,          parse_color},
    {"CIRCLE",      540,         parse_circle},
    {"CLOSE",       553,         parse_close},
    {"CHDIR",       574,         parse_fixed},
    {"CHGC",        578,         parse_fixed},
    {"CLR",         0,           parse_clr},
    {"CLIP",        683,         parse_clip},
    {"CLS",         807,         parse_fixed},
    {"CLEAR",       831,         parse_clear},
    {"CALL",        923,         parse_call},
    {"CHDRIVE",     949,         parse_chdrive},
    {"CHAIN",       967,         parse_fixed},
    {"CONT",        1008,        parse_fixed},
    {"CATCH",       1046 | C,    parse_fixed},
};
// The number in a row is the argument for its handler, not necessarily a token. For the
// parse_deftype rows it goes to set_default_type: DEFWRD "a-c" sets letters 0 to 2 to kind 3.
// parse_data ignores its argument and emits 666 itself, so changing the number in the DATA row
// alone would not change the tokens. "D" gives DATA, "DE" gives DEC and "DEF" gives DEFNUM.
constexpr StatementKeyword kD[] = {
    {"DATA",        666,         parse_data},
    {"DO",          0 | O,       parse_do},
    {"DEC",         10,          parse_assign_keyword},
    {"DIM",         0,           parse_dim},
    {"DIV",         5,           parse_assign_keyword},
    {"DPOKE",       284,         parse_fixed},
    {"DEFNUM",      474,         parse_fixed},
    {"DEFMOUSE",    596,         parse_fixed},
    {"DEFLINE",     0,           parse_defline},
    {"DIR",         654,         parse_dir},
    {"DEFFILL",     803,         parse_deffill},
    {"DATE$",       810,         parse_date_time},
    {"DRAW",        0,           parse_draw},
    {"DELAY",       835,         parse_delay},
    {"DEFAULT",     911 | OC,    parse_default},
    {"DRAGBOX",     832,         parse_dragbox},
    {"DEFINT",      1,           parse_deftype},  // the token word is the default kind
    {"DEFWRD",      3,           parse_deftype},
    {"DEFBYT",      4,           parse_deftype},
    {"DEFBIT",      2,           parse_deftype},
    {"DEFLNG",      1,           parse_deftype},
    {"DEFFLT",      0,           parse_deftype},
    {"DEFSNG",      0,           parse_deftype},
    {"DEFDBL",      0,           parse_deftype},
    {"DEFSTR",      5,           parse_deftype},
    {"DEFFN",       0,           parse_deffn},
    {"DELETE",      995,         parse_delete},
    {"DEFTEXT",     0,           parse_deftext},
};
// "E" gives ELSE, "EN" gives END, "EX" gives EXIT and "ED" gives EDIT rather than EDIR. Rows with
// 0, such as ERASE and EGET, leave the choice of tokens to their handlers.
constexpr StatementKeyword kE[] = {
    {"ELSE",        236 | OC,    parse_else},
    {"END",         238 | C,     parse_end},
    {"EXIT",        149,         parse_exit},
    {"ERASE",       0,           parse_erase},
    {"ELLIPSE",     544,         parse_ellipse},
    {"EPUSH",       670,         parse_epush},
    {"EGET",        0,           parse_eget},
    {"EKILL",       673,         parse_fixed},
    {"EAVAIL",      674,         parse_target_statement},
    {"EDIT",        942,         parse_fixed},
    {"EPOP",        676,         parse_epop},
    {"EPARSAVE",    677,         parse_fixed},
    {"EPARLOAD",    678,         parse_fixed},
    {"EMEMPUSH",    0,           parse_emempush},
    {"EMEMGET",     0,           parse_ememget},
    {"EMEMPOP",     0,           parse_emempop},
    {"EMSGET",      885,         parse_emsget},
    {"EMSPUT",      886,         parse_emsput},
    {"EXPROC",      963,         parse_fixed},
    {"EDIR",        675,         parse_fixed},
    {"ERROR",       1012,        parse_fixed},
    {"EXEC",        1019,        parse_exec},
};
// FILES shares parse_dir with DIR and differs from it only by the token word, 653 against 654. The
// 11 of FLUSH is also the number of SHR, which goes to another handler: a small number has a
// meaning only together with the handler in its row.
constexpr StatementKeyword kF[] = {
    {"FOR",         0 | O,       parse_for},
    {"FILES",       653,         parse_dir},
    {"FUNCTION",    914 | O,     parse_function},
    {"FIELD",       0,           parse_field},
    {"FULLW",       927,         parse_fixed},
    {"FILL",        812,         parse_fill},
    {"FREEFONT",    941,         parse_fixed},
    {"FLUSH",       11,          parse_flush},
};
// "G" gives GRAPHMODE, "GO" gives GOSUB, and GOTO needs at least "GOT".
constexpr StatementKeyword kG[] = {
    {"GRAPHMODE",   29,          parse_fixed},
    {"GC",          578,         parse_fixed},
    {"GET",         611,         parse_get},
    {"GOSUB",       570,         parse_gosub},
    {"GOTO",        999,         parse_goto},
};
constexpr StatementKeyword kH[] = {
    {"HIDEM",       682,         parse_fixed},
    {"HTAB",        806,         parse_fixed},
    {"HARDCOPY",    993,         parse_fixed},
};
// "I" gives IF and "IN" gives INPUT, so INC has to be typed in full and INFOW needs at least
// "INF".
constexpr StatementKeyword kI[] = {
    {"IF",          235 | O,     parse_if},
    {"INPUT",       550,         parse_input},
    {"INC",         9,           parse_assign_keyword},
    {"INT{",        284,         parse_memory_store},
    {"INFOW",       842,         parse_infow},
    {"INSERT",      994,         parse_insert},
};
// KEYGET and KEYTEST share their handler with EAVAIL and are told apart by the token word.
constexpr StatementKeyword kK[] = {
    {"KEYGET",      945,         parse_target_statement},
    {"KEYTEST",     946,         parse_target_statement},
    {"KILL",        577,         parse_kill},
};
// LPRINT uses the handler of PRINT with 1 in place of 0. LOCATE and LOCAXY are two spellings of
// one row, while LOCAYX has a handler of its own. "L" and "LO" both give LOOP, "LOC" gives LOCAL
// and "LP" gives LPOKE, so LPRINT needs at least "LPR".
constexpr StatementKeyword kL[] = {
    {"LOOP",        0 | C,       parse_loop},
    {"LET",         0,           parse_assign_keyword},
    {"LINE",        276,         parse_line},
    {"LPOKE",       285,         parse_fixed},
    {"LONG{",       285,         parse_memory_store},
    {"LSET",        483,         parse_lset},
    {"LOCAL",       0,           parse_local},
    {"LOAD",        614,         parse_load},
    {"LOCATE",      0,           parse_locate},
    {"LPRINT",      1,           parse_print},
    {"LOCAXY",      0,           parse_locate},
    {"LOCAYX",      0,           parse_locayx},
    {"LIST",        1039,        parse_fixed},
    {"LLIST",       1040,        parse_fixed},
    {"LOCK",        12,          parse_lock},
};
// "M" gives MAT, "ME" gives MENU, "MEM" gives MEMBFILL and "MEMO" gives MEMOR.
constexpr StatementKeyword kM[] = {
    {"MAT",         0,           parse_mat},
    {"MUL",         4,           parse_assign_keyword},
    {"MID$",        156,         parse_mid},
    {"MKDIR",       576,         parse_fixed},
    {"MKGC",        579,         parse_fixed},
    {"MOUSE",       588,         parse_mouse},
    {"MENU",        686,         parse_menu},
    {"MOVEW",       829,         parse_fixed},
    {"MEMBFILL",    863,         parse_fixed},
    {"MEMWFILL",    864,         parse_fixed},
    {"MEMLFILL",    865,         parse_fixed},
    {"MEMAND",      866,         parse_fixed},
    {"MEMOR",       867,         parse_fixed},
    {"MEMXOR",      868,         parse_fixed},
    {"MONITOR",     954,         parse_monitor},
    {"MODE",        1031,        parse_fixed},
};
// NAME has the same token and handler as RENAME in the R list, so a change to one row belongs in
// the other too.
constexpr StatementKeyword kN[] = {
    {"NEXT",        0 | C,       parse_next},
    {"NEW",         951,         parse_fixed},
    {"NAME",        1014,        parse_name},
};
// "O" gives OPEN. OR and ON are found when typed in full, since the rows before them stop matching
// at the second letter. OTHERWISE repeats the token, flags and handler of DEFAULT.
constexpr StatementKeyword kO[] = {
    {"OPEN",        555,         parse_open},
    {"OR",          6,           parse_assign_keyword},
    {"OUT",         0,           parse_out},
    {"OPTION",      0,           parse_option},
    {"OTHERWISE",   911 | OC,    parse_default},
    {"ON",          0,           parse_on},
};
// PRINT stands first so that "P" and "PR" reach it; PRBOX then needs "PRB" and PROCEDURE "PRO".
// PEEKEVENT and PEEK_EVENT are two spellings of one statement. PAUSE and DELAY share token 835 but
// have different handlers.
constexpr StatementKeyword kP[] = {
    {"PRINT",       0,           parse_print},
    {"PLOT",        275,         parse_fixed},
    {"POKE",        489,         parse_poke},
    {"POLYLINE",    534,         parse_polyline},
    {"POLYFILL",    535,         parse_polyline},
    {"PBOX",        538,         parse_fixed},
    {"PRBOX",       539,         parse_fixed},
    {"PCIRCLE",     542,         parse_circle},
    {"PELLIPSE",    546,         parse_ellipse},
    {"PROCEDURE",   572 | O,     parse_procedure},
    {"PUT",         612,         parse_put},
    {"PAUSE",       835,         parse_fixed},
    {"PEEKEVENT",   903,         parse_fixed},
    {"PEEK_EVENT",  903,         parse_fixed},
    {"PSET",        928,         parse_fixed},
    {"POPUP",       660,         parse_popup},
    {"PSAVE",       966,         parse_fixed},
};
// QUIT is the same statement as SYSTEM in the S list: token 955 and parse_monitor for both.
constexpr StatementKeyword kQ[] = {
    {"QSORT",       383,         parse_sort},
    {"QUIT",        955,         parse_monitor},
};
// REM also matches when text follows directly: "REMARK" gives REM with length 3. parse_rem then
// copies the remaining text and emits no token. The handler of RESUME takes no notice of the 1004,
// because it turns the line into a comment. "R" and "RE" give REPEAT, "REC" gives RECALL and "RES"
// gives RESTORE.
constexpr StatementKeyword kR[] = {
    {"REPEAT",      233 | O,     parse_fixed},
    {"RSET",        484,         parse_lset},
    {"RBOX",        537,         parse_fixed},
    {"RELSEEK",     565,         parse_seek},
    {"RETURN",      573 | C,     parse_return},
    {"RMDIR",       575,         parse_fixed},
    {"RMGC",        580,         parse_fixed},
    {"REM",         0,           parse_rem},
    {"READ",        667,         parse_read},
    {"RUBBERBOX",   833,         parse_rubberbox},
    {"RECALL",      930,         parse_recall},
    {"RESTORE",     985,         parse_restore},
    {"RECORD",      919,         parse_record},
    {"RESUME",      1004,        parse_resume},
    {"RENAME",      1014,        parse_name},
    {"RUN",         1015,        parse_run},
    {"RANDOMIZE",   1032,        parse_fixed},
};
// "S" gives SUB, "SE" gives SEEK, "SH" gives SHELL and "ST" gives STORE, so STOP has to be typed
// in full. SELECT and SWITCH are equal rows.
constexpr StatementKeyword kS[] = {
    {"SUB",         3,           parse_assign_keyword},
    {"SHELL",       655,         parse_shell},
    {"SWAP",        0,           parse_swap},
    {"SHR",         11,          parse_assign_keyword},
    {"SHL",         12,          parse_assign_keyword},
    {"SINGLE{",     286,         parse_memory_store},
    {"SHORT{",      284,         parse_memory_store},
    {"SSORT",       382,         parse_sort},
    {"SCREEN",      291,         parse_fixed},
    {"SEEK",        558,         parse_seek},
    {"SETCOLOR",    622,         parse_fixed},
    {"SHOWM",       681,         parse_fixed},
    {"SETTIME",     0,           parse_settime},
    {"SYSCOL",      813,         parse_fixed},
    {"SCROLL",      820,         parse_on_off},
    {"SIZEW",       830,         parse_fixed},
    {"SOUND",       836,         parse_fixed},
    {"SELECT",      0 | O,       parse_select},
    {"SWITCH",      0 | O,       parse_select},
    {"STORE",       929,         parse_store},
    {"STACKSIZE",   938,         parse_fixed},
    {"SYSTEM",      955,         parse_monitor},
    {"SAVE",        965,         parse_fixed},
    {"STOP",        1013,        parse_fixed},
    {"SETDRAW",     1027,        parse_fixed},
};
// "T" gives TEXT and "TR" gives TRON, which leaves TRY to its full form. parse_type emits 624 as a
// constant of its own, so the number in the TYPE row does not reach the tokens.
constexpr StatementKeyword kT[] = {
    {"TEXT",        87,          parse_text},
    {"TTEXT",       615,         parse_text},
    {"TYPE",        624,         parse_type},
    {"TCLIP",       793,         parse_clip},
    {"TBOX",        798,         parse_fixed},
    {"TCOLOR",      799,         parse_fixed},
    {"TGET",        800,         parse_tget},
    {"TPUT",        801,         parse_tput},
    {"TPBOX",       802,         parse_fixed},
    {"TIME$",       811,         parse_date_time},
    {"TOPW",        827,         parse_fixed},
    {"TITLEW",      841,         parse_infow},
    {"TRON",        989,         parse_tron},
    {"TROFF",       990,         parse_fixed},
    {"TOUCH",       1041,        parse_fixed},
    {"TRY",         1045 | O,    parse_try},
};
// UWORD{ and USHORT{ use the same token 284 as WORD{, SHORT{, CARD{ and INT{. The store does not
// distinguish signed from unsigned here.
constexpr StatementKeyword kU[] = {
    {"UNTIL",       234 | C,     parse_until},
    {"UWORD{",      284,         parse_memory_store},
    {"USHORT{",     284,         parse_memory_store},
    {"UNLOCK",      13,          parse_lock},
};
// The 1 is a switch for parse_void: VOID leaves out the extra token 1 before 656, while "~" passes
// 0 and gets it.
constexpr StatementKeyword kV[] = {
    {"VOID",        1,           parse_void},
    {"VTAB",        992,         parse_fixed},
};
// "W" gives WHILE, "WR" gives WRAP, and WRITE needs at least "WRI".
constexpr StatementKeyword kW[] = {
    {"WHILE",       229 | O,     parse_while},
    {"WEND",        230 | C,     parse_wend},
    {"WORD{",       284,         parse_memory_store},
    {"WIN",         814,         parse_win},
    {"WRAP",        796,         parse_on_off},
    {"WRITE",       0,           parse_write},
};
// "X" followed by a blank or the end of the input is taken as XOR; "X=5" matches nothing.
constexpr StatementKeyword kX[] = {
    {"XOR",         8,           parse_assign_keyword},
};
// Several rows are short forms of statements in the letter lists: "?" is PRINT, "@" is GOSUB and
// "{" is LONG{. The signs match whatever follows them, so "@name" needs no blank. "_ESI" has to
// stay before "_ES", otherwise typing "_ESI" would stop at the shorter word.
constexpr StatementKeyword kOther1[] = {
    {"$",           0,           parse_dollar_comment},
    {"?",           0,           parse_print},
    {".",           0,           parse_dot_line},
    {"{",           285,         parse_memory_store},
    {"_AX",         328,         parse_register_assignment},
    {"_BX",         329,         parse_register_assignment},
    {"_CX",         330,         parse_register_assignment},
    {"_DX",         331,         parse_register_assignment},
    {"_AL",         332,         parse_register_assignment},
    {"_BL",         333,         parse_register_assignment},
    {"_CL",         334,         parse_register_assignment},
    {"_DL",         335,         parse_register_assignment},
    {"_AH",         336,         parse_register_assignment},
    {"_BH",         337,         parse_register_assignment},
    {"_CH",         338,         parse_register_assignment},
    {"_DH",         339,         parse_register_assignment},
    {"_EAX",        340,         parse_register_assignment},
    {"_EBX",        341,         parse_register_assignment},
    {"_ECX",        342,         parse_register_assignment},
    {"_EDX",        343,         parse_register_assignment},
    {"_SI",         344,         parse_register_assignment},
    {"_ESI",        345,         parse_register_assignment},
    {"_DI",         346,         parse_register_assignment},
    {"_EDI",        347,         parse_register_assignment},
    {"_BP",         348,         parse_register_assignment},
    {"_EBP",        349,         parse_register_assignment},
    {"_FL",         350,         parse_register_assignment},
    {"_EFL",        351,         parse_register_assignment},
    {"_DS",         352,         parse_register_assignment},
    {"_ES",         353,         parse_register_assignment},
    {"_FS",         354,         parse_register_assignment},
    {"_GS",         355,         parse_register_assignment},
    {"~",           0,           parse_void},
    {"@",           570,         parse_gosub},
    {">",           0 | O,       parse_folded_header},
    {"_DATA",       1037,        parse_register_assignment},
};
// Tried only when the first list of other characters has no match.
constexpr StatementKeyword kOther2[] = {
    {"-",           0,           parse_member},
};
// clang-format on

constexpr std::span<const StatementKeyword> kLists[28] = {
    kA, kB, kC, kD, kE, kF, kG, kH, kI, {}, kK, kL, kM,
    kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, {}, {},
    kOther1, kOther2,
};

// Walks the list once and returns the row with the number of input characters it covers, or an
// empty match. The first abbreviation is only remembered, because a later row may still be the
// typed word in full. The returned pointer refers to the constant tables and so stays valid.
KeywordMatch match_in(std::span<const StatementKeyword> list, const char* input) {
    KeywordMatch abbreviation{};
    for (const StatementKeyword& kw : list) {
        size_t k = 0;
        // Counts the leading characters that agree, with only the input folded, so table words
        // must be written in upper case. The 0 at the end of the input stops the scan, as no
        // keyword contains one; the input therefore has to be terminated.
        while (k < kw.word.size() &&
               LineTokenizer::fold(static_cast<unsigned char>(input[k])) ==
                   static_cast<unsigned char>(kw.word[k]))
            ++k;
        auto next = static_cast<unsigned char>(input[k]);
        // Only a blank or the end of the input closes an abbreviation. P "A" gives PRINT with
        // length 1, but P"A" gives no match, since the quote follows the P directly. A full word
        // needs no such end: PRINT"A" gives PRINT with length 5.
        bool word_ends = next == 0 || LineTokenizer::is_blank(next);
        if (k == kw.word.size()) {
            // A word typed in full wins over an earlier keyword it abbreviates ("_ES" is
            // not "_ESI").
            if (!abbreviation.keyword || word_ends) return {&kw, static_cast<int>(k)};
            // An abbreviation is already held and the typed word goes on past this keyword, so
            // this is merely a shorter keyword at the start of a longer word. The earlier
            // abbreviation stands.
            continue;
        }
        // For "PL", PRINT agrees in one character but the next is "L", so it is passed over; PLOT
        // agrees in two and the word ends there. Testing that no abbreviation is held keeps the
        // first one. Without k > 0, empty input would count as an abbreviation of the first row.
        if (k > 0 && word_ends && !abbreviation.keyword) abbreviation = {&kw, static_cast<int>(k)};
    }
    // Reached when no full word was accepted; the keyword pointer is null if there was no
    // abbreviation either.
    return abbreviation;
}

}  // namespace

// The index must be 0 to 27 and is not checked. 0 to 25 stand for A to Z, with empty lists for J,
// Y and Z; 26 and 27 are the two lists of other characters.
std::span<const StatementKeyword> statement_keyword_list(int list) { return kLists[list]; }

// The input must start at the keyword itself, since leading blanks are not skipped. Empty input
// falls through both lists of other characters and yields a null keyword.
KeywordMatch find_statement_keyword(const char* input) {
    auto first = LineTokenizer::fold(static_cast<unsigned char>(input[0]));
    // A letter is looked up in its own list only, with no second attempt elsewhere, so a keyword
    // placed under the wrong letter would never be found.
    if (first >= 'A' && first <= 'Z') return match_in(kLists[first - 'A'], input);
    KeywordMatch m = match_in(kOther1, input);
    // "-INT x" has no match in the first list and reaches parse_member through the "-" row with
    // length 1, leaving the type word for that handler.
    if (!m.keyword) m = match_in(kOther2, input);
    return m;
}

}  // namespace lyn::tokenizer
