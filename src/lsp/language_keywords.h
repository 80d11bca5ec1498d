// The dialect's keywords as editors see them: every statement, function and
// string-function keyword of the tokenizer's tables, with its token's catalogue text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::lsp {

enum class KeywordKind { Statement, Function, StringFunction };

struct LanguageKeyword {
    std::string word;  // in capitals, without a "(" or "{" the table spells with it
    KeywordKind kind;
    uint16_t token;        // 0 when the table names no single token
    bool takes_arguments;  // written with "(" or "{"
    bool structure;        // opens or closes a structure (IF, FOR, ENDIF, RETURN, ...)
};

// Each keyword once (the first table that has it wins), in table order.
const std::vector<LanguageKeyword>& language_keywords();

// The keyword spelled `word` (any case), or null.
const LanguageKeyword* find_language_keyword(std::string_view word);

std::string_view keyword_kind_text(KeywordKind kind);

// Hover text: the keyword, its kind and what the token catalogue says of it.
std::string describe_keyword(const LanguageKeyword& k);

}  // namespace lyn::lsp
