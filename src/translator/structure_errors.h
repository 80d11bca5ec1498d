// Structure errors of the translator: the codes 1 to 22 and their message table.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace lyn::translator {

// clang-format off
//                  name                  code  text
#define LYN_STRUCTURE_ERRORS(X)                                               \
    X(none,                   0,  "")                                         \
    X(if_endif,               1,  "IF - ENDIF")                               \
    X(endif_if,               2,  "IF - ENDIF")                               \
    X(select_case,            3,  "SELECT/CASE ?")                            \
    X(endselect,              4,  "ENDSELECT ?")                              \
    X(for_next,               5,  "FOR - NEXT")                               \
    X(next_for_open,          6,  "FOR - NEXT")                               \
    X(do_loop,                7,  "DO - LOOP")     /* never produced */       \
    X(loop_do,                8,  "DO - LOOP")     /* never produced */       \
    X(while_wend,             9,  "WHILE ?")                                  \
    X(wend_while,             10, "WEND ?")        /* never produced */       \
    X(repeat_until,           11, "REPEAT ?")                                 \
    X(until_repeat,           12, "UNTIL ?")                                  \
    X(exit_outside_loop,      13, "EXIT ???")                                 \
    X(next_mismatch,          14, "NEXT - FOR")                               \
    X(procedure_return,       15, "PROCEDURE - RETURN")                       \
    X(unused_16,              16, "X")             /* never produced */       \
    X(redefinition,           17, "Redefinition")                             \
    X(some_error,             18, "some error")                               \
    X(function_return,        19, "FUNCTION - RETURN")                        \
    X(function_endfunc,       20, "FUNCTION - ENDFUNC")                       \
    X(try_catch,              21, "TRY - CATCH")                              \
    X(old_error_forms,        22, "OLD: ON ERROR/RESUME --> TRY/CATCH")
// clang-format on

namespace structure_error {
// Each row becomes one int constant, so the WHILE row yields while_wend = 9. The text argument is
// dropped here and used by the message table instead; both expand the same list, so a code and its
// text are edited in one place.
#define LYN_STRUCTURE_ERROR_CODE(name, code, text) inline constexpr int name = code;
LYN_STRUCTURE_ERRORS(LYN_STRUCTURE_ERROR_CODE)
#undef LYN_STRUCTURE_ERROR_CODE
}  // namespace structure_error

// Must equal the number of rows, codes 0 to 22. With more rows than this the array below has too
// many initialisers and does not compile; with fewer, its last views stay empty.
inline constexpr int kStructureErrorCount = 23;

namespace detail {
// Filled by position, without reading the code column, so a row's place in the list must equal its
// code. Swapping rows 9 and 10 would show "WEND ?" for while_wend although the constants kept
// their values.
inline constexpr std::array<std::string_view, kStructureErrorCount> structure_messages = {
#define LYN_STRUCTURE_ERROR_TEXT(name, code, text) text,
    LYN_STRUCTURE_ERRORS(LYN_STRUCTURE_ERROR_TEXT)
#undef LYN_STRUCTURE_ERROR_TEXT
};
}  // namespace detail

// The text the editor shows for a structure error code; "" for 0 and unknown codes.
constexpr std::string_view structure_message(int code) {
    // The range test comes before the cast, since -1 would become a huge index. Code 17 gives
    // "Redefinition"; 23 is the first code past the table and gives an empty view.
    return code >= 0 && code < kStructureErrorCount ? detail::structure_messages[static_cast<size_t>(code)]
                                                    : std::string_view{};
}

}  // namespace lyn::translator
