// The tokenizer and the names table behind the seams of program files and
// listings: ProgramNames over the names table, LineSource over the statement tokenizer.
#pragma once
#include <array>

#include "progfile/program.h"
#include "progfile/program_builder.h"

namespace lyn::tokenizer {
class NamesTable;
class LineTokenizer;
}  // namespace lyn::tokenizer

namespace lyn::progfile {

class TableNames : public ProgramNames {
public:
    explicit TableNames(tokenizer::NamesTable& table) : m_table(table) {}
    uint16_t count(int kind) const override;
    uint16_t list_bytes(int kind) const override;
    void copy_list(int kind, uint8_t* out) const override;
    void replace_list(int kind, uint16_t count, const uint8_t* bytes, uint16_t size) override;
    std::array<uint8_t, kLetters> default_kinds() const override;
    void set_default_kinds(const std::array<uint8_t, kLetters>& kinds) override;
    std::string_view spelling(int kind, uint16_t index) const override;
    void clear() override;

private:
    tokenizer::NamesTable& m_table;
};

class TokenizerSource : public LineSource {
public:
    // name_checking: the CN setting the table was given.
    TokenizerSource(tokenizer::LineTokenizer& tokenizer, bool name_checking)
        : m_tokenizer(tokenizer), m_name_checking(name_checking) {}
    void tokenize(std::string_view line, TokenizedLine& out) override;
    bool set_name_checking(bool on) override;
    // Where the last failed line was rejected.
    int farthest_column() const;

private:
    tokenizer::LineTokenizer& m_tokenizer;
    bool m_name_checking;
    std::array<NameOccurrence, 264> m_occurrences{};
};

}  // namespace lyn::progfile
