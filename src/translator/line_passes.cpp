// The passes after the tokenizer, in the order a line goes through them.
#include "translator/line_passes.h"

#include "tokenizer/line_tokenizer.h"
#include "translator/peephole.h"

namespace lyn::translator {

namespace {

// Hook for the pass that follows the peephole optimiser once it exists: the store
// converts token numbers to primitive addresses. The token line leaves here in token
// numbers.
void convert_to_primitive_addresses(tokenizer::LineTokenizer&) {}

}  // namespace

int tokenize_line(tokenizer::LineTokenizer& t, std::string_view line) {
    int end = t.tokenize_line(line);
    if (t.optimise()) {
        end = static_cast<int>(optimise_line(t.line_words(), static_cast<size_t>(end)));
        t.set_line_end(static_cast<uint16_t>(end));
    }
    convert_to_primitive_addresses(t);
    return end;
}

}  // namespace lyn::translator
