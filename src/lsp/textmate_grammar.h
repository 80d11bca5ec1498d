// `lyn --grammar`: the TextMate grammar of the dialect, made from the keyword tables,
// for editors that colour text with such grammars (the VS Code extension ships it).
#pragma once
#include <string>

namespace lyn::lsp {

std::string textmate_grammar();

}  // namespace lyn::lsp
