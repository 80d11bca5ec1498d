// Expression and names stand-in: a small subset (decimal numbers, scalars, array elements,
// string literals, + - * /, comparisons) so that the statement forms can be built and
// tried. The expression tokenizer and the names table replace this file.
#include <cstdlib>
#include <cstring>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

namespace lyn::tokenizer {

namespace {

// Parses by recursive descent, writing the line's text and emitting tokens in postfix order as it
// goes. Numeric input passes from numeric_expression through sum and term to numeric_primary,
// which comes back to the expression level for parentheses and indices. All levels share the
// tokenizer's input, text and token cursors, so an attempt that may fail saves them and restores
// them before another is made. Names are tried class by class through recognise_name, which
// accepts a spelling only for a class that fits it.
constexpr char kSuffix[6] = {'#', '%', '!', '&', '|', '$'};

// strchr also finds the terminating zero, so without the second test the end of the line would
// count as a suffix.
bool is_suffix_char(unsigned char c) { return std::strchr("#%!&|$:.[?", c) != nullptr && c != 0; }

bool numeric_primary(LineTokenizer& t);

void term(LineTokenizer& t) {
    if (!numeric_primary(t)) t.syntax_error();
    // Each operator is emitted after its right operand, which groups from the left: 8/4/2 is
    // (8/4)/2 = 1. A "/" followed by "/" or "*" is not a division and stays unread.
    for (;;) {
        if (t.match_char('*')) { if (!numeric_primary(t)) t.syntax_error(); t.emit(5); }
        else if (t.peek() == '/' && t.peek(1) != '/' && t.peek(1) != '*' && t.match_char('/')) {
            if (!numeric_primary(t)) t.syntax_error();
            t.emit(6);
        } else return;
    }
}

void sum(LineTokenizer& t) {
    term(t);
    for (;;) {
        // Blanks must go first, because the peeks below look at the operator and the character
        // behind it. "+=", "++", "-=" and "--" are left for the caller.
        t.skip_blanks();
        if (t.peek() == '+' && t.peek(1) != '=' && t.peek(1) != '+') { t.match_char('+'); term(t); t.emit(7); }
        else if (t.peek() == '-' && t.peek(1) != '=' && t.peek(1) != '-') { t.match_char('-'); term(t); t.emit(8); }
        else return;
    }
}

int comparison(LineTokenizer& t, bool strings) {
    t.skip_blanks();
    struct Op { const char* s; uint16_t num, str; };
    // The two-character operators must stand first, or "<=" would match as "<" and leave the "="
    // behind.
    static constexpr Op ops[] = {{"<=", 32, 455}, {">=", 30, 453}, {"<>", 35, 451},
                                 {"<", 33, 454}, {">", 31, 452}, {"=", 34, 450}};
    for (const Op& op : ops) {
        size_t n = std::strlen(op.s);
        if (std::strncmp(t.input_at(t.input_pos()), op.s, n) == 0) {
            // "==" is not taken as a comparison; 0 means no operator, with at most blanks
            // consumed.
            if (n == 1 && op.s[0] == '=' && t.peek(1) == '=') return 0;
            t.advance(static_cast<int>(n));
            t.put_text(op.s);
            return strings ? op.str : op.num;
        }
    }
    return 0;
}

bool numeric_primary(LineTokenizer& t) {
    t.skip_blanks();
    unsigned char c = t.peek();
    if (LineTokenizer::is_digit(c) || c == '.') {
        char* end = nullptr;
        const char* start = t.input_at(t.input_pos());
        double v = std::strtod(start, &end);
        if (end == start) { t.advance(); v = 0; end = const_cast<char*>(start + 1); }
        t.put_text(std::string_view(start, static_cast<size_t>(end - start)));
        t.advance(static_cast<int>(end - start));
        uint64_t bits;
        // The double is emitted as its raw bits, lowest word first: 1.0 gives {3, 0, 0, 0,
        // 0x3FF0}.
        std::memcpy(&bits, &v, 8);
        t.emit({3, static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16),
                static_cast<uint16_t>(bits >> 32), static_cast<uint16_t>(bits >> 48)});
        return true;
    }
    if (c == '(') { t.match_char('('); t.numeric_expression(); t.expect_char(')'); return true; }
    if (c == '-') { t.match_char('-'); if (!numeric_primary(t)) t.syntax_error(); t.emit(50); return true; }
    Cursors start = t.save();
    if (t.try_string_expression()) {
        int op = comparison(t, true);
        if (op == 0) { t.restore(start); return false; }
        t.string_expression();
        t.emit({static_cast<uint16_t>(op), 2});
        return true;
    }
    static constexpr uint16_t kPush[5] = {158, 89, 164, 160, 162};
    for (int k = 0; k < 5; ++k)
        if (uint16_t n = t.recognise_name(k)) {
            t.emit({kPush[k], n, 0});
            // A double needs no conversion; the other kinds add token 2. The function argument
            // code recognises a lone variable by these lengths of three and four words.
            if (k) t.emit(2);
            return true;
        }
    static constexpr uint16_t kElem[5] = {356, 360, 364, 368, 372};
    static constexpr uint16_t kElems[5] = {385, 389, 393, 397, 401};
    for (int k = 0; k < 5; ++k)
        if (uint16_t n = t.recognise_name(6 + k)) {
            int count = t.index_list();
            if (count == 1) t.emit({kElem[k], n}); else t.emit({kElems[k], n, static_cast<uint16_t>(count)});
            if (k) t.emit(2);
            return true;
        }
    return false;
}

bool string_primary(LineTokenizer& t) {
    t.skip_blanks();
    if (t.peek() == '"') {
        t.advance();
        t.put_text('"');
        const char* start = t.input_at(t.input_pos());
        const char* close = std::strchr(start, '"');
        // Without a closing quote the literal runs to the end of the line. The text still gets its
        // quote, and the advance below skips one only if it was there.
        size_t n = close ? static_cast<size_t>(close - start) : std::strlen(start);
        t.put_text(std::string_view(start, n));
        t.put_text('"');
        t.advance(static_cast<int>(n + (close ? 1 : 0)));
        t.emit(404);
        t.emit_counted(std::string_view(start, n));
        return true;
    }
    if (uint16_t n = t.recognise_name(5)) { t.emit({425, n, 0}); return true; }
    if (uint16_t n = t.recognise_name(11)) {
        int count = t.index_list();
        if (count == 1) t.emit({428, n}); else t.emit({432, n, static_cast<uint16_t>(count)});
        return true;
    }
    return false;
}

}  // namespace

