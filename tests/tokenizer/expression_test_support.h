// Helpers for the expression golden tests: run one expression through a fresh
// line tokenizer and spell expected token words compactly.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::tokenizer::test {

using Words = std::vector<uint16_t>;

// One piece of an expected sequence: a word or a run of words.
struct Part {
    Words words;
    Part(int w) : words{static_cast<uint16_t>(w)} {}  // NOLINT: implicit on purpose
    Part(Words w) : words(std::move(w)) {}            // NOLINT
};

inline Words seq(std::initializer_list<Part> parts) {
    Words out;
    for (const Part& p : parts) out.insert(out.end(), p.words.begin(), p.words.end());
    return out;
}

// [3][binary64, low word first]
inline Words D(double v) {
    auto b = std::bit_cast<uint64_t>(v);
    return {3, uint16_t(b), uint16_t(b >> 16), uint16_t(b >> 32), uint16_t(b >> 48)};
}
// [4][32-bit, low word first]
inline Words I(int32_t v) { return {4, uint16_t(uint32_t(v)), uint16_t(uint32_t(v) >> 16)}; }
// A string literal.
inline Words S(std::string_view s) {
    Words w{404, uint16_t(s.size())};
    for (size_t i = 0; i < s.size(); i += 2)
        w.push_back(uint16_t(uint8_t(s[i]) | (i + 1 < s.size() ? uint8_t(s[i + 1]) << 8 : 0)));
    return w;
}
// A parse-time name word.
inline uint16_t N(int column, int length) { return uint16_t(length << 8 | column); }

struct Outcome {
    bool ok = false;
    Words words;
    std::string text;
    uint16_t stopped_at = 0;  // input position after the expression
};

enum class Entry { numeric, string, try_string };

// Parses one expression at the start of src; does not require the whole input.
inline Outcome run(NamesTable& names, std::string_view src, Entry entry = Entry::numeric) {
    LineTokenizer t{names};
    t.rewrite_input(0, 0, src);
    Outcome out;
    try {
        if (entry == Entry::numeric)
            t.numeric_expression();
        else if (entry == Entry::string)
            t.string_expression();
        else if (!t.try_string_expression())
            return out;
        out.ok = true;
    } catch (const SyntaxError&) {
        return out;
    }
    for (int i = 0; i < t.token_pos(); ++i) out.words.push_back(t.token_at(i));
    out.text = std::string(t.text());
    out.stopped_at = t.input_pos();
    return out;
}

inline std::string dump(const Words& w) { return tokens::disassemble(w.data(), w.size()); }

struct Case {
    const char* source;
    Words expected;
    const char* text = nullptr;  // normalised text when it differs from the source
};

// Runs a table: each source must parse whole, giving its words and text.
inline void expect_cases(NamesTable& names, std::initializer_list<Case> cases, Entry entry = Entry::numeric) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Outcome out = run(names, c.source, entry);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.stopped_at, std::string_view(c.source).size()) << "input left over";
        EXPECT_EQ(dump(out.words), dump(c.expected));
        EXPECT_EQ(out.words, c.expected);
        EXPECT_EQ(out.text, c.text ? c.text : c.source);
    }
}

}  // namespace lyn::tokenizer::test
