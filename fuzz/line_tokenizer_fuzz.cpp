// Fuzz target: any byte sequence as one source line gives a token line or a syntax error.
// Lines go through one names table, as in a program; the outputs are checked for shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "errors/run_error.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"
#include "tokenizer/token_catalogue.h"

using namespace lyn::tokenizer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NamesTable names;
    static LineTokenizer tokenizer(names);
    std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        int end = tokenizer.tokenize_line(line);
        auto tokens = tokenizer.tokens();
        if (end < 0 || end > kMaxTokenWords || tokens.size() != static_cast<size_t>(end) + 1 || tokens[end] != 0)
            std::abort();
        // The line steps cleanly to its end token.
        size_t pos = 0;
        while (pos < static_cast<size_t>(end)) {
            size_t n = lyn::tokens::checked_token_words(tokens.data() + pos, static_cast<size_t>(end) - pos);
            if (n == 0) std::abort();
            pos += n;
        }
        if (pos != static_cast<size_t>(end)) std::abort();
        int c = tokenizer.structure_class();
        if (c < 1 || c > 4) std::abort();
    } catch (const SyntaxError&) {
        if (tokenizer.farthest_column() < 0 || tokenizer.farthest_column() > kInputCapacity) std::abort();
    } catch (const lyn::runtime::RunError&) {
        // Out of memory in the names table is the editor's to handle; a long run of
        // fuzzed lines that each add names may reach it.
    }
    return 0;
}
