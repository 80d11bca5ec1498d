// Peephole line: the token line under rewrite, its edits, constant operands, folding and the
// search for the consumer of a value. Shared by the optimiser's rule files only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "numeric/real_arithmetic.h"
#include "errors/run_error.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::translator::peephole {

namespace tok = tokens::tok;
namespace real = numeric::real;

// High words of the reals that rules test for exactly (the three low words zero).
inline constexpr uint16_t kRealZero = 0x0000;
inline constexpr uint16_t kRealOne = 0x3FF0;
inline constexpr uint16_t kRealMinusOne = 0xBFF0;
inline constexpr uint16_t kRealTwo = 0x4000;
inline constexpr uint16_t kRealHalf = 0x3FE0;

// A short run of replacement words, built on the stack.
struct Seq {
    std::array<uint16_t, 8> words{};
    uint8_t size = 0;

    Seq& op(uint16_t t) { return word(t); }
    Seq& word(uint16_t w) {
        words[size++] = w;
        return *this;
    }
    Seq& long_value(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return word(static_cast<uint16_t>(u)).word(static_cast<uint16_t>(u >> 16));
    }
    Seq& real_value(double d) {
        const uint64_t b = real::bits_of(d);
        for (int i = 0; i < 4; ++i) word(static_cast<uint16_t>(b >> (16 * i)));
        return *this;
    }
    Seq& words_from(const uint16_t* from, size_t n) {
        for (size_t i = 0; i < n; ++i) word(from[i]);
        return *this;
    }
};

// Where a value is taken: the consumer, and the token just before it.
struct Consumer {
    size_t at;
    size_t last_producer;
};

class Line {
public:
    Line(uint16_t* words, size_t end) : m_words(words), m_end(end) {}

    size_t end() const { return m_end; }
    bool changed() const { return m_changed; }
    void clear_changed() { m_changed = false; }

    // The token at pos; the end token (0) at and beyond the end.
    uint16_t token(size_t pos) const { return pos < m_end ? m_words[pos] : uint16_t{tok::end_of_line}; }
    size_t next(size_t pos) const { return pos >= m_end ? m_end : pos + tokens::token_words(m_words + pos); }
    size_t words_at(size_t pos) const { return next(pos) - pos; }
    const uint16_t* at(size_t pos) const { return m_words + pos; }
    uint16_t* at(size_t pos) { return m_words + pos; }

    // Operand word i (1-based) of the token at pos.
    uint16_t operand(size_t pos, size_t i) const { return m_words[pos + i]; }
    // A 32-bit constant in operand words first, first + 1 (low word first).
    int32_t long_operand(size_t pos, size_t first = 1) const {
        return static_cast<int32_t>(uint32_t{m_words[pos + first]} | (uint32_t{m_words[pos + first + 1]} << 16));
    }
    // A real constant in operand words 1 to 4.
    double real_operand(size_t pos) const {
        uint64_t b = 0;
        for (int i = 3; i >= 0; --i) b = (b << 16) | m_words[pos + 1 + static_cast<size_t>(i)];
        return real::from_bits(b);
    }
    // The real operand's words are exactly those of the real whose high word is `high`.
    bool real_is(size_t pos, uint16_t high) const {
        return m_words[pos + 1] == 0 && m_words[pos + 2] == 0 && m_words[pos + 3] == 0 && m_words[pos + 4] == high;
    }
    bool real_is_zero_exactly(size_t pos) const { return real_is(pos, kRealZero); }
    // Both variable tokens name the same variable (both operand words equal).
    bool same_variable(size_t a, size_t b) const {
        return m_words[a + 1] == m_words[b + 1] && m_words[a + 2] == m_words[b + 2];
    }

    // Replaces `old_words` words at pos by `with`, which is never longer.
    void replace(size_t pos, size_t old_words, const Seq& with) {
        std::memcpy(m_words + pos, with.words.data(), with.size * sizeof(uint16_t));
        m_changed = true;
        if (with.size < old_words) erase(pos + with.size, old_words - with.size);
    }
    // Overwrites words in place without changing the length.
    void overwrite(size_t pos, uint16_t word) {
        m_words[pos] = word;
        m_changed = true;
    }
    // Deletes n words at pos; the rest of the line, end token included, moves down.
    void erase(size_t pos, size_t n) {
        if (n == 0) return;
        std::memmove(m_words + pos, m_words + pos + n, (m_end + 1 - pos - n) * sizeof(uint16_t));
        m_end -= n;
        m_changed = true;
    }
    // Moves the words [middle, last) in front of [first, middle).
    void rotate(size_t first, size_t middle, size_t last);

    // The token that takes the value the token at `producer` leaves, or nothing when the
    // search meets the end, a token marked EF, or the value is taken as a right operand.
    std::optional<Consumer> find_consumer(size_t producer) const;

private:
    uint16_t* m_words;
    size_t m_end;
    bool m_changed = false;
};

// ==== Folding ====
// A folded constant must equal what the run computes, so folds use the run-time's own
// routines; where the run would raise an error, the fold is left undone and the run
// raises it.

// Neither constant's exponent field is near the top of the range.
inline bool reals_combinable(double a, double b) {
    auto high = [](double x) { return static_cast<uint16_t>(real::bits_of(x) >> 48) & 0x7FF0u; };
    return high(a) <= 0x7FD0 && high(b) <= 0x7FD0;
}

template <class Op>
std::optional<double> fold_reals(double a, double b, Op op) {
    if (!reals_combinable(a, b)) return std::nullopt;
    try {
        return op(a, b);
    } catch (const runtime::RunError&) {
        return std::nullopt;
    }
}

// c converted exactly to a 4-byte integer: an integral value below 2^31 in magnitude.
inline std::optional<int32_t> real_fits(double c) {
    if (real::is_zero(c)) return 0;
    if (!(c > -2147483648.0 && c < 2147483648.0)) return std::nullopt;  // NaN fails too
    const auto n = static_cast<int32_t>(c);
    if (static_cast<double>(n) != c) return std::nullopt;
    return n;
}

inline int32_t truth(bool b) { return b ? -1 : 0; }

// ==== The rule families (one file each); each returns whether it rewrote at pos ====
bool conversion_rules(Line& line, size_t pos);        // token 2 at pos
bool real_constant_rules(Line& line, size_t pos);     // token 3 at pos
bool integer_constant_rules(Line& line, size_t pos);  // token 4 at pos
bool operation_rules(Line& line, size_t pos);         // constant and unary operations
bool variable_rules(Line& line, size_t pos);          // variable pushes
bool string_rules(Line& line, size_t pos);            // token 404 at pos

}  // namespace lyn::translator::peephole
