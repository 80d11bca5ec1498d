// Making program lines from text: tokenize, pack, convert to primitive addresses, store.
#include "progfile/program_builder.h"

#include <algorithm>

#include "program/program_store.h"
#include "tokenizer/syntax_error.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"

namespace lyn::progfile {

// Only a syntax error turns into false; other exceptions pass through to the caller.
bool LineSource::tokenizes(std::string_view line, TokenizedLine& out) {
    try {
        tokenize(line, out);
        return true;
    } catch (const tokenizer::SyntaxError&) {
        return false;
    }
}

void ProgramBuilder::store(const TokenizedLine& line) {
    size_t words = std::min(line.tokens.size(), m_words.size());
    std::copy_n(line.tokens.begin(), words, m_words.begin());
    // Token words become primitive addresses; operands stay as they are.
    for (size_t pos = 0; pos < words;) {
        // The step covers a token and its operands, so `pos` lands on token words only and
        // operands are never converted.
        size_t n = tokens::checked_token_words(&m_words[pos], words - pos);
        if (n == 0) {  // not a token line: keep what is whole
            words = pos;
            break;
        }
        m_words[pos] = lyn::program::primitive_address(m_words[pos]);
        pos += n;
    }
    // The cut comes before packing because it bounds how many bytes pack_line can write to
    // m_packed.
    std::string_view text = line.text.substr(0, std::min<size_t>(line.text.size(), kMaxNormalisedText));
    uint16_t packed =
        pack_line(text, line.occurrences.data(), static_cast<int>(line.occurrences.size()), m_packed.data());
    lyn::program::StoredLine s;
    // The stored line points into the builder's own buffers, which the next call overwrites.
    s.tokens = m_words.data();
    s.token_bytes = static_cast<uint16_t>(words * 2);
    s.packed = m_packed.data();
    s.packed_bytes = packed;
    s.line_class = line.line_class;
    s.procedure_head = line.procedure_head;
    m_program.store.store_line(s);
}

// Lets a syntax error out to the caller, where insert_text stores the line as a comment.
void ProgramBuilder::store_text(std::string_view text) {
    TokenizedLine line;
    m_source.tokenize(text, line);
    store(line);
}

void ProgramBuilder::store_failed(std::string_view text) {
    // The text is shortened so that prefix and text together fit m_comment.
    size_t n = std::min(text.size(), m_comment.size() - kFailedLinePrefix.size());
    std::copy(kFailedLinePrefix.begin(), kFailedLinePrefix.end(), m_comment.begin());
    std::copy_n(text.begin(), n, m_comment.begin() + kFailedLinePrefix.size());
    std::string_view comment(m_comment.data(), kFailedLinePrefix.size() + n);
    TokenizedLine line;
    if (!m_source.tokenizes(comment, line)) {
        // If even the comment does not tokenize, the line keeps its text but has no tokens or
        // names.
        line = TokenizedLine{};
        line.text = comment;
    }
    store(line);
}

bool ProgramBuilder::insert_text(std::string_view text) {
    lyn::program::ProgramStore& store_ = m_program.store;
    const uint16_t at = store_.current_line();
    TokenizedLine line;
    // Tokenizing comes before any change to the store, so an exception here leaves no empty line
    // behind.
    const bool ok = m_source.tokenizes(text, line);
    // At the end of the program there is no line to push down, so none is inserted.
    if (at < store_.total_lines()) store_.insert_empty_line();
    store_.locate(at);
    if (ok)
        store(line);
    else
        store_failed(text);
    // Moving on by one keeps repeated calls in order: a line inserted at 5 is followed by the next
    // at 6.
    store_.locate(static_cast<uint16_t>(at + 1));
    return ok;
}

}  // namespace lyn::progfile
