// Line tokenizer core: cursors, the three work areas and the parsing primitives.
#include "tokenizer/line_tokenizer.h"

#include <algorithm>
#include <cstring>

namespace lyn::tokenizer {

// Holds the buffers for one line and the small steps that parsers are built from. Matching
// routines read the input at m_in, and on success move past the match and append its shown form to
// the text, so both advance together; the emit routines append token words separately. The buffers
// have fixed sizes, and a full one ends in syntax_error() just like wrong input. That call throws,
// so code after it does not run.
LineTokenizer::LineTokenizer(NamesTable& names) : m_names(names) {}

void LineTokenizer::syntax_error() {
    note_farthest();
    throw SyntaxError{};
}

// Replaces len bytes at pos: in ab12cd, pos 2, len 2 and the string x give abxcd. The tail moves
// first, so s must not point into the input buffer. m_in is left as it was.
void LineTokenizer::rewrite_input(int pos, int len, std::string_view s) {
    int tail = m_input_len - (pos + len);
    int new_len = m_input_len - len + static_cast<int>(s.size());
    if (pos < 0 || tail < 0 || new_len > kInputCapacity) syntax_error();
    std::memmove(m_input.data() + pos + s.size(), m_input.data() + pos + len, static_cast<size_t>(tail));
    std::memcpy(m_input.data() + pos, s.data(), s.size());
    m_input_len = static_cast<uint16_t>(new_len);
    m_input[m_input_len] = 0;
}

// ---- text ----

void LineTokenizer::put_text(char c) {
    if (m_text_pos >= kTextCapacity) syntax_error();
    m_text[m_text_pos++] = c;
}

// The size is checked before copying, so a string goes in whole or not at all.
void LineTokenizer::put_text(std::string_view s) {
    if (m_text_pos + s.size() > kTextCapacity) syntax_error();
    std::memcpy(m_text.data() + m_text_pos, s.data(), s.size());
    m_text_pos = static_cast<uint16_t>(m_text_pos + s.size());
}

void LineTokenizer::unput_blank() {
    if (m_text_pos > 0 && m_text[m_text_pos - 1] == ' ') --m_text_pos;
}

// Opens a gap at pos, which must lie within the text written so far. Text positions noted behind
// pos are then off by the length of s.
void LineTokenizer::insert_text(int pos, std::string_view s) {
    if (m_text_pos + s.size() > kTextCapacity) syntax_error();
    std::memmove(m_text.data() + pos + s.size(), m_text.data() + pos, static_cast<size_t>(m_text_pos - pos));
    std::memcpy(m_text.data() + pos, s.data(), s.size());
    m_text_pos = static_cast<uint16_t>(m_text_pos + s.size());
}

// ---- tokens ----

void LineTokenizer::emit(uint16_t word) {
    if (m_tok >= kMaxTokenWords) syntax_error();
    m_tokens[m_tok++] = word;
}

// The low word goes first: 0x12345678 gives 0x5678, then 0x1234.
void LineTokenizer::emit_int32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    emit({tok::push_int, static_cast<uint16_t>(u & 0xFFFF), static_cast<uint16_t>(u >> 16)});
}

// The count is in bytes, so a reader can tell the pad from data: ABC becomes 3, 0x4241, 0x0043.
void LineTokenizer::emit_counted(std::string_view bytes) {
    size_t words = 1 + (bytes.size() + 1) / 2;
    if (m_tok + words > kMaxTokenWords) syntax_error();
    m_tokens[m_tok++] = static_cast<uint16_t>(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i]);
        unsigned hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;  // pad byte 0
        m_tokens[m_tok++] = static_cast<uint16_t>(lo | (hi << 8));
    }
}

// Moves the words from mid up to end in front of those from first: A B C D E with 0, 2, 5 becomes
// C D E A B.
void LineTokenizer::rotate_tokens(int first, int mid, int end) {
    std::rotate(m_tokens.begin() + first, m_tokens.begin() + mid, m_tokens.begin() + end);
}