void LineTokenizer::numeric_expression() {
    Cursors start = save();
    try {
        sum(*this);
        // One comparison at most is read: in a < b < c the second "<" is left for the caller.
        if (int op = comparison(*this, false)) {
            sum(*this);
            emit({static_cast<uint16_t>(op), 2});
        }
    } catch (const SyntaxError&) {
        // Must come before the restore, which moves the cursors away from the point of failure.
        note_farthest();
        restore(start);
        throw;
    }
}

void LineTokenizer::string_expression() {
    if (!string_primary(*this)) syntax_error();
    while (match_char('+')) {
        if (!string_primary(*this)) syntax_error();
        emit(435);
    }
}

bool LineTokenizer::try_string_expression() {
    Cursors start = save();
    if (!string_primary(*this)) return false;
    // The first string_primary only tests whether a string starts here. It is undone so that
    // string_expression can read the whole, and that call can still raise a syntax error, as after
    // a$ + 5.
    restore(start);
    string_expression();
    skip_blanks();
    if (peek() == '=' || peek() == '!' || peek() == '<' || peek() == '>') {
        restore(start);
        return false;
    }
    return true;
}

int LineTokenizer::index_list() {
    int count = 0;
    do {
        // Checked before the index is parsed, so one to six indices are allowed. The "(" was
        // already taken with the name.
        if (++count > 6) syntax_error();
        integer_expression();
    } while (comma());
    expect_char(')');
    return count;
}

void LineTokenizer::address() {
    // Opening parentheses are counted so that the same number can be required after the address,
    // behind a second part after ":" if there is one.
    int open = 0;
    while (match_char('(')) ++open;
    integer_expression();
    if (match_char(':')) { integer_expression(); emit(155); }
    while (open-- > 0) expect_char(')');
}

uint16_t LineTokenizer::recognise_name(int cls) {
    Cursors start = save();
    skip_blanks();
    if (!is_letter(peek())) { restore(start); return 0; }
    uint16_t name_input = input_pos();
    int len = 0;
    while (is_letter(peek(len)) || is_digit(peek(len)) || peek(len) == '_') ++len;
    advance(len);
    unsigned char next = peek();
    // The first letter selects the default kind, which decides the classes that a name without a
    // suffix can match.
    int d = m_names.default_types[static_cast<size_t>(fold(*input_at(name_input)) - 'A')];
    bool fail = false;
    if (cls >= 97) {
        bool dollar = next == '$';
        if (dollar) advance();
        skip_blanks();
        bool paren = peek() == '(';
        fail = cls == 97 ? !(dollar && !paren) : cls == 98 ? !(dollar && paren) : (dollar || !paren || is_suffix_char(next));
    } else {
        int suffix_kind = cls < 6 ? cls : cls < 12 ? cls - 6 : -1;
        char want = cls == 13 ? ':' : cls == 15 ? '#' : cls == 16 ? '$' : cls == 17 ? '.' : cls == 18 ? '[' : 0;
        if (suffix_kind >= 0) want = kSuffix[suffix_kind];
        // If the default for A is kind 0, plain A matches class 0 and A( class 6, while A% matches
        // only class 1. Classes 12 and 14 accept a bare name whatever its default.
        bool bare_ok = cls == d || cls == d + 6 || cls == 12 || cls == 14;
        if (bare_ok) {
            if (want && next == static_cast<unsigned char>(want) && cls != 12 && cls != 14) advance();
            else if (is_suffix_char(next)) fail = true;
        } else if (want && next == static_cast<unsigned char>(want)) {
            advance();
        } else {
            fail = true;
        }
        if (!fail) {
            while (is_blank(peek())) advance();
            bool array = cls >= 6 && cls <= 11;
            // Array classes need the "(" and take it, while the others refuse a name that has one,
            // so a scalar and an array of the same name are never confused.
            if (array) { if (peek() == '(') advance(); else fail = true; }
            else if (peek() == '(') fail = true;
        }
    }
    if (fail) { restore(start); return 0; }
    // Read before put_text moves the text position, since name_word needs the column where the
    // name begins. The length it gets leaves out the suffix and "(".
    uint16_t column = text_pos();
    std::string_view consumed(input_at(name_input), static_cast<size_t>(input_pos() - name_input));
    put_text(consumed);
    return name_word(column, len);
}

void LineTokenizer::resolve_names() {}

void LineTokenizer::set_default_type(int letter_index, uint8_t kind) {
    m_names.default_types[static_cast<size_t>(letter_index)] = kind;
}

}  // namespace lyn::tokenizer
