// The function keyword table: the keywords that may stand inside numeric
// expressions, with the token and the syntax class that parses their arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace lyn::tokenizer {

struct FunctionKeyword {
    std::string_view word;  // as shown, in capitals
    uint16_t token;         // final token, or a parameter of the class routine
    uint8_t syntax_class;   // 1..62
};

// 26 letter lists, then the list for other first characters.
inline constexpr int kFunctionLists = 27;
std::span<const FunctionKeyword> function_keyword_list(int list);

// The list a first character selects.
int function_list_of(unsigned char first);

// Finds the function keyword at the start of text (length characters).
// Keywords are typed in full; the first one of the list that the text starts
// with is the only candidate, and it is refused when it ends with a letter
// and a letter follows. The "(" that most classes need is not checked here.
const FunctionKeyword* find_function_keyword(const char* text, size_t length);

// Whether the keyword of this class must be followed by "(" to be taken.
bool class_needs_parenthesis(uint8_t syntax_class);

// The keywords of string expressions (with their "(" where one is needed) and their tokens,
// for the tools that describe the language to editors.
void for_each_string_function(const std::function<void(std::string_view word, uint16_t token)>& visit);

}  // namespace lyn::tokenizer
