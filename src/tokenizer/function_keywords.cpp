// The function keyword table. Order inside a list matters: the first keyword
// the text starts with is the candidate, so longer keywords that share a
// beginning with a shorter one come first ("INTR INT{ INT", "LOG10 LOG2 LOG").
#include "tokenizer/function_keywords.h"

#include <array>

#include "tokenizer/token_catalogue.h"

namespace lyn::tokenizer {

namespace tok = tokens::tok;

namespace {

using K = FunctionKeyword;

// clang-format off
// {keyword, token or class parameter, class}
constexpr K kA[] = {
    {"ABS", tok::real_abs, 1}, {"ADD", tok::int_add, 7}, {"ARSINH", tok::real_arsinh, 1},
    {"ARCOSH", tok::real_arcosh, 1}, {"ARTANH", tok::real_artanh, 1}, {"ASIN", tok::real_asin, 1},
    {"ACOS", tok::real_acos, 1}, {"ATAN", tok::real_atan, 1}, {"ATN", tok::real_atan, 1}, {"AND", tok::int_and, 7},
    {"ASC", tok::str_asc, 30}, {"ARRPTR", 0, 34}, {"ALERT", tok::alert, 53}};
// BOUNDW, BOUNDC and BOUNDB must stay ahead of BOUND. Otherwise BOUNDW( would match BOUND, see the
// letter W after it and be refused without a look at the later entries.
constexpr K kB[] = {
    {"BYTE{", tok::peek_byte, 27}, {"BYTE", tok::int_byte, 3}, {"BSET", tok::int_bset, 4}, {"BCLR", tok::int_bclr, 4},
    {"BCHG", tok::int_bchg, 4}, {"BTST", tok::int_btst, 4}, {"BOUNDW", tok::bound_word, 3},
    {"BOUNDC", tok::bound_card, 3}, {"BOUNDB", tok::bound_byte, 3}, {"BOUND", tok::bound, 5},
    {"BASEPAGE", tok::basepage, 16}};
// CVDMBF and CVSMBF stand before CVD and CVS, and COSH and COSQ before COS, because the shorter
// word would end the search. CARD{ comes before CARD for the same reason: the brace is part of the
// keyword.
constexpr K kC[] = {
    {"CARD{", tok::peek_card, 27}, {"CARD", tok::int_card, 3}, {"COMBIN", tok::real_combin, 9},
    {"COSH", tok::real_cosh, 1}, {"COSQ", tok::real_cosq, 1}, {"COS", tok::real_cos, 1}, {"CEIL", tok::real_ceil, 1},
    {"CVI", tok::str_cvi, 30}, {"CVL", tok::str_cvl, 30}, {"CVDMBF", tok::str_cvdmbf, 31},
    {"CVSMBF", tok::str_cvsmbf, 31}, {"CVD", tok::str_cvd, 31}, {"CVS", tok::str_cvs, 31},
    {"CINT", tok::real_cint, 14}, {"CFLOAT", tok::int_cfloat, 12}, {"CRSLIN", tok::crslin, 16},
    {"CRSCOL", tok::crscol, 16}, {"C:", tok::call_c, 50}};
// No keyword here begins another, so their order is free. A plain DIM, if ever added, would have
// to follow DIM?.
constexpr K kD[] = {
    {"DPEEK", tok::peek_word, 8}, {"DIV", tok::int_div, 4}, {"DEG", tok::real_deg, 1},
    {"DOUBLE{", tok::peek_double, 26}, {"DIM?", tok::dim_query, 37}, {"DFREE", tok::dfree, 3},
    {"DRAW", tok::draw_query, 12}};
// EQV is also an infix operator of the expression levels. This entry is its function form, and
// class 4 needs a parenthesis after the word.
constexpr K kE[] = {
    {"EVEN", tok::int_even, 3}, {"EXP", tok::real_exp, 1}, {"EQV", tok::int_eqv, 4}, {"EOF", tok::file_eof, 38},
    {"EXIST", tok::file_exist, 30}, {"ERR", tok::err, 16}, {"EXEC", tok::exec, 54}};
// FN ends with a letter, so a name must be set apart from it: FNABC is refused here because a
// letter follows directly.
constexpr K kF[] = {
    {"FLOOR", tok::real_floor, 1}, {"FRAC", tok::real_frac, 1}, {"FIX", tok::real_trunc, 1},
    {"FACT", tok::real_fact, 12}, {"FRE", tok::fre, 29}, {"FALSE", 0, 39}, {"FSFIRST", tok::fsfirst, 46},
    {"FSNEXT", tok::fsnext, 47}, {"FSETDTA", tok::fsetdta, 48}, {"FGETDTA", tok::fgetdta, 49},
    {"FN", tok::call_function, 52}, {"FATAL", tok::fatal, 16}, {"FSATTR", 0, 56}, {"FGATTR", 0, 57},
    {"FROUND", 0, 60}};
constexpr K kG[] = {
    {"GETSIZE", tok::getsize, 6}};
// The tokens are the same as those of LOWORD and LOCARD; only the class number tells the high half
// from the low one.
constexpr K kH[] = {
    {"HIWORD", tok::int_word, 55}, {"HICARD", tok::int_card, 55}};
// The second field of the INP entries is a parameter: 2 for INP%, 1 for INP&, 0 for INP| and plain
// INP. The suffixed forms come first because a symbol does not stop the plain word from matching,
// which would leave the suffix unread.
constexpr K kI[] = {
    {"INTR", tok::intr, 44}, {"INT{", tok::peek_word, 27}, {"INT", tok::real_floor, 1}, {"IMIN", tok::int_min, 10},
    {"IMAX", tok::int_max, 10}, {"IMP", tok::int_imp, 4}, {"INSTR", tok::str_instr, 32}, {"INP%", 2, 40},
    {"INP&", 1, 40}, {"INP|", 0, 40}, {"INP", 0, 40}};
// A digit after the word does not refuse it, so LOG ahead of LOG10 would be taken and leave 10 in
// the input. LOCARD and LOCK precede LOC because there the following letter would refuse them.
constexpr K kL[] = {
    {"LONG{", tok::peek_long, 27}, {"LPEEK", tok::peek_long, 8}, {"LOG10", tok::real_log10, 1},
    {"LOG2", tok::real_log2, 1}, {"LOG", tok::real_log, 1}, {"LEN", tok::str_len, 42}, {"LOCARD", tok::int_card, 3},
    {"LOCK", 9, 62}, {"LOC", tok::file_loc, 38}, {"LOF", tok::file_lof, 38}, {"LPOS", tok::lpos, 3},
    {"LOWORD", tok::int_word, 3}};
constexpr K kM[] = {
    {"MUL", tok::int_mul, 7}, {"MOD", tok::int_mod, 4}, {"MIN", tok::real_min, 11}, {"MAX", tok::real_max, 11},
    {"MOUSEX", tok::mouse_x, 16}, {"MOUSEY", tok::mouse_y, 16}, {"MOUSEK", tok::mouse_k, 16},
    {"MENU", tok::menu_value, 3}, {"MALLOC", tok::malloc, 3}, {"MFREE", tok::mfree, 8}, {"MSHRINK", tok::mshrink, 51},
    {"MAKELONG", tok::make_long, 4}};
// Class 22 stands without a parenthesis, so NOT works as a prefix on whatever follows.
constexpr K kN[] = {
    {"NOT", tok::int_not, 22}};
constexpr K kO[] = {
    {"ODD", tok::int_odd, 3}, {"OR", tok::int_or, 7}};
// POINT and PTST are two spellings of one function, with the same token and class.
constexpr K kP[] = {
    {"PEEK", tok::peek_byte, 8}, {"PRED", tok::int_pred, 3}, {"PERMUT", tok::real_permut, 9},
    {"PI", tok::real_pi, 17}, {"POPUP", tok::popup, 43}, {"POINT", tok::point, 4}, {"PTST", tok::point, 4},
    {"POS", tok::text_pos, 3}, {"P:", tok::call_p, 50}};
// RANDOM precedes RAND, and the & and | forms of ROL and ROR precede the plain words. RND has a
// class of its own that may stand without a parenthesis.
constexpr K kR[] = {
    {"RANDOM", 0, 28}, {"ROL&", tok::int_rol_word, 4}, {"ROL|", tok::int_rol_byte, 4}, {"ROL", tok::int_rol, 4},
    {"ROR&", tok::int_ror_word, 4}, {"ROR|", tok::int_ror_byte, 4}, {"ROR", tok::int_ror, 4},
    {"RAND", tok::int_rand, 3}, {"RND", tok::real_rnd, 13}, {"ROUND", tok::real_round, 15}, {"RAD", tok::real_rad, 1},
    {"RINSTR", tok::str_rinstr, 32}, {"RC_INTERSECT", tok::rc_intersect, 45}};
// The same rule orders SHL& and SHL| before SHL, SHR& and SHR| before SHR, SINH and SINQ before
// SIN, and SHORT{ before SHORT.
constexpr K kS[] = {
    {"SUCC", tok::int_succ, 3}, {"SWAP", tok::int_swap_halves, 3}, {"SUB", tok::int_sub, 4},
    {"SHL&", tok::int_shl_word, 4}, {"SHL|", tok::int_shl_byte, 4}, {"SHL", tok::int_shl, 4},
    {"SHR&", tok::int_shr_word, 4}, {"SHR|", tok::int_shr_byte, 4}, {"SHR", tok::int_shr, 4},
    {"SQR", tok::real_sqr, 1}, {"SINGLE{", tok::peek_single, 26}, {"SINH", tok::real_sinh, 1},
    {"SINQ", tok::real_sinq, 1}, {"SIN", tok::real_sin, 1}, {"SGN", tok::real_sgn, 14}, {"SCALE", tok::scale, 5},
    {"SHORT{", tok::peek_word, 27}, {"SHORT", tok::int_word, 3}, {"SYSTEM", tok::shell, 30}, {"STICK", 4, 58},
    {"STRIG", 5, 58}};
// TANH must precede TAN.
constexpr K kT[] = {
    {"TRUNC", tok::real_trunc, 1}, {"TANH", tok::real_tanh, 1}, {"TAN", tok::real_tan, 1},
    {"TIMER", tok::real_timer, 16}, {"TRUE", 16383, 39}};
constexpr K kU[] = {
    {"USHORT{", tok::peek_card, 27}, {"USHORT", tok::int_card, 3}, {"UWORD{", tok::peek_card, 27},
    {"UWORD", tok::int_card, 3}, {"UNLOCK", tok::peek_byte, 10}};
// VAL? must precede VAL, which would otherwise match and leave the question mark behind.
constexpr K kV[] = {
    {"VARIAT", tok::real_permut, 9}, {"VARPTR", 0, 36}, {"V:", 0, 35}, {"VAL?", tok::val_query, 30},
    {"VAL", tok::str_val, 31}};
constexpr K kW[] = {
    {"WORD{", tok::peek_word, 27}, {"WORD", tok::int_word, 3}, {"WIND_FIND", tok::wind_find, 4},
    {"WIND_GET", tok::wind_get, 3}};
constexpr K kX[] = {
    {"XOR", tok::int_xor, 4}};
// _ESI and _ESP stand before _ES, and _CX, _CL, _CH and _CS before _C. The lower-case letters in
// _Huge and _Share do no harm, as the search folds both sides.
constexpr K kOther[] = {
    {"(", 0, 18}, {"+", 0, 19}, {"-", tok::real_neg, 19}, {"!", tok::real_not, 20}, {"~", tok::int_not, 21},
    {"&", 0, 23}, {"%", 0, 24}, {"$", 0, 25}, {"{", tok::peek_long, 41}, {"_AX", tok::reg_ax, 16},
    {"_BX", tok::reg_bx, 16}, {"_CX", tok::reg_cx, 16}, {"_DX", tok::reg_dx, 16}, {"_AL", tok::reg_al, 16},
    {"_BL", tok::reg_bl, 16}, {"_CL", tok::reg_cl, 16}, {"_DL", tok::reg_dl, 16}, {"_AH", tok::reg_ah, 16},
    {"_BH", tok::reg_bh, 16}, {"_CH", tok::reg_ch, 16}, {"_DH", tok::reg_dh, 16}, {"_EAX", tok::reg_eax, 16},
    {"_EBX", tok::reg_ebx, 16}, {"_ECX", tok::reg_ecx, 16}, {"_EDX", tok::reg_edx, 16}, {"_SI", tok::reg_si, 16},
    {"_ESI", tok::reg_esi, 16}, {"_DI", tok::reg_di, 16}, {"_EDI", tok::reg_edi, 16}, {"_BP", tok::reg_bp, 16},
    {"_EBP", tok::reg_ebp, 16}, {"_SP", tok::reg_sp, 16}, {"_ESP", tok::reg_esp, 16}, {"_IP", tok::reg_ip, 16},
    {"_EIP", tok::reg_eip, 16}, {"_FL", tok::reg_fl, 16}, {"_EFL", tok::reg_efl, 16}, {"_CS", tok::reg_cs, 16},
    {"_DS", tok::reg_ds, 16}, {"_ES", tok::reg_es, 16}, {"_FS", tok::reg_fs, 16}, {"_GS", tok::reg_gs, 16},
    {"_SS", tok::reg_ss, 16}, {"*", 0, 33}, {"_X", tok::sys_x, 16}, {"_Y", tok::sys_y, 16}, {"_C", tok::sys_c, 16},
    {"_TS", tok::sys_ts, 16}, {"_MD", tok::sys_md, 16}, {"_ADAP", tok::sys_adap, 16}, {"_PSP", tok::basepage, 16},
    {"_FILE", tok::file_handle, 3}, {"@", tok::call_function, 52}, {"_DATA", tok::data_address, 16}, {"_Huge", 6, 59},
    {"_Share", 8, 61}};
// clang-format on

const std::array<std::span<const K>, kFunctionLists> kLists = {
    kA, kB, kC, kD, kE, kF, kG, kH, kI, {}, {}, kL, kM, kN, kO, kP, {}, kR, kS, kT, kU, kV, kW, kX, {}, {}, kOther};

// Classes whose keyword stands without "(".
constexpr bool free_standing(uint8_t c) {
    // Classes 26 and 27 are listed because their keywords already end with an opening brace, and
    // 18 because its keyword is the parenthesis itself.
    return c == 0 || c == 13 || (c >= 16 && c <= 27) || c == 33 || c == 35 || c == 39 || c == 41 || c == 50 ||
           c == 52 || c == 61;
}

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The index is not checked; it must lie between 0 and kFunctionLists - 1. Letters without
// keywords, such as J and Q, give an empty span.
std::span<const FunctionKeyword> function_keyword_list(int list) { return kLists[static_cast<size_t>(list)]; }

// A letter gives its distance from A in either case, so c selects list 2. Anything else, such as _
// or @, selects the last list.
int function_list_of(unsigned char first) {
    unsigned char c = fold(first);
    return (c >= 'A' && c <= 'Z') ? c - 'A' : kFunctionLists - 1;
}

const FunctionKeyword* find_function_keyword(const char* text, size_t length) {
    if (length == 0) return nullptr;
    for (const K& k : kLists[static_cast<size_t>(function_list_of(static_cast<unsigned char>(text[0])))]) {
        // The text need not end with a zero byte, so a keyword longer than what is left is skipped
        // before its characters are compared.
        if (k.word.size() > length) continue;
        size_t i = 0;
        while (i < k.word.size() &&
               fold(static_cast<unsigned char>(text[i])) == fold(static_cast<unsigned char>(k.word[i])))
            ++i;
        if (i < k.word.size()) continue;
        bool ends_with_letter = is_letter(static_cast<unsigned char>(k.word.back()));
        // This gives up instead of trying the next entry, which is why the order within a list
        // decides the result. For SINUS the entry SIN matches, the U follows, and the caller gets
        // null and can read a name.
        if (ends_with_letter && i < length && is_letter(static_cast<unsigned char>(text[i]))) return nullptr;
        // The pointer leads into the static table, so it stays valid and the caller does not own
        // it.
        return &k;
    }
    return nullptr;
}

// A new class needs a parenthesis unless it is added to free_standing().
bool class_needs_parenthesis(uint8_t syntax_class) { return !free_standing(syntax_class); }

}  // namespace lyn::tokenizer
