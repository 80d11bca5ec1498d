// Whether a listed line reads back as the line it came from when the default
// suffixes are left out: a bare name at a statement's start can read as a
// keyword or its abbreviation ("d = 3" is DATA).
#pragma once
#include <string_view>

namespace lyn::progfile {

// Tokenizes both texts in a scratch names table with the given default kinds
// (26 entries) and compares the token lines. A text that does not read even with
// its suffixes (names this table cannot know) counts as the same.
bool reads_back_same(std::string_view without_suffixes, std::string_view with_suffixes, const uint8_t* default_kinds);

}  // namespace lyn::progfile
