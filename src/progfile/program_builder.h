// Making program lines from text: tokenize, pack, store. Used by the merge of
// listings, and meant for the editor's Store line and the run-time as well.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "progfile/packed_text.h"
#include "progfile/program.h"

namespace lyn::progfile {

// Room for one token line (391 words before the end token) and its packed text.
inline constexpr int kMaxLineTokenWords = 391;
inline constexpr int kMaxNormalisedText = 512;
inline constexpr std::string_view kFailedLinePrefix = "'=>>";

// One line as the statement tokenizer leaves it.
struct TokenizedLine {
    std::span<const uint16_t> tokens;  // token numbers, without the end token
    std::string_view text;             // the normalised text
    std::span<const NameOccurrence> occurrences;
    uint8_t line_class = 1;
    bool procedure_head = false;
};

// The statement tokenizer as the builder sees it (the adapter sits with the tokenizer's glue).
class LineSource {
public:
    virtual ~LineSource() = default;
    // Throws tokenizer::SyntaxError; the outputs stay valid until the next call.
    virtual void tokenize(std::string_view line, TokenizedLine& out) = 0;
    // For callers that answer a syntax error on the spot: false on one.
    bool tokenizes(std::string_view line, TokenizedLine& out);
    // Name checking (asking before new names); returns the previous setting.
    virtual bool set_name_checking(bool on) = 0;
};

class ProgramBuilder {
public:
    ProgramBuilder(Program& program, LineSource& source) : m_program(program), m_source(source) {}

    // Stores the text as the current line (replacing it, or appending at the end
    // position). Throws tokenizer::SyntaxError, with nothing stored. Store errors
    // (122, -8) are raised as run-time errors.
    void store_text(std::string_view text);
    // Inserts the text before the current line, or appends it at the end; the
    // current line advances past it. A line that fails the syntax check is
    // stored as a comment "'=>>" + text instead; false then.
    bool insert_text(std::string_view text);

private:
    void store(const TokenizedLine& line);
    // The comment form of a failed line; when even that does not tokenize, its text without tokens.
    void store_failed(std::string_view text);

    Program& m_program;
    LineSource& m_source;
    std::array<uint16_t, kMaxLineTokenWords> m_words{};
    std::array<uint8_t, 3 * kMaxNormalisedText + 1> m_packed{};
    std::array<char, kMaxNormalisedText> m_comment{};
};

}  // namespace lyn::progfile
