// The passes an accepted line goes through after the tokenizer: the peephole optimiser,
// when the tokenizer's optimise() asks for it, and the conversion to primitive addresses.
#pragma once
#include <string_view>

namespace lyn::tokenizer {
class LineTokenizer;
}

namespace lyn::translator {

// Tokenizes one line and runs the passes on it. Returns the number of words before the
// end token, as LineTokenizer::tokenize_line does; the line is t.tokens(). Throws
// tokenizer::SyntaxError.
int tokenize_line(tokenizer::LineTokenizer& t, std::string_view line);

}  // namespace lyn::translator
