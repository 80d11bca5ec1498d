// Tokenize line: the line's alternatives in order, the single-line IF restart, the end
// check and the end token. The passes that follow an accepted line are the translator's
// (translator/line_passes.h).
#include <cstring>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/statement_forms.h"
#include "tokenizer/statement_keywords.h"

namespace lyn::tokenizer {

bool statement_keyword_form(LineTokenizer& t) {
    Cursors start = t.save();
    t.set_statement_start(start.input);
    t.set_statement_text(start.text);
    t.set_structure_class(1);
    t.set_apostrophe_separator(false);
    if (t.at_input_end()) return false;  // no statement: the line is empty

    KeywordMatch m = find_statement_keyword(t.input_at(start.input));
    if (!m.keyword) return false;
    uint16_t word = m.keyword->token_word;
    uint16_t token = word & kTokenMask;
    if (t.single_line() && (word & (kOpeningFlag | kClosingFlag)) && token != 573 && token != 238) return false;

    t.advance(m.consumed);
    t.put_text(m.keyword->word);
    if (!t.at_input_end() && !LineTokenizer::is_blank(t.peek())) t.put_text(' ');
    t.set_structure_class(1 + ((word & kOpeningFlag) ? 1 : 0) + ((word & kClosingFlag) ? 2 : 0));

    if (t.attempt([&] { return m.keyword->handler(t, token); })) return true;
    t.set_structure_class(1);
    t.set_apostrophe_separator(false);
    t.restore(start);
    return false;
}

int LineTokenizer::tokenize_line(std::string_view line) {
    // Step 1: the outputs of the last line go.
    m_calls_procedure = false;
    m_procedure_header = false;
    m_column_adjustment = 0;
    m_occurrence_count = 0;
    m_farthest = 0;
    m_structure_class = 1;
    m_single_line = false;
    m_single_line_requested = false;
    m_apostrophe_separator = false;
    m_in = m_text_pos = m_tok = 0;
    m_end_token = 0;
    m_tokens[0] = 0;

    // Step 2: leading blanks skipped, trailing blanks cut. A line too long for the name
    // columns, or one holding a zero byte, is refused.
    size_t first = 0, last = line.size();
    while (first < last && is_blank(static_cast<unsigned char>(line[first]))) ++first;
    while (last > first && is_blank(static_cast<unsigned char>(line[last - 1]))) --last;
    line = line.substr(first, last - first);
    size_t zero = line.find('\0');
    if (line.size() > static_cast<size_t>(kMaxInputChars) || zero != std::string_view::npos) {
        m_input_len = 0;
        m_input[0] = 0;
        m_farthest = static_cast<uint16_t>(zero != std::string_view::npos ? zero : kMaxInputChars);
        throw SyntaxError{};
    }
    std::memcpy(m_input.data(), line.data(), line.size());
    m_input_len = static_cast<uint16_t>(line.size());
    m_input[m_input_len] = 0;

    // Step 3.
    skip_blanks();

    // Steps 4 and 5: the alternatives, each from the same positions; a single-line IF
    // restarts them after its THEN.
    bool accepted = false;
    for (;;) {
        Cursors start = save();
        auto from_start = [&](bool (*form)(LineTokenizer&)) {
            restore(start);
            m_structure_class = 1;
            if (!m_single_line) m_calls_procedure = m_procedure_header = false;
            return attempt([&] { return form(*this); });
        };
        accepted = from_start(statement_keyword_form) || from_start(procedure_call_form) ||
                   from_start(assignment_form) || from_start(label_form);
        if (!accepted) restore(start);
        if (accepted && m_single_line_requested) {
            m_single_line_requested = false;
            m_single_line = true;
            continue;
        }
        break;
    }
    if (!accepted && m_single_line) {
        m_in = m_text_pos = m_tok = 0;
        m_single_line = false;
    }

    // Steps 6 and 7.
    skip_blanks();
    if (!at_input_end()) syntax_error();

    // Step 8.
    if (m_single_line) {
        emit(tok::endif);
        m_structure_class = 1;
    }

    // Steps 9 and 10.
    m_end_token = m_tok;
    m_tokens[m_tok] = 0;
    resolve_names();
    return m_end_token;
}

}  // namespace lyn::tokenizer
