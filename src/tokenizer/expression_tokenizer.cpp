// Expression tokenizer: the fifteen binding levels of numeric expressions in
// postfix order, numeric primaries, constants, index lists and addresses.
//
//   level  operators                      form
//    1     ^^                             truth-wrapped  [a][49][b][49][88][2]
//    2     ||                             truth-wrapped
//    3     &&                             truth-wrapped
//    4     XOR IMP EQV                    wrapped        [a][1][b][1][op][2]
//    5     OR                             wrapped
//    6     AND                            wrapped
//    7     comparisons                    [a][b][op][2]
//    8     |   (single)                   wrapped
//    9     &   (single)                   wrapped
//   10     << >>                          wrapped
//   11     + -                            plain          [a][b][op]
//   12     MOD DIV (plain), % \ (wrapped)
//   13     * /                            plain
//   14     ^   (single)                   plain
//   15     numeric primary
#include <bit>
#include <cstring>

#include "tokenizer/decimal_scanner.h"
#include "tokenizer/expression_tokenizer.h"
#include "tokenizer/function_keywords.h"
#include "tokenizer/record_array_index.h"

namespace lyn::tokenizer {

namespace {

// Reads a numeric expression by recursive descent and writes its tokens in postfix order, while
// the same text goes, normalised, to the shown line. numeric_expression() enters at the loosest
// level; level() works down through the operator tables to numeric_primary(), which tries numbers,
// functions, variables, record elements and string comparisons in turn. Values pass between levels
// as doubles, so an integer variable is converted when it is read, and Wrap says which conversion
// an operator needs around it. The routines share the LineTokenizer's cursors: one that backs out
// restores them, and a SyntaxError unwinds to whoever saved them.
enum class Wrap : uint8_t { plain, integer, truth };

// Spellings must be in capitals, because the matchers fold the input and not the table. A
// not_followed_by of 0 switches that test off.
struct Operator {
    const char* spelling;  // a word (matched as a whole word) or symbols
    const char* shown;     // text written in its place
    uint16_t token;
    Wrap wrap;
    char not_followed_by;  // a single | & ^ must not be doubled
};

struct Level {
    const Operator* ops;
    int count;
};

// clang-format off
//                          spelling  shown   token               wrap           not before
constexpr Operator kLevel1[]  = {{"^^",   "^^",  tok::int_xor,       Wrap::truth,   0}};
// ||, OR and | all write int_or. Only the wrap differs: here both operands become truth values
// first, while the other two work on the integer values.
constexpr Operator kLevel2[]  = {{"||",   "||",  tok::int_or,        Wrap::truth,   0}};
constexpr Operator kLevel3[]  = {{"&&",   "&&",  tok::int_and,       Wrap::truth,   0}};
constexpr Operator kLevel4[]  = {{"XOR",  "XOR", tok::int_xor,       Wrap::integer, 0},
                                 {"IMP",  "IMP", tok::int_imp,       Wrap::integer, 0},
                                 {"EQV",  "EQV", tok::int_eqv,       Wrap::integer, 0}};
constexpr Operator kLevel5[]  = {{"OR",   "OR",  tok::int_or,        Wrap::integer, 0}};
constexpr Operator kLevel6[]  = {{"AND",  "AND", tok::int_and,       Wrap::integer, 0}};
// Tried in this order; the dotted forms show as their symbols.
constexpr Operator kLevel7[]  = {{".LE.", "<=",  tok::real_le,       Wrap::plain,   0},
                                 {"<=",   "<=",  tok::real_le,       Wrap::plain,   0},
                                 {"=<",   "=<",  tok::real_le,       Wrap::plain,   0},
                                 {".GE.", ">=",  tok::real_ge,       Wrap::plain,   0},
                                 {">=",   ">=",  tok::real_ge,       Wrap::plain,   0},
                                 {"=>",   "=>",  tok::real_ge,       Wrap::plain,   0},
                                 {".NE.", "<>",  tok::real_ne,       Wrap::plain,   0},
                                 {"<>",   "<>",  tok::real_ne,       Wrap::plain,   0},
                                 {"><",   "><",  tok::real_ne,       Wrap::plain,   0},
                                 {"!=",   "!=",  tok::real_ne,       Wrap::plain,   0},
                                 {".LT.", "<",   tok::real_lt,       Wrap::plain,   0},
                                 {"<",    "<",   tok::real_lt,       Wrap::plain,   0},
                                 {".GT.", ">",   tok::real_gt,       Wrap::plain,   0},
                                 {">",    ">",   tok::real_gt,       Wrap::plain,   0},
                                 {"==",   "==",  tok::real_eq_exact, Wrap::plain,   0},
                                 {".EQ.", "=",   tok::real_eq,       Wrap::plain,   0},
                                 {"=",    "=",   tok::real_eq,       Wrap::plain,   0}};
// Deeper levels look for their operators first, so this one sees a||b before level 2 does. Without
// the guard it would take the first bar and leave the second to be read as an operand.
constexpr Operator kLevel8[]  = {{"|",    "|",   tok::int_or,        Wrap::integer, '|'}};
constexpr Operator kLevel9[]  = {{"&",    "&",   tok::int_and,       Wrap::integer, '&'}};
constexpr Operator kLevel10[] = {{"<<",   "<<",  tok::int_shl,       Wrap::integer, 0},
                                 {">>",   ">>",  tok::int_shr,       Wrap::integer, 0}};
constexpr Operator kLevel11[] = {{"+",    "+",   tok::real_add,      Wrap::plain,   0},
                                 {"-",    "-",   tok::real_sub,      Wrap::plain,   0}};
// The wrap belongs to the operator and not to the level, so real and integer forms can share one
// level. Multiplication binds tighter: 7 MOD 2 * 3 is 7 MOD 6, which is 1.
constexpr Operator kLevel12[] = {{"MOD",  "MOD", tok::real_mod,      Wrap::plain,   0},
                                 {"DIV",  "DIV", tok::real_int_div,  Wrap::plain,   0},
                                 {"%",    "%",   tok::int_mod,       Wrap::integer, 0},
                                 {"\\",   "\\",  tok::int_div,       Wrap::integer, 0}};
constexpr Operator kLevel13[] = {{"*",    "*",   tok::real_mul,      Wrap::plain,   0},
                                 {"/",    "/",   tok::real_div,      Wrap::plain,   0}};
// level() groups from the left here too, so 2^3^2 is (2^3)^2 = 64 and not 2^9.
constexpr Operator kLevel14[] = {{"^",    "^",   tok::real_pow,      Wrap::plain,   '^'}};
// clang-format on

template <size_t N>
constexpr Level level_of(const Operator (&ops)[N]) {
    return {ops, static_cast<int>(N)};
}

// Entry i holds level i + 1. level() names the comparisons by their index 6, so inserting or
// moving a level means changing that number and kPrimaryLevel as well.
constexpr Level kLevels[] = {level_of(kLevel1),  level_of(kLevel2),  level_of(kLevel3),  level_of(kLevel4),
                             level_of(kLevel5),  level_of(kLevel6),  level_of(kLevel7),  level_of(kLevel8),
                             level_of(kLevel9),  level_of(kLevel10), level_of(kLevel11), level_of(kLevel12),
                             level_of(kLevel13), level_of(kLevel14)};
constexpr int kPrimaryLevel = 14;  // index of level 15

bool is_letter(char c) { return LineTokenizer::is_letter(static_cast<unsigned char>(c)); }

// Takes the first operator of the level that stands at the input.
const Operator* match_operator(LineTokenizer& t, const Level& level) {
    // Blanks go first because the look-ahead below counts from the operator's first character.
    // They stay taken and written even when no operator follows.
    t.skip_blanks();
    for (int i = 0; i < level.count; ++i) {
        const Operator& op = level.ops[i];
        // Words need match_word(), which refuses a match when a letter or digit follows, so OR is
        // not taken out of ORDER. Symbols have no such limit.
        if (is_letter(op.spelling[0])) {
            if (t.match_word(op.spelling)) return &op;
            continue;
        }
        size_t n = std::strlen(op.spelling);
        if (op.not_followed_by && t.peek(static_cast<int>(n)) == static_cast<unsigned char>(op.not_followed_by))
            continue;
        // The first match wins, so a longer symbol must stand before its own beginning: with <
        // ahead of <=, the text a<=b would leave the = behind.
        if (expr::match_symbol(t, op.spelling, op.shown)) return &op;
    }
    return nullptr;
}

// Converts the value written last, so it must run directly after the operand it is meant for.
void operand_wrap(LineTokenizer& t, Wrap wrap) {
    if (wrap == Wrap::integer)
        t.emit(tok::real_to_int);
    else if (wrap == Wrap::truth)
        t.emit(tok::real_truth);
}

// Reads one operand from the next tighter level, then loops over this level's operators. For
// 2+3*4, index 10 reads 2, takes the + and gets its right side through index 12, which writes 3, 4
// and real_mul before real_add is written here.
void level(LineTokenizer& t, int index) {
    if (index == kPrimaryLevel) {
        if (!expr::numeric_primary(t)) t.syntax_error();
        return;
    }
    level(t, index + 1);
    while (const Operator* op = match_operator(t, kLevels[index])) {
        // The left operand is converted only now, since until an operator matched it was not known
        // whether it needed it. It has to happen before the right operand's tokens are written.
        operand_wrap(t, op->wrap);
        // Reading the right operand one level tighter is what groups from the left: 10-4-3 becomes
        // 10 4 - 3 -, giving 3. Recursing at the same index would give 9.
        level(t, index + 1);
        operand_wrap(t, op->wrap);
        t.emit(op->token);
        // A comparison's truth value and a wrapped result become doubles again.
        if (op->wrap != Wrap::plain || index == 6) t.emit(tok::int_to_real);
    }
}

// Writes the IEEE bit pattern as four words, lowest first. For 1.0 that is 0, 0, 0, 0x3FF0 after
// push_real.
void emit_double(LineTokenizer& t, double v) {
    auto bits = std::bit_cast<uint64_t>(v);
    t.emit({tok::push_real, static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16),
            static_cast<uint16_t>(bits >> 32), static_cast<uint16_t>(bits >> 48)});
}

void decimal_number(LineTokenizer& t) {
    const char* at = t.input_at(t.input_pos());
    DecimalScan scan = scan_decimal(at, std::strlen(at));
    // Refused: out of the double range, or an exponent past 1,000.
    if (!scan.ok()) {
        // syntax_error() notes the position before it throws, so the cursor first moves past the
        // refused number.
        t.advance(scan.consumed);
        t.syntax_error();
    }
    // The number is shown as typed; only the tokens carry the converted value.
    t.put_text(std::string_view(at, scan.consumed));
    t.advance(scan.consumed);
    emit_double(t, scan.value);
}

// clang-format off
constexpr uint16_t kPushScalar[5] = {tok::push_real_var, tok::push_long, tok::push_bool_var, tok::push_word_var,
                                     tok::push_byte_var};  // double, 32-bit, boolean, 16-bit, byte
constexpr uint16_t kPushElement[5] = {tok::push_real_elem, tok::push_long_elem, tok::push_bool_elem,
                                      tok::push_word_elem, tok::push_byte_elem};  // one index
// several indices, then the count
constexpr uint16_t kPushElements[5] = {tok::push_real_elem_n, tok::push_long_elem_n, tok::push_bool_elem_n,
                                       tok::push_word_elem_n, tok::push_byte_elem_n};
// clang-format on

bool numeric_variable(LineTokenizer& t) {
    // k is both the name kind and the index into the push tables. Kind 0 is already a double; the
    // other four need int_to_real after the push.
    for (int k = 0; k < 5; ++k) {
        if (uint16_t v = t.recognise_name(k)) {
            t.emit({kPushScalar[k], v, 0});
            if (k) t.emit(tok::int_to_real);
            return true;
        }
    }
    // Array kinds lie 6 above the scalar kinds of the same type. index_list() reads up to the
    // closing parenthesis and does not look for an opening one, so that must have gone with the
    // name.
    for (int k = 0; k < 5; ++k) {
        if (uint16_t a = t.recognise_name(6 + k)) {
            int count = t.index_list();
            // A single index has its own shorter token without a count. For two indices the count
            // 2 follows the array, after both index values have been written.
            if (count == 1)
                t.emit({kPushElement[k], a});
            else
                t.emit({kPushElements[k], a, static_cast<uint16_t>(count)});
            if (k) t.emit(tok::int_to_real);
            return true;
        }
    }
    return false;
}

// rec.elem or a[i].elem; a string element is left to the string side.
bool record_element(LineTokenizer& t) {
    // Index tokens of a record array may be written before it is known that the element is
    // numeric, so the way back is saved first.
    Cursors start = t.save();
    uint16_t push_int = 634, push_real = 635;
    uint16_t rec = t.recognise_name(17);
    if (!rec) {
        RecordArrayIndex a = record_array_index(t);
        if (!a || !t.match_char('.')) {
            t.restore(start);
            return false;
        }
        rec = a.array;
        // An indexed record uses other push tokens, which the index result supplies; the element
        // lookup below is the same for both.
        push_int = a.token(1095), push_real = a.token(1096);
    }
    if (uint16_t e = t.recognise_name(14)) {
        // The closing 2 is int_to_real, as an integer element must leave a double like any other
        // primary.
        t.emit({push_int, rec, e, 2});
        return true;
    }
    if (uint16_t e = t.recognise_name(15)) {
        t.emit({push_real, rec, e});
        return true;
    }
    // The whole reference is given back, so that string_comparison() can read it again from its
    // start.
    t.restore(start);
    return false;
}

struct StringComparison {
    const char* spelling;
    const char* shown;
    uint16_t token;
};

// clang-format off
constexpr StringComparison kStringComparisons[] = {
    {"><", "><", 451}, {"!=", "!=", 451}, {".NE.", "<>", 451}, {"<>", "<>", 451},
    {"=<", "=<", 455}, {".LE.", "<=", 455}, {"<=", "<=", 455},
    {"=>", "=>", 453}, {".GE.", ">=", 453}, {">=", ">=", 453},
    {".EQ.", "=", 450}, {"=", "=", 450},
    {".GT.", ">", 452}, {">", ">", 452},
    {".LT.", "<", 454}, {"<", "<", 454}};
// clang-format on

bool string_comparison(LineTokenizer& t) {
    if (!expr::string_expression_if_any(t)) return false;
    // The list is ordered like the numeric comparisons, with < and > after the two-character
    // symbols they begin. Several spellings share a token: ><, !=, .NE. and <> all write 451.
    for (const StringComparison& c : kStringComparisons) {
        if (!expr::match_symbol(t, c.spelling, c.shown)) continue;
        t.string_expression();
        t.emit({c.token, 2});
        return true;
    }
    // A string is no number by itself, so without a comparison after it this is an error and not a
    // false return.
    t.syntax_error();
}

}  // namespace