// Column 12 and length 5 pack to 0x050C. As the length is at least 1, the word is not 0.
uint16_t LineTokenizer::name_word(int column, int length) {
    if (column < 0 || column > 0xFF || length < 1 || length > 0xFF) syntax_error();
    return static_cast<uint16_t>((length << 8) | column);
}

void LineTokenizer::add_occurrence(uint16_t position, uint16_t kind, uint16_t operand) {
    if (m_occurrence_count >= kMaxOccurrences) syntax_error();
    m_occurrences[m_occurrence_count++] = {position, kind, operand};
}

// ---- primitives ----

void LineTokenizer::skip_blanks() {
    // Loops because blanks and comments can follow one another.
    for (;;) {
        unsigned char c = peek();
        if (is_blank(c)) {
            while (is_blank(peek())) advance();
            put_text(' ');  // a run of blanks or tabs shows as one blank
        } else if (c == '/' && peek(1) == '/') {
            put_text(std::string_view(input_at(m_in)));
            m_in = m_input_len;
        } else if (c == '/' && peek(1) == '*') {
            const char* start = input_at(m_in);
            const char* close = std::strstr(start + 2, "*/");
            size_t n = close ? static_cast<size_t>(close + 2 - start) : std::strlen(start);
            put_text(std::string_view(start, n));
            advance(static_cast<int>(n));
        } else if (c == '\'' && !m_apostrophe_separator) {
            put_text(std::string_view(input_at(m_in)));
            m_in = m_input_len;
        } else {
            return;
        }
    }
}

bool LineTokenizer::at_end() {
    skip_blanks();
    return at_input_end();
}

bool LineTokenizer::match_char(char c) {
    skip_blanks();
    // The input ends with a 0, so a c of 0 must be refused or it would match there and move past
    // the end.
    if (peek() != static_cast<unsigned char>(c) || c == 0) return false;
    advance();
    put_text(c);
    return true;
}

void LineTokenizer::expect_char(char c) {
    if (!match_char(c)) syntax_error();
}

// A missing character is added to the shown text only; the input stays where it is.
void LineTokenizer::optional_char(char c) {
    if (!match_char(c)) put_text(c);
}

// A semicolon is accepted as well but shown as a comma.
bool LineTokenizer::comma() {
    skip_blanks();
    if (peek() != ',' && peek() != ';') return false;
    advance();
    put_text(',');
    return true;
}

// w must not be empty and must be in capitals, since only the input is folded.
bool LineTokenizer::match_word(std::string_view w) {
    skip_blanks();
    for (size_t i = 0; i < w.size(); ++i)
        if (fold(peek(static_cast<int>(i))) != static_cast<unsigned char>(w[i])) return false;
    auto last = static_cast<unsigned char>(w.back());
    auto next = peek(static_cast<int>(w.size()));
    if ((is_letter(last) || is_digit(last)) && (is_letter(next) || is_digit(next))) return false;
    advance(static_cast<int>(w.size()));
    put_text(w);
    return true;
}

void LineTokenizer::keyword_or_insert(std::string_view w) {
    if (match_word(w)) return;
    put_text(w);
    put_text(' ');
}

// One agreeing letter is enough, and as many as agree are taken: for PRINT, the input PR5 is shown
// as PRINT 5.
bool LineTokenizer::abbreviated_keyword(std::string_view w) {
    skip_blanks();
    if (fold(peek()) != static_cast<unsigned char>(w[0])) return false;
    size_t n = 1;
    while (n < w.size() && fold(peek(static_cast<int>(n))) == static_cast<unsigned char>(w[n])) ++n;
    advance(static_cast<int>(n));
    put_text(w);
    if (!at_input_end() && !is_blank(peek())) put_text(' ');
    return true;
}

}  // namespace lyn::tokenizer
