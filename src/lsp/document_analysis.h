// One open document as the system sees it: every line through the tokenizer as a
// listing merge would send it, the translator's structure check, and what editors
// ask of the result (the lines as the editor shows them, definitions, name uses).
//
// Positions are in the protocol's units: 0-based lines, columns in UTF-16 code units
// of the document's own text (which may differ from the normalised text).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::lsp {

struct TextSpan {
    int line = 0;
    int start = 0;  // UTF-16 columns, end exclusive
    int end = 0;
};

struct Problem {
    TextSpan span;
    std::string message;  // "Syntax Error" or a structure message, as --check writes them
};

enum class DefinitionKind { Procedure, Function, DefFn, Label };

// One use of a procedure, function or label name.
struct NameUse {
    int kind = 0;        // name kind 12, 19, 20 or 21
    uint16_t index = 0;  // the name's index in its list
    std::string name;    // as the normalised text spells it
    TextSpan span;
    bool definition = false;
};

struct Definition {
    DefinitionKind kind;
    std::string name;
    std::string detail;  // the definition line as the editor shows it
    TextSpan name_span;
    int first_line = 0;
    int last_line = 0;  // procedures and functions run to the line before the next head
};

struct DocumentAnalysis {
    std::vector<std::string> lines;  // the document's lines, UTF-8
    std::vector<Problem> problems;
    // Per document line: the editor's text (UTF-8), or nullopt where the line is kept
    // as it is (refused lines, lines after an end-of-text mark).
    std::vector<std::optional<std::string>> shown;
    std::vector<Definition> definitions;
    std::vector<NameUse> uses;       // definitions included
    std::vector<std::string> names;  // every name of the program, with its suffix where shown

    // Per document line: its characters in code page 437 and, for each of them and the
    // end, the UTF-16 column in the document's text.
    std::vector<std::string> cp437_lines;
    std::vector<std::vector<int>> columns;
};

// Never throws for any text.
DocumentAnalysis analyse_document(std::string_view utf8_text);

// The name use at a position, or null.
const NameUse* name_use_at(const DocumentAnalysis& a, int line, int character);

// The word (letters, digits, "_", ".", and a type suffix) around a position, as typed.
std::string word_at(const DocumentAnalysis& a, int line, int character);

}  // namespace lyn::lsp