namespace expr {

// Unlike match_word() this does not look at what follows the match. When it fails, the blanks
// before the symbol remain skipped.
bool match_symbol(LineTokenizer& t, const char* spelling, const char* shown) {
    t.skip_blanks();
    size_t n = std::strlen(spelling);
    for (size_t i = 0; i < n; ++i)
        if (LineTokenizer::fold(t.peek(static_cast<int>(i))) != static_cast<unsigned char>(spelling[i])) return false;
    t.advance(static_cast<int>(n));
    t.put_text(shown);
    return true;
}

void radix_constant(LineTokenizer& t, int base) {
    // A digit is read only while the value is below the bound, so at most
    // 32 bits of digits enter.
    const uint32_t bound = base == 16 ? 0x10000000u : base == 8 ? 0x40000000u : 0x80000000u;
    uint32_t value = 0;
    int digits = 0;
    for (;;) {
        unsigned char c = LineTokenizer::fold(t.peek());
        // The 99 stands for no digit; it is above every base, so one test ends the loop for
        // foreign characters and for digits too large for the base.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= base || value >= bound) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        t.put_text(static_cast<char>(t.peek()));
        t.advance();
        ++digits;
    }
    if (digits == 0) t.syntax_error();
    // The 32 bits are taken as signed, so hexadecimal FFFFFFFF is pushed as -1.
    t.emit_int32(static_cast<int32_t>(value));
    t.emit(tok::int_to_real);
}

// The order matters: keywords come before names, and a keyword without its parenthesis falls
// through to be read as a variable. The string comparison is last because it throws, instead of
// returning false, once it has read a string with no comparison after it.
bool numeric_primary(LineTokenizer& t) {
    t.skip_blanks();
    unsigned char c = t.peek();
    if (LineTokenizer::is_digit(c) || c == '.') {
        decimal_number(t);
        return true;
    }
    switch (function_primary(t)) {
        case FunctionMatch::taken: return true;
        case FunctionMatch::string_side: return string_comparison(t);
        case FunctionMatch::no_function: break;
    }
    if (numeric_variable(t)) return true;
    if (record_element(t)) return true;
    return string_comparison(t);
}

}  // namespace expr

