// Names table stand-in: just enough for the statement forms to be built and tried. The
// names-table side replaces this file (and expression_placeholder.cpp) with the real one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::tokenizer {

class NamesTable {
public:
    std::array<uint8_t, 26> default_types{};  // scalar kind per initial letter
    bool lower_names = true;                  // LN
    std::array<std::vector<std::string>, 22> lists;

    int look_up_or_add(std::string_view name, int kind) {
        auto& list = lists[static_cast<size_t>(kind)];
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].size() != name.size()) continue;
            bool same = true;
            for (size_t j = 0; j < name.size() && same; ++j) same = up(list[i][j]) == up(name[j]);
            if (same) { list[i] = std::string(name); return static_cast<int>(i); }
        }
        std::string s(name);
        if (lower_names)
            for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        list.push_back(s);
        return static_cast<int>(list.size() - 1);
    }

private:
    static char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
};

}  // namespace lyn::tokenizer
