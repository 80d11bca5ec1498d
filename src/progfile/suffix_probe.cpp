// The scratch tokenizer behind the lister's suffix decision.
#include "progfile/suffix_probe.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

namespace lyn::progfile {

namespace {

struct Probe {
    tokenizer::NamesTable names;
    tokenizer::LineTokenizer tokenizer{names};
    std::vector<uint16_t> first;

    bool tokenize(std::string_view text) {
        try {
            tokenizer.tokenize_line(text);
        } catch (const tokenizer::SyntaxError&) {
            return false;
        }
        return true;
    }
};

Probe& probe() {
    static Probe p;
    return p;
}

}  // namespace

bool reads_back_same(std::string_view without_suffixes, std::string_view with_suffixes, const uint8_t* default_kinds) {
    Probe& p = probe();
    // A fresh table each time: the probe must not collect the names of every line listed.
    p.names.clear();
    for (int i = 0; i < 26; ++i) p.names.set_default_type(i, default_kinds[i]);
    if (!p.tokenize(with_suffixes)) return true;
    std::span<const uint16_t> kept = p.tokenizer.tokens();
    p.first.assign(kept.begin(), kept.end());
    const int kept_class = p.tokenizer.structure_class();
    if (!p.tokenize(without_suffixes)) return false;
    std::span<const uint16_t> bare = p.tokenizer.tokens();
    return kept_class == p.tokenizer.structure_class() &&
           std::equal(bare.begin(), bare.end(), p.first.begin(), p.first.end());
}

}  // namespace lyn::progfile
