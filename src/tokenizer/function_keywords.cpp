// The function keyword table. Order inside a list matters: the first keyword
// the text starts with is the candidate, so longer keywords that share a
// beginning with a shorter one come first ("INTR INT{ INT", "LOG10 LOG2 LOG").
#include "tokenizer/function_keywords.h"

#include <array>

namespace lyn::tokenizer {

namespace {

using K = FunctionKeyword;

// clang-format off
//                         keyword        token  class
constexpr K kA[] = {{"ABS", 51, 1}, {"ADD", 65, 7}, {"ARSINH", 55, 1}, {"ARCOSH", 56, 1},
                    {"ARTANH", 57, 1}, {"ASIN", 24, 1}, {"ACOS", 25, 1}, {"ATAN", 27, 1},
                    {"ATN", 27, 1}, {"AND", 9, 7}, {"ASC", 441, 30}, {"ARRPTR", 0, 34},
                    {"ALERT", 584, 53}};
// BOUNDW, BOUNDC and BOUNDB must precede BOUND: find_function_keyword gives up as soon as a
// keyword matches but a letter follows, so with BOUND first the W of BOUNDW would end the search.
constexpr K kB[] = {{"BYTE{", 62, 27}, {"BYTE", 117, 3}, {"BSET", 126, 4}, {"BCLR", 127, 4},
                    {"BCHG", 128, 4}, {"BTST", 129, 4}, {"BOUNDW", 897, 3}, {"BOUNDC", 898, 3},
                    {"BOUNDB", 899, 3}, {"BOUND", 896, 5}, {"BASEPAGE", 944, 16}};
constexpr K kC[] = {{"CARD{", 290, 27}, {"CARD", 116, 3}, {"COMBIN", 110, 9}, {"COSH", 53, 1},
                    {"COSQ", 280, 1}, {"COS", 22, 1}, {"CEIL", 58, 1}, {"CVI", 442, 30},
                    {"CVL", 443, 30}, {"CVDMBF", 1051, 31}, {"CVSMBF", 1050, 31}, {"CVD", 445, 31},
                    {"CVS", 444, 31}, {"CINT", 609, 14}, {"CFLOAT", 610, 12}, {"CRSLIN", 804, 16},
                    {"CRSCOL", 805, 16}, {"C:", 922, 50}};
constexpr K kD[] = {{"DPEEK", 63, 8}, {"DIV", 68, 4}, {"DEG", 281, 1}, {"DOUBLE{", 289, 26},
                    {"DIM?", 533, 37}, {"DFREE", 947, 3}, {"DRAW", 1024, 12}};
constexpr K kE[] = {{"EVEN", 61, 3}, {"EXP", 92, 1}, {"EQV", 460, 4}, {"EOF", 977, 38},
                    {"EXIST", 1007, 30}, {"ERR", 978, 16}, {"EXEC", 1019, 54}};
constexpr K kF[] = {{"FLOOR", 59, 1}, {"FRAC", 85, 1}, {"FIX", 84, 1}, {"FACT", 109, 12},
                    {"FRE", 427, 29}, {"FALSE", 0, 39}, {"FSFIRST", 872, 46}, {"FSNEXT", 873, 47},
                    {"FSETDTA", 874, 48}, {"FGETDTA", 875, 49}, {"FN", 968, 52}, {"FATAL", 1029, 16},
                    {"FSATTR", 0, 56}, {"FGATTR", 0, 57}, {"FROUND", 0, 60}};
constexpr K kG[] = {{"GETSIZE", 939, 6}};
constexpr K kH[] = {{"HIWORD", 115, 55}, {"HICARD", 116, 55}};
// INTR and "INT{" must stay ahead of INT, and the INP forms with a suffix ahead of plain INP. INP
// ends in a letter and "%" is none, so plain INP would otherwise accept "INP%" and leave the
// suffix in the input.
constexpr K kI[] = {{"INTR", 661, 44}, {"INT{", 63, 27}, {"INT", 59, 1}, {"IMIN", 153, 10},
                    {"IMAX", 154, 10}, {"IMP", 457, 4}, {"INSTR", 478, 32}, {"INP%", 2, 40},
                    {"INP&", 1, 40}, {"INP|", 0, 40}, {"INP", 0, 40}};
// LOG10 and LOG2 need their place before LOG because a digit does not count as a continuing
// letter: LOG would match and leave "10" behind. LOCARD and LOCK precede LOC for the letter rule.
constexpr K kL[] = {{"LONG{", 64, 27}, {"LPEEK", 64, 8}, {"LOG10", 94, 1}, {"LOG2", 95, 1},
                    {"LOG", 93, 1}, {"LEN", 438, 42}, {"LOCARD", 116, 3}, {"LOCK", 9, 62},
                    {"LOC", 559, 38}, {"LOF", 976, 38}, {"LPOS", 1026, 3}, {"LOWORD", 115, 3}};
constexpr K kM[] = {{"MUL", 67, 7}, {"MOD", 83, 4}, {"MIN", 151, 11}, {"MAX", 152, 11},
                    {"MOUSEX", 585, 16}, {"MOUSEY", 586, 16}, {"MOUSEK", 587, 16}, {"MENU", 838, 3},
                    {"MALLOC", 924, 3}, {"MFREE", 925, 8}, {"MSHRINK", 926, 51}, {"MAKELONG", 155, 4}};
constexpr K kN[] = {{"NOT", 48, 22}};
constexpr K kO[] = {{"ODD", 60, 3}, {"OR", 10, 7}};
constexpr K kP[] = {{"PEEK", 62, 8}, {"PRED", 79, 3}, {"PERMUT", 111, 9}, {"PI", 14, 17},
                    {"POPUP", 660, 43}, {"POINT", 26, 4}, {"PTST", 26, 4}, {"POS", 1025, 3},
                    {"P:", 1034, 50}};
constexpr K kR[] = {{"RANDOM", 0, 28}, {"ROL&", 120, 4}, {"ROL|", 124, 4}, {"ROL", 113, 4},
                    {"ROR&", 121, 4}, {"ROR|", 125, 4}, {"ROR", 114, 4}, {"RAND", 150, 3},
                    {"RND", 148, 13}, {"ROUND", 81, 15}, {"RAD", 282, 1}, {"RINSTR", 583, 32},
                    {"RC_INTERSECT", 834, 45}};
// SINGLE{, SINH and SINQ stand before SIN, and the suffixed shifts before SHL and SHR, for the
// same reasons as in the other lists.
constexpr K kS[] = {{"SUCC", 80, 3}, {"SWAP", 112, 3}, {"SUB", 66, 4}, {"SHL&", 119, 4},
                    {"SHL|", 122, 4}, {"SHL", 12, 4}, {"SHR&", 118, 4}, {"SHR|", 123, 4},
                    {"SHR", 13, 4}, {"SQR", 11, 1}, {"SINGLE{", 288, 26}, {"SINH", 52, 1},
                    {"SINQ", 279, 1}, {"SIN", 21, 1}, {"SGN", 146, 14}, {"SCALE", 278, 5},
                    {"SHORT{", 63, 27}, {"SHORT", 115, 3}, {"SYSTEM", 655, 30}, {"STICK", 4, 58},
                    {"STRIG", 5, 58}};
constexpr K kT[] = {{"TRUNC", 84, 1}, {"TANH", 54, 1}, {"TAN", 23, 1}, {"TIMER", 15, 16},
                    {"TRUE", 16383, 39}};
constexpr K kU[] = {{"USHORT{", 290, 27}, {"USHORT", 116, 3}, {"UWORD{", 290, 27}, {"UWORD", 116, 3},
                    {"UNLOCK", 62, 10}};
constexpr K kV[] = {{"VARIAT", 111, 9}, {"VARPTR", 0, 36}, {"V:", 0, 35}, {"VAL?", 548, 30},
                    {"VAL", 549, 31}};
constexpr K kW[] = {{"WORD{", 63, 27}, {"WORD", 115, 3}, {"WIND_FIND", 908, 4}, {"WIND_GET", 843, 3}};
constexpr K kX[] = {{"XOR", 88, 4}};
// Holds the keywords that do not start with a letter. Order counts here too: "_ESI" and "_ESP"
// come before "_ES", and "_C" comes after "_CX", "_CL", "_CH" and "_CS".
constexpr K kOther[] = {
    {"(", 0, 18}, {"+", 0, 19}, {"-", 50, 19}, {"!", 104, 20}, {"~", 48, 21}, {"&", 0, 23},
    {"%", 0, 24}, {"$", 0, 25}, {"{", 64, 41},
    {"_AX", 292, 16}, {"_BX", 293, 16}, {"_CX", 294, 16}, {"_DX", 295, 16},
    {"_AL", 296, 16}, {"_BL", 297, 16}, {"_CL", 298, 16}, {"_DL", 299, 16},
    {"_AH", 300, 16}, {"_BH", 301, 16}, {"_CH", 302, 16}, {"_DH", 303, 16},
    {"_EAX", 304, 16}, {"_EBX", 305, 16}, {"_ECX", 306, 16}, {"_EDX", 307, 16},
    {"_SI", 308, 16}, {"_ESI", 309, 16}, {"_DI", 310, 16}, {"_EDI", 311, 16},
    {"_BP", 312, 16}, {"_EBP", 313, 16}, {"_SP", 314, 16}, {"_ESP", 315, 16},
    {"_IP", 316, 16}, {"_EIP", 317, 16}, {"_FL", 318, 16}, {"_EFL", 319, 16},
    {"_CS", 320, 16}, {"_DS", 321, 16}, {"_ES", 322, 16}, {"_FS", 323, 16},
    {"_GS", 324, 16}, {"_SS", 325, 16}, {"*", 0, 33},
    {"_X", 821, 16}, {"_Y", 822, 16}, {"_C", 823, 16}, {"_TS", 824, 16}, {"_MD", 825, 16},
    {"_ADAP", 826, 16}, {"_PSP", 944, 16}, {"_FILE", 1035, 3}, {"@", 968, 52},
    {"_DATA", 1036, 16}, {"_Huge", 6, 59}, {"_Share", 8, 61}};
// clang-format on

const std::array<std::span<const K>, kFunctionLists> kLists = {
    kA, kB, kC, kD, kE, kF, kG, kH, kI, {}, {}, kL, kM, kN, kO, kP, {}, kR, kS, kT, kU, kV, kW, kX, {}, {},
    kOther};

// Classes whose keyword stands without "(".
constexpr bool free_standing(uint8_t c) {
    // The classes named here include constants such as PI and TRUE, sign and prefix symbols, and
    // the keywords that already end in "{". RND, class 13, also stands alone. A new class needs a
    // parenthesis unless it is added to this list.
    return c == 0 || c == 13 || (c >= 16 && c <= 27) || c == 33 || c == 35 || c == 39 || c == 41 ||
           c == 50 || c == 52 || c == 61;
}

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c; }
// Digits and the underscore are not letters, so they do not stop a keyword from matching in front
// of them.
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// list must lie between 0 and kFunctionLists - 1, the range that function_list_of returns. Letters
// without keywords, such as J and Q, give an empty span.
std::span<const FunctionKeyword> function_keyword_list(int list) { return kLists[static_cast<size_t>(list)]; }

int function_list_of(unsigned char first) {
    // Folding first sends "c" and "C" both to list 2. Anything outside A to Z, such as "_" or "{",
    // goes to the last list.
    unsigned char c = fold(first);
    return (c >= 'A' && c <= 'Z') ? c - 'A' : kFunctionLists - 1;
}

// Returns the table entry itself, or null when no keyword fits. It does not look for the "(" after
// the keyword; class_needs_parenthesis tells whether one is required.
const FunctionKeyword* find_function_keyword(const char* text, size_t length) {
    if (length == 0) return nullptr;
    for (const K& k : kLists[static_cast<size_t>(function_list_of(static_cast<unsigned char>(text[0])))]) {
        // Skipping keywords longer than the text also keeps the comparison below within length.
        if (k.word.size() > length) continue;
        size_t i = 0;
        while (i < k.word.size() && fold(static_cast<unsigned char>(text[i])) == fold(static_cast<unsigned char>(k.word[i])))
            ++i;
        if (i < k.word.size()) continue;
        // The boundary test is meant for words. Keywords that end in a symbol, such as "INT{" or
        // "V:", may be followed directly by a letter.
        bool ends_with_letter = is_letter(static_cast<unsigned char>(k.word.back()));
        // This ends the search instead of trying the next keyword. "SINUS" passes SINGLE{, SINH
        // and SINQ, matches SIN, finds U behind it and yields null, so it can be read as a name.
        // This is why longer keywords must come first.
        if (ends_with_letter && i < length && is_letter(static_cast<unsigned char>(text[i]))) return nullptr;
        return &k;
    }
    return nullptr;
}

// True for SIN, class 1, and false for PI, class 17. Classes that free_standing does not list get
// true.
bool class_needs_parenthesis(uint8_t syntax_class) { return !free_standing(syntax_class); }

}  // namespace lyn::tokenizer
