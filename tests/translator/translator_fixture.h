// A program store filled with hand-built token lines, and a translator over it.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "program/program_store.h"
#include "machine/machine.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"
#include "translator/translator.h"

namespace lyn::test {

namespace tok = lyn::tokens::tok;
using machine::FarPtr;

// One token with its operand words.
struct Tok {
    uint16_t t;
    std::vector<uint16_t> ops{};
};
using Line = std::vector<Tok>;

// A place in the program: token k (0 = first after the line-start token) of line n.
struct At {
    int line;
    int token;
};

class TranslatorTest : public ::testing::Test {
protected:
    machine::Machine m;
    lyn::program::ProgramStore store{m};
    translator::Translator tr{m, store};
    translator::NameCounts counts{};

    TranslatorTest() {
        for (size_t k = 0; k < 6; ++k) counts[k] = 8;
        counts[translator::kProcedureKind] = 4;
        counts[translator::kNumericFunctionKind] = 4;
        counts[translator::kStringFunctionKind] = 4;
        counts[translator::kLabelKind] = 4;
    }

    // Stores the lines in order; a line led by PROCEDURE or FUNCTION starts a block.
    void load(const std::vector<Line>& lines) {
        for (const Line& l : lines) {
            std::vector<uint16_t> words;
            for (const Tok& t : l) {
                words.push_back(lyn::program::primitive_address(t.t));
                words.insert(words.end(), t.ops.begin(), t.ops.end());
            }
            store.locate(store.total_lines());
            lyn::program::StoredLine s;
            s.tokens = words.data();
            s.token_bytes = static_cast<uint16_t>(words.size() * 2);
            static const uint8_t text[] = "x";
            s.packed = text;
            s.packed_bytes = 1;
            s.procedure_head =
                !l.empty() && (l[0].t == tok::procedure || l[0].t == tok::function || l[0].t == tok::function_string);
            store.store_line(s);
        }
    }

    translator::TranslationResult translate() { return tr.translate(counts, {}); }

    // Offset (in its block) of the token word at a place.
    uint16_t token_offset(At at) {
        store.locate(static_cast<uint16_t>(at.line));
        const int b = store.current_block();
        uint16_t o = static_cast<uint16_t>(store.token_offset(b, store.index_in_block()) + 2);  // past line start
        for (int k = 0; k < at.token; ++k) o = static_cast<uint16_t>(o + 2 * words_of(segment(at.line), o));
        return o;
    }
    uint16_t segment(int line) {
        store.locate(static_cast<uint16_t>(line));
        return store.block_pointer(store.current_block()).segment;
    }
    // The operand area of a token (P) and the first word after its operands.
    uint16_t operands(At at) { return static_cast<uint16_t>(token_offset(at) + 2); }
    uint16_t past(At at) {
        const uint16_t o = token_offset(at);
        return static_cast<uint16_t>(o + 2 * words_of(segment(at.line), o));
    }
    uint16_t operand(At at, int i) {
        return m.memory().read16(FarPtr{static_cast<uint16_t>(operands(at) + 2 * i), segment(at.line)});
    }
    uint16_t token(At at) {
        return lyn::program::token_of_primitive(m.memory().read16(FarPtr{token_offset(at), segment(at.line)}));
    }

    // The first token numbered t in a line (after translation), or {line, -1}.
    At find(int line, uint16_t t) {
        store.locate(static_cast<uint16_t>(line));
        const uint16_t end =
            store.token_offset(store.current_block(), static_cast<uint16_t>(store.index_in_block() + 1));
        for (int k = 0; token_offset({line, k}) < end; ++k)
            if (token({line, k}) == t) return {line, k};
        return {line, -1};
    }

    // All token-area words of every block, for comparing two translations.
    std::vector<uint16_t> all_code() {
        std::vector<uint16_t> w;
        for (int b = 0; b <= store.last_block(); ++b) {
            const FarPtr p = store.block_pointer(b);
            if (p.is_null()) continue;
            const uint16_t end = store.token_offset(b, store.block_line_count(b));
            for (uint16_t o = store.token_offset(b, 0); o <= end; o = static_cast<uint16_t>(o + 2))
                w.push_back(m.memory().read16(FarPtr{o, p.segment}));
        }
        return w;
    }

private:
    // Words of the token at offset o (token word included).
    size_t words_of(uint16_t seg, uint16_t o) {
        const uint16_t t = lyn::program::token_of_primitive(m.memory().read16(FarPtr{o, seg}));
        const int8_t size = tokens::operand_size(t);
        if (size >= 0) return 1 + static_cast<size_t>(size);
        const uint16_t head = size == -2 ? 2 : 0;
        return 1 + head +
               tokens::counted_string_words(m.memory().read16(FarPtr{static_cast<uint16_t>(o + 2 + 2 * head), seg}));
    }
};

// ---- token shorthands ----
inline Tok cond() { return {tok::push_word, {1}}; }
inline Tok slot(uint16_t t) { return {t, {0}}; }
inline Tok op(uint16_t t) { return {t}; }
// A 32-bit variable (number n) in a two-word operand pair.
inline Tok long_var(uint16_t t, uint16_t n) { return {t, {static_cast<uint16_t>(n * 4), 0}}; }
inline Tok for_long(uint16_t n, uint16_t t = tok::for_long) { return {t, {static_cast<uint16_t>(n * 4), 0, 0}}; }
inline Tok next_long(uint16_t n, uint16_t t = tok::next_long) { return {t, {static_cast<uint16_t>(n * 4), 0, 0}}; }
inline Tok procedure(uint16_t number, uint16_t params = 0) {
    return {tok::procedure, {static_cast<uint16_t>(number * 4), params, 0}};
}
inline Tok function(uint16_t number, bool string = false) {
    return {string ? tok::function_string : tok::function, {static_cast<uint16_t>(number * 4), 0, 0}};
}
inline Tok label(uint16_t number) { return {tok::label, {static_cast<uint16_t>(number * 16)}}; }
inline Tok data(uint16_t chars) { return {tok::data, {0, 0, 2, chars}}; }

}  // namespace lyn::test
