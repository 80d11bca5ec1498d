// Helpers for the statement golden tests: tokenize one line with a fresh names table and
// spell the token line compactly: D<real>, I<32-bit>, S"text" for constants and strings,
// every other word as its number; the end token is left out.
#pragma once
#include <charconv>
#include <cstring>
#include <span>
#include <string>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::tokenizer::test {

// Walks the line token by token, using the catalogue for each token's length. A zero ends the walk
// only where a token would start, so zero operands are still printed, as in "158 0 0".
inline std::string compact(std::span<const uint16_t> words) {
    std::string out;
    size_t pos = 0;
    auto word = [&](uint32_t w) {
        if (!out.empty()) out += ' ';
        out += std::to_string(w);
    };
    while (pos < words.size() && words[pos] != 0) {
        const uint16_t* at = words.data() + pos;
        size_t n = tokens::checked_token_words(at, words.size() - pos);
        // Without this, a token the catalogue cannot measure would leave pos unchanged and the
        // loop would not end; it is printed as a single word instead.
        if (n == 0) n = 1;
        if (!out.empty()) out += ' ';
        if (at[0] == 3 && n == 5) {
            uint64_t bits = uint64_t(at[1]) | uint64_t(at[2]) << 16 | uint64_t(at[3]) << 32 | uint64_t(at[4]) << 48;
            double v;
            std::memcpy(&v, &bits, 8);
            char buf[32];
            // Gives the shortest digits that read back as the same double, so 1.0 prints as D1 and
            // 1.5 as D1.5.
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            out += 'D';
            out.append(buf, r.ptr);
        } else if (at[0] == 4 && n == 3) {
            out += 'I';
            // The halves are joined unsigned and only then made signed: 65535 and 65535 give I-1.
            out += std::to_string(int32_t(uint32_t(at[1]) | uint32_t(at[2]) << 16));
        } else if (at[0] == 404 && n >= 2) {
            out += "S\"";
            // Even characters sit in the low byte and odd ones in the high byte. The loop runs to
            // the stored count, so the pad byte of an odd length is not printed.
            for (uint16_t i = 0; i < at[1]; ++i) out += char(i % 2 ? at[2 + i / 2] >> 8 : at[2 + i / 2] & 0xFF);
            out += '"';
        } else {
            out += std::to_string(at[0]);
            for (size_t i = 1; i < n; ++i) word(at[i]);
        }
        pos += n;
    }
    return out;
}

struct Tokenized {
    bool ok = false;
    int structure_class = 0;
    std::string words;  // compact form
    std::string text;
    // Set only when the line is refused; it stays -1 on success, while words and text stay empty
    // on refusal.
    int farthest = -1;
};

// Takes the caller's tokenizer, so names persist from line to line and a test can query it
// afterwards, for example for its occurrences.
inline Tokenized tokenize(LineTokenizer& t, std::string_view line) {
    Tokenized r;
    try {
        t.tokenize_line(line);
        r.ok = true;
        r.structure_class = t.structure_class();
        r.words = compact(t.tokens());
        r.text = std::string(t.text());
    } catch (const SyntaxError&) {
        r.farthest = t.farthest_column();
    }
    return r;
}

// Starts from an empty names table, so first names get operand 0. The result owns its strings and
// outlives both locals.
inline Tokenized tokenize(std::string_view line) {
    NamesTable names;
    LineTokenizer t(names);
    return tokenize(t, line);
}

}  // namespace lyn::tokenizer::test
