// The grammar only colours: every keyword of the tables by its kind, comments, strings,
// numbers, labels and the names of procedure heads. What a line means is the server's job.
#include "lsp/textmate_grammar.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/language_keywords.h"

namespace lyn::lsp {

namespace {

using nlohmann::json;

// Makes a word match literally: LEFT$ becomes LEFT\$, where a bare "$" would stand for the end of
// the line.
std::string escaped(std::string_view word) {
    std::string out;
    for (char c : word) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// One alternation, longest words first so that none is cut short by a prefix of it.
std::string alternation(std::vector<std::string> words) {
    // Length matters for words with a suffix: if INPUT stood before INPUT$, it would match first
    // and leave the "$" uncoloured. Equal lengths sort by letters, so the result does not depend
    // on table order.
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += '|';
        out += escaped(w);
    }
    // The guards on both sides keep a keyword from matching inside a longer name: TO is found
    // neither in TOTAL nor in STOP.
    return "(?i)(?<![A-Za-z0-9_.$%&|!#])(?:" + out + ")(?![A-Za-z0-9_.])";
}

}  // namespace

std::string textmate_grammar() {
    std::vector<std::string> control, statements, functions;
    for (const LanguageKeyword& k : language_keywords()) {
        if (k.kind == KeywordKind::Statement)
            (k.structure ? control : statements).push_back(k.word);
        else
            functions.push_back(k.word);
    }
    // These colour as control flow whether or not the tables mark them as structure.
    for (const char* w : {"GOTO", "GOSUB", "EXIT", "ELSE", "THEN", "TO", "STEP", "AND", "OR", "NOT"})
        if (std::find(control.begin(), control.end(), w) == control.end()) control.push_back(w);
    // A word just added to `control` may also stand among the statements, so it is taken out
    // there. REM is left to the comment rule, which colours the rest of its line too.
    std::erase_if(statements, [&](const std::string& w) {
        return std::find(control.begin(), control.end(), w) != control.end() || w == "REM";
    });

    // Order counts: where two patterns match at the same place, the earlier one wins. Comments and
    // strings therefore come first, and the rule for heads stands before the keywords, so that in
    // "PROCEDURE draw" it can capture the name as well.
    json patterns = json::array({
        {{"name", "comment.line.rem.lyn-basic"}, {"match", "(?i)(?<![A-Za-z0-9_.])REM\\b.*$"}},
        {{"name", "comment.line.apostrophe.lyn-basic"}, {"match", "'.*$"}},
        {{"name", "comment.line.double-slash.lyn-basic"}, {"match", "//.*$"}},
        {{"name", "comment.block.lyn-basic"}, {"match", "/\\*.*?(?:\\*/|$)"}},
        {{"name", "string.quoted.double.lyn-basic"}, {"match", "\"[^\"]*\"?"}},
        {{"match", "(?i)^\\s*(>\\s*)?(PROCEDURE|FUNCTION|DEFFN)\\s+([A-Za-z_][A-Za-z0-9_.]*[$%&|!#]?)"},
         {"captures",
          {{"2", {{"name", "keyword.control.lyn-basic"}}}, {"3", {{"name", "entity.name.function.lyn-basic"}}}}}},
        {{"name", "entity.name.label.lyn-basic"}, {"match", "^\\s*[A-Za-z_][A-Za-z0-9_.]*:\\s*$"}},
        {{"name", "keyword.control.lyn-basic"}, {"match", alternation(control)}},
        {{"name", "support.function.lyn-basic"}, {"match", alternation(functions)}},
        {{"name", "keyword.other.lyn-basic"}, {"match", alternation(statements)}},
        {{"name", "constant.numeric.lyn-basic"},
         {"match",
          "(?i)(?:&H[0-9A-F]+|&O[0-7]+|&X[01]+|\\$[0-9A-F]+|%[01]+|\\b[0-9]+\\.?[0-9]*(?:E[-+]?[0-9]+)?|\\.[0-9]+(?:E[-"
          "+]?[0-9]+)?)"}},
        {{"name", "keyword.operator.lyn-basic"}, {"match", ":=|<>|<=|>=|[-+*/^=<>\\\\]"}},
    });
    json grammar = {
        {"$schema", "https://raw.githubusercontent.com/martinring/tmlanguage/master/tmlanguage.json"},
        {"name", "LYN-BASIC"},
        {"scopeName", "source.lyn-basic"},
        {"fileTypes", {"LST", "lst"}},
        {"patterns", patterns},
    };
    // The library keeps object keys sorted, so the same keywords give the same text each time.
    return grammar.dump(2) + "\n";
}

}  // namespace lyn::lsp
