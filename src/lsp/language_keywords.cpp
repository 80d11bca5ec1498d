// The keyword list is built once from the tokenizer's own tables, so editors learn a
// new keyword the moment the tokenizer does.
#include "lsp/language_keywords.h"

#include <algorithm>
#include <unordered_map>

#include "tokenizer/function_keywords.h"
#include "tokenizer/statement_keywords.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::lsp {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return out;
}

struct Catalogue {
    std::vector<LanguageKeyword> list;
    std::unordered_map<std::string, size_t> by_word;

    void add(std::string_view word, KeywordKind kind, uint16_t token, bool structure = false) {
        bool args = false;
        if (!word.empty() && (word.back() == '(' || word.back() == '{')) {
            args = true;
            word.remove_suffix(1);
        }
        // Operators and one-character forms ("?", "@", ".") are no words to complete.
        if (word.size() < 2 && !(word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z')) return;
        std::string w = upper(word);
        if (by_word.count(w)) return;
        by_word.emplace(w, list.size());
        list.push_back({std::move(w), kind, token, args, structure});
    }

    Catalogue() {
        for (int l = 0; l < 28; ++l)
            for (const auto& k : tokenizer::statement_keyword_list(l))
                add(k.word, KeywordKind::Statement, k.token_word & tokenizer::kTokenMask,
                    (k.token_word & (tokenizer::kOpeningFlag | tokenizer::kClosingFlag)) != 0);
        for (int l = 0; l < tokenizer::kFunctionLists; ++l)
            for (const auto& k : tokenizer::function_keyword_list(l)) add(k.word, KeywordKind::Function, k.token);
        // END reads the word after it itself (END IF, ENDIF, ENDFUNC, ...): the joined
        // forms the editor shows, for completion and colouring.
        for (const char* end_form : {"ENDIF", "ENDFUNC", "ENDSELECT", "ENDWHILE", "ENDTYPE"})
            add(end_form, KeywordKind::Statement, 0, true);
        tokenizer::for_each_string_function(
            [&](std::string_view word, uint16_t token) { add(word, KeywordKind::StringFunction, token); });
    }
};

const Catalogue& catalogue() {
    static const Catalogue c;
    return c;
}

}  // namespace

const std::vector<LanguageKeyword>& language_keywords() { return catalogue().list; }

const LanguageKeyword* find_language_keyword(std::string_view word) {
    const Catalogue& c = catalogue();
    auto it = c.by_word.find(upper(word));
    return it == c.by_word.end() ? nullptr : &c.list[it->second];
}

std::string_view keyword_kind_text(KeywordKind kind) {
    switch (kind) {
        case KeywordKind::Statement: return "statement";
        case KeywordKind::Function: return "function";
        case KeywordKind::StringFunction: return "string function";
    }
    return "";
}

std::string describe_keyword(const LanguageKeyword& k) {
    std::string text = "**" + k.word + "** (" + std::string(keyword_kind_text(k.kind)) + ")";
    // Some table entries are a parameter of a syntax class, not the keyword's own token:
    // only a catalogue text that names the keyword describes it.
    std::string_view about = k.token ? tokens::token_description(k.token) : std::string_view{};
    if (!about.empty() && upper(about).find(k.word) != std::string::npos) {
        text += "\n\n`";
        text += about;
        text += "` (token ";
        text += std::to_string(k.token);
        text += ")";
    }
    return text;
}

}  // namespace lyn::lsp
