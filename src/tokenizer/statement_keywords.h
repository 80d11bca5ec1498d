// The statement keyword table: 26 letter lists and two lists for other first characters,
// each keyword with its token word (token number, opening and closing flags) and handler.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace lyn::tokenizer {

class LineTokenizer;

// A statement form: parses the rest of the line after its keyword. Returns false, or
// throws SyntaxError, when the line is not this form; the line then tries its next
// alternative.
using StatementHandler = bool (*)(LineTokenizer&, uint16_t token);

inline constexpr uint16_t kOpeningFlag = 0x4000;
inline constexpr uint16_t kClosingFlag = 0x8000;
inline constexpr uint16_t kTokenMask = 0x3FFF;

struct StatementKeyword {
    std::string_view word;  // in capitals
    uint16_t token_word;    // token number | kOpeningFlag | kClosingFlag
    StatementHandler handler;
};

// List 0..25 for the letters A..Z, 26 and 27 for other first characters.
std::span<const StatementKeyword> statement_keyword_list(int list);

struct KeywordMatch {
    const StatementKeyword* keyword = nullptr;
    int consumed = 0;  // input characters taken (an abbreviation takes fewer than the word)
};

// Looks the statement keyword up at `input` (zero-terminated): the first keyword of the
// list of which the typed word is a prefix, or which is typed in full.
KeywordMatch find_statement_keyword(const char* input);

}  // namespace lyn::tokenizer
