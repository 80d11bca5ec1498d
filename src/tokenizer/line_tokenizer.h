// Line tokenizer core: the work areas of one line, the three cursors, backtracking and the
// parsing primitives that every statement form and the expression tokenizer build on.
//
// One LineTokenizer turns one source line at a time into
//
//   token line      16-bit words, token word + fixed operands, ending with token 0;
//                   at most 391 words before the end token (emit() checks before writing)
//   line text       the normalised display text (keywords in capitals, names as typed)
//   occurrences     one NameOccurrence per name operand, filled by name resolution
//   outputs         structure class 1..4, procedure-header flag, calls-procedure flag,
//                   farthest input column reached by a failed attempt
//
// Parsing is recursive descent with backtracking. Every routine advances three cursors
// (input, text, token); a failed attempt puts all three back (save()/restore(), or
// attempt() which also catches the syntax error). A syntax error is the one exception type
// SyntaxError; it is thrown only through syntax_error() (which records the farthest
// position first) and caught only in attempt() and by the caller of tokenize_line().
//
// ---- What the expression and names side provides -------------------------------------
// These members are declared here and defined in the expression tokenizer's files
// (expression_*.cpp) and the names table's (name_resolution.cpp):
//
//   void     numeric_expression();      // writes a numeric expression (leaves a double);
//                                       // syntax error, with the farthest position updated
//                                       // and the cursors set back, when there is none
//   void     string_expression();       // writes a string expression; syntax error if none
//   bool     try_string_expression();   // false (cursors unchanged) when the text does not
//                                       // start a string primary or a string comparison
//                                       // follows
//   int      index_list();              // after "(": 1..6 integer expressions and ")";
//                                       // returns the count; syntax error otherwise
//   void     address();                 // the address form: "(" ... n [":" n] ... ")"
//   uint16_t recognise_name(int element_class);
//                                       // 0 (no match, cursors unchanged) or the parse-time
//                                       // name word (use name_word()), having copied the
//                                       // name, suffix, following blanks and, for array
//                                       // classes, the "(" to the text
//   void     resolve_names();           // walks the finished token line (end token written)
//                                       // and replaces every parse-time name word, adding
//                                       // the column adjustment and filling occurrences
//                                       // (add_occurrence()); may throw SyntaxError
//   void     set_default_type(int letter_index, uint8_t kind);   // DEFINT and relatives
//
// and the class NamesTable (tokenizer/names_table.h), default-constructible, which one
// LineTokenizer refers to for its whole life (all lines of a program share it).
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "tokenizer/syntax_error.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::tokenizer {

namespace tok = tokens::tok;

class NamesTable;

inline constexpr int kMaxTokenWords = 391;   // words before the end token
inline constexpr int kMaxInputChars = 255;   // longer lines are refused
inline constexpr int kInputCapacity = 320;   // room for the rewrites of the input line
inline constexpr int kTextCapacity = 512;    // normalised text, with inserted words
inline constexpr int kMaxOccurrences = 264;  // 391 words hold at most 260 name operands
inline constexpr int kMaxParameters = 64;    // parameters of one header, items of EPOP

// One entry of the name-occurrence list.
struct NameOccurrence {
    uint16_t position;  // column (+ adjustment) in the low byte, name length in the high byte
    uint16_t kind;      // 0..21
    uint16_t operand;   // resolved operand: index << shift of the kind
};

// The three cursors that backtracking restores.
struct Cursors {
    uint16_t input;
    uint16_t text;
    uint16_t token;
};

class LineTokenizer {
public:
    explicit LineTokenizer(NamesTable& names);

    // Tokenizes one line. Returns the number of words before the end token; the token line
    // (end token included) is tokens(). Throws SyntaxError; farthest_column() then says
    // where. Defined in tokenize_line.cpp.
    int tokenize_line(std::string_view line);

    // ---- outputs, valid until the next line ----
    std::span<const uint16_t> tokens() const { return {m_tokens.data(), static_cast<size_t>(m_end_token + 1)}; }
    std::string_view text() const { return {m_text.data(), m_text_pos}; }
    std::span<const NameOccurrence> occurrences() const { return {m_occurrences.data(), m_occurrence_count}; }
    int structure_class() const { return m_structure_class; }
    bool procedure_header() const { return m_procedure_header; }
    bool calls_procedure() const { return m_calls_procedure; }
    int farthest_column() const { return m_farthest; }
    NamesTable& names() { return m_names; }

    // Whether accepted lines go through the peephole optimiser, which the translator's line
    // passes run after tokenize_line (translator/line_passes.h). Tokenizers start with the
    // process-wide default: off in the library, so that tests see the lines as tokenized;
    // start-up turns it on once unless --no-optimise is given. One tokenizer may differ
    // (`lyn --tokens` shows the lines before the pass unless --optimised is given).
    static void set_optimise_default(bool on) { s_optimise_default = on; }
    static bool optimise_default() { return s_optimise_default; }
    void set_optimise(bool on) { m_optimise = on; }
    bool optimise() const { return m_optimise; }
    // The token line for a pass that rewrites it in place; end_token is where its end token
    // (0) sits afterwards. A pass never makes the line longer.
    uint16_t* line_words() { return m_tokens.data(); }
    void set_line_end(uint16_t end_token) { m_end_token = m_tok = end_token; }

    // ---- cursors and backtracking ----
    Cursors save() const { return {m_in, m_text_pos, m_tok}; }
    void restore(const Cursors& c) {
        m_in = c.input;
        m_text_pos = c.text;
        m_tok = c.token;
    }