void LineTokenizer::numeric_expression() {
    Cursors start = save();
    try {
        level(*this, 0);
    } catch (const SyntaxError&) {
        // The position must be noted before restore() moves the cursors back to the start.
        note_farthest();
        restore(start);
        throw;
    }
}

// The opening parenthesis must already be taken. At least one index is required, and a seventh is
// refused before it is read.
int LineTokenizer::index_list() {
    int count = 0;
    do {
        if (++count > 6) syntax_error();
        integer_expression();
    } while (match_char(','));
    expect_char(')');
    return count;
}

void LineTokenizer::address() {
    // "(seg:off)" takes its parentheses as its own; any other address is an
    // expression ("(2) + 0" opens with a parenthesis all the same). A look ahead
    // decides, so that nested addresses are read once and not once per way.
    Cursors start = save();
    if (colon_in_first_group()) {
        try {
            // Extra parentheses are counted, so ((seg:off)) works and the same number must close
            // after the offset.
            int open = 0;
            while (match_char('(')) ++open;
            integer_expression();
            if (match_char(':')) {
                integer_expression();
                emit(tok::make_long);
            }
            while (open-- > 0) expect_char(')');
            return;
        } catch (const SyntaxError&) {
            // Puts back whatever the attempt had read and written; the text is then read again
            // below as an ordinary expression.
            restore(start);
        }
    }
    integer_expression();
    if (match_char(':')) {
        integer_expression();
        emit(tok::make_long);
    }
}

// Only looks ahead and moves nothing. For (2)+0 the depth returns to 0 at the first closing
// parenthesis, giving false; for (a:b) the colon is met first, giving true. A colon in a nested
// group counts too.
bool LineTokenizer::colon_in_first_group() const {
    if (peek() != '(') return false;
    int depth = 0;
    bool quoted = false;
    for (int ahead = 0;; ++ahead) {
        const unsigned char c = peek(ahead);
        if (c == 0) return false;
        if (c == '"') quoted = !quoted;
        // Colons and parentheses inside a string literal are passed over. A literal left open runs
        // to the end of the line and gives false.
        if (quoted) continue;
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return false;
        else if (c == ':')
            return true;
    }
}

}  // namespace lyn::tokenizer
