// The syntax error: where a line is rejected. It carries nothing; the tokenizer's
// farthest_column() says where. It travels to the restart point that shows it.
#pragma once

namespace lyn::tokenizer {

struct SyntaxError {};

}  // namespace lyn::tokenizer