    // Records the farthest position and throws the syntax error.
    [[noreturn]] void syntax_error();
    void note_farthest() {
        if (m_in > m_farthest) m_farthest = m_in;
    }

    // A protected attempt: runs f (returning bool); on false or a syntax error the
    // farthest position is updated, the cursors are set back and false is returned.
    template <class F>
    bool attempt(F&& f) {
        Cursors saved = save();
        try {
            if (f()) return true;
        } catch (const SyntaxError&) {
        }
        note_farthest();
        restore(saved);
        return false;
    }

    // ---- input ----
    unsigned char peek(int ahead = 0) const {
        return static_cast<unsigned char>(m_input[static_cast<size_t>(m_in + ahead)]);
    }
    bool at_input_end() const { return m_input[m_in] == 0; }
    void advance(int n = 1) { m_in = static_cast<uint16_t>(m_in + n); }
    uint16_t input_pos() const { return m_in; }
    const char* input_at(int pos) const { return m_input.data() + pos; }
    // Replaces input[pos, pos+len) by s (the label ":=" and RESUME rewrites).
    void rewrite_input(int pos, int len, std::string_view s);

    // ---- text ----
    void put_text(char c);
    void put_text(std::string_view s);
    uint16_t text_pos() const { return m_text_pos; }
    char text_at(int pos) const { return m_text[static_cast<size_t>(pos)]; }
    // Removes a blank at the end of the text, if there is one.
    void unput_blank();
    // Inserts s into the text at pos (text after it moves right).
    void insert_text(int pos, std::string_view s);

    // ---- tokens ----
    void emit(uint16_t word);
    void emit(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) emit(w);
    }
    void emit_int32(int32_t v);                 // [4][low][high]
    void emit_counted(std::string_view bytes);  // length, bytes, pad byte 0
    uint16_t token_pos() const { return m_tok; }
    uint16_t& token_at(int pos) { return m_tokens[static_cast<size_t>(pos)]; }
    // Drops the words after pos.
    void truncate_tokens(int pos) { m_tok = static_cast<uint16_t>(pos); }
    // Moves the words [mid, end) in front of [first, mid), in place.
    void rotate_tokens(int first, int mid, int end);
    // A parse-time name word; a column or length beyond a byte is a syntax error.
    uint16_t name_word(int column, int length);

    // ---- parsing primitives (each skips blanks and comments first) ----
    void skip_blanks();
    bool at_end();  // skips blanks and comments, then end of input?
    bool match_char(char c);
    void expect_char(char c);
    void optional_char(char c);  // writes c to the text even when it is missing
    bool comma();                // "," or ";" (written as ",")
    void expect_comma() {
        if (!comma()) syntax_error();
    }
    bool match_word(std::string_view w);
    void keyword_or_insert(std::string_view w);
    bool abbreviated_keyword(std::string_view w);
    void integer_expression() {
        numeric_expression();
        emit(tok::real_to_int);
    }

    // ---- the expression and names side (see the header comment) ----
    void numeric_expression();
    void string_expression();
    bool try_string_expression();
    int index_list();
    void address();
    // Whether the input opens a parenthesised group with a colon in it (a segment:offset pair).
    bool colon_in_first_group() const;
    uint16_t recognise_name(int element_class);
    void resolve_names();
    void set_default_type(int letter_index, uint8_t kind);

    // Appends one occurrence; a full list is a syntax error.
    void add_occurrence(uint16_t position, uint16_t kind, uint16_t operand);

    // ---- line state the forms read and set ----
    uint16_t statement_start() const { return m_statement_start; }
    void set_statement_start(uint16_t pos) { m_statement_start = pos; }
    uint16_t statement_text() const { return m_statement_text; }  // text position of the keyword
    void set_statement_text(uint16_t pos) { m_statement_text = pos; }
    void truncate_text(int pos) { m_text_pos = static_cast<uint16_t>(pos); }
    bool single_line() const { return m_single_line; }
    void request_single_line() { m_single_line_requested = true; }
    void set_structure_class(int c) { m_structure_class = static_cast<uint8_t>(c); }
    void set_procedure_header() { m_procedure_header = true; }
    void set_calls_procedure() { m_calls_procedure = true; }
    void set_apostrophe_separator(bool on) { m_apostrophe_separator = on; }
    uint8_t column_adjustment() const { return m_column_adjustment; }
    void set_column_adjustment(uint8_t a) { m_column_adjustment = a; }

    // Case folding of keyword comparison.
    static unsigned char fold(unsigned char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
    }
    static bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

private:
    static inline bool s_optimise_default = false;

    NamesTable& m_names;

    std::array<char, kInputCapacity + 1> m_input{};
    std::array<char, kTextCapacity> m_text{};
    std::array<uint16_t, kMaxTokenWords + 1> m_tokens{};
    std::array<NameOccurrence, kMaxOccurrences> m_occurrences{};

    uint16_t m_in = 0;
    uint16_t m_text_pos = 0;
    uint16_t m_tok = 0;
    uint16_t m_end_token = 0;
    uint16_t m_occurrence_count = 0;
    uint16_t m_input_len = 0;

    uint16_t m_statement_start = 0;
    uint16_t m_statement_text = 0;
    uint16_t m_farthest = 0;
    uint8_t m_structure_class = 1;
    uint8_t m_column_adjustment = 0;
    bool m_single_line = false;
    bool m_single_line_requested = false;
    bool m_apostrophe_separator = false;
    bool m_procedure_header = false;
    bool m_calls_procedure = false;
    bool m_optimise = s_optimise_default;
};

}  // namespace lyn::tokenizer
