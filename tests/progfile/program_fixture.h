// A program on a virtual PC whose C: is a fresh host directory, with a names
// table in host memory and a small stand-in tokenizer for building lines.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "program/program_store.h"
#include "machine/machine.h"
#include "progfile/listing.h"
#include "progfile/program.h"
#include "progfile/program_builder.h"
#include "tokenizer/syntax_error.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::progfile::testing {

// Lets tests build a program in memory and read it back as text. Lines given to build go through
// tokenize, which makes tokens and name occurrences and enters the names it meets in HostNames;
// the builder takes them from there, and listing walks the stored lines again. The source and the
// program share one names object, so a reference written into a token is an index into the table
// the program is given. SetUp has to succeed first, since it makes the directory, machine, store
// and program the helpers rely on.
class HostNames : public ProgramNames {
public:
    std::array<std::vector<std::string>, kNameKinds> lists;
    std::array<uint16_t, kNameKinds> counts{};  // kept apart: a run-only file has counts without names
    std::array<uint8_t, kLetters> dt{};

    // An equal spelling keeps its index, so adding x, y, x gives 0, 1, 0. The comparison is
    // case-sensitive.
    uint16_t add(int kind, const std::string& name) {
        auto& l = lists[static_cast<size_t>(kind)];
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] == name) return static_cast<uint16_t>(i);
        l.push_back(name);
        counts[static_cast<size_t>(kind)] = static_cast<uint16_t>(l.size());
        return static_cast<uint16_t>(l.size() - 1);
    }
    uint16_t count(int kind) const override { return counts[static_cast<size_t>(kind)]; }
    // Must agree with what copy_list writes, a length byte plus the characters of each name: x and
    // ab take 2 + 3 = 5 bytes.
    uint16_t list_bytes(int kind) const override {
        size_t n = 0;
        for (const auto& s : lists[static_cast<size_t>(kind)]) n += 1 + s.size();
        return static_cast<uint16_t>(n);
    }
    void copy_list(int kind, uint8_t* out) const override {
        for (const auto& s : lists[static_cast<size_t>(kind)]) {
            *out++ = static_cast<uint8_t>(s.size());
            for (char c : s) *out++ = static_cast<uint8_t>(c);
        }
    }
    void replace_list(int kind, uint16_t count, const uint8_t* bytes, uint16_t size) override {
        auto& l = lists[static_cast<size_t>(kind)];
        l.clear();
        // Each step passes a length byte and its characters: for 1 x 2 a b, pos goes 0, 2, 5 and
        // stops at size 5.
        for (uint16_t pos = 0; pos < size; pos = static_cast<uint16_t>(pos + 1 + bytes[pos]))
            l.emplace_back(reinterpret_cast<const char*>(bytes + pos + 1), bytes[pos]);
        // Taken from the argument, not from l.size(): count 3 with size 0 leaves three names, each
        // spelled as an empty view.
        counts[static_cast<size_t>(kind)] = count;
    }
    std::array<uint8_t, kLetters> default_kinds() const override { return dt; }
    void set_default_kinds(const std::array<uint8_t, kLetters>& kinds) override { dt = kinds; }
    // The view points into the stored string, so it holds only until that list changes.
    std::string_view spelling(int kind, uint16_t index) const override {
        const auto& l = lists[static_cast<size_t>(kind)];
        return index < l.size() ? std::string_view(l[index]) : std::string_view{};
    }
    void clear() override {
        for (auto& l : lists) l.clear();
        counts.fill(0);
        dt.fill(0);
    }
};

// Stand-in tokenizer: a line beginning with "!" is a syntax error; words ending
// in "%" are integer names (a store token each); the text goes into a counted
// string; "DATA" lines use the linked form; IF/ENDIF/ELSE give the classes and
// PROCEDURE a head. The text is kept as typed, without the leading blanks.
class StandInSource : public LineSource {
public:
    explicit StandInSource(HostNames& names) : m_names(names) {}
    bool name_checking = true;

    void tokenize(std::string_view line, TokenizedLine& out) override {
        size_t start = line.find_first_not_of(' ');
        // An empty or all-blank line gives npos, on which substr would throw; it becomes an empty
        // line with no tokens instead.
        line = start == std::string_view::npos ? std::string_view{} : line.substr(start);
        // Thrown before the buffers or out are touched, so both still hold what they held before
        // the call.
        if (!line.empty() && line[0] == '!') throw tokenizer::SyntaxError{};
        m_text.assign(line);
        m_tokens.clear();
        m_occurrences.clear();
        out = TokenizedLine{};
        if (!m_text.empty()) {
            bool data = m_text.rfind("DATA", 0) == 0;
            m_tokens.push_back(data ? tokens::tok::data : tokens::tok::print_string);
            if (data) m_tokens.insert(m_tokens.end(), {0, 0});
            // The count is in characters, not in the 16-bit words that follow.
            m_tokens.push_back(static_cast<uint16_t>(m_text.size()));
            // Packs two characters to a word, low byte first, with a zero high byte after an odd
            // last one: abc gives 0x6261, 0x0063.
            for (size_t i = 0; i < m_text.size(); i += 2)
                m_tokens.push_back(
                    static_cast<uint16_t>(static_cast<uint8_t>(m_text[i]) |
                                          (i + 1 < m_text.size() ? static_cast<uint8_t>(m_text[i + 1]) << 8 : 0)));
        }
        for (size_t i = 0; i < m_text.size();) {
            // A word starts only at the line start or after a blank, so the lower-case tail of a
            // mixed word such as Ab% is not taken as a name.
            if (m_text[i] >= 'a' && m_text[i] <= 'z' && (i == 0 || m_text[i - 1] == ' ')) {
                size_t j = i;
                while (j < m_text.size() && m_text[j] >= 'a' && m_text[j] <= 'z') ++j;
                if (j < m_text.size() && m_text[j] == '%') {
                    // The reference is the index times four, so the third name added gets 8. The
                    // occurrence below covers the word without its "%".
                    uint16_t ref = static_cast<uint16_t>(m_names.add(1, m_text.substr(i, j - i)) << 2);
                    m_occurrences.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(j - i), 1, ref});
                    m_tokens.insert(m_tokens.end(), {tokens::tok::store_long, ref, 0});
                }
                i = j + 1;
            } else {
                ++i;
            }
        }
        out.tokens = m_tokens;
        out.text = m_text;
        out.occurrences = m_occurrences;
        // Each test matches only at position 0, so ENDIF is not mistaken for IF.
        out.line_class = m_text.rfind("ENDIF", 0) == 0  ? 3
                         : m_text.rfind("ELSE", 0) == 0 ? 4
                         : m_text.rfind("IF", 0) == 0   ? 2
                                                        : 1;
        out.procedure_head = m_text.rfind("PROCEDURE", 0) == 0;
    }
    // Returns the previous setting so that a caller can put it back; tokenize itself does not read
    // the flag.
    bool set_name_checking(bool on) override {
        bool was = name_checking;
        name_checking = on;
        return was;
    }

private:
    HostNames& m_names;
    std::string m_text;
    std::vector<uint16_t> m_tokens;
    std::vector<NameOccurrence> m_occurrences;
};

class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lyn-progfile-XXXXXX";
        // mkdtemp writes the final name into pattern, which is why that is a writable array. On
        // failure the assertion leaves SetUp and the pointers stay null.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        machine::MachineConfig config;
        config.drive_c = m_root;
        // Placed inside the C: directory, so get("printer.out") can read it and TearDown removes
        // it with the rest.
        config.lpt_files[0] = m_root + "/printer.out";
        m = std::make_unique<machine::Machine>(config);
        store = std::make_unique<lyn::program::ProgramStore>(*m);
        program = std::make_unique<Program>(Program{*m, *store, names});
    }
    void TearDown() override {
        // Released in the reverse of the order in SetUp, as each object was built from the ones
        // before it.
        program.reset();
        store.reset();
        m.reset();
        std::error_code ec;
        // The error_code form does not throw, so a failed clean-up does not fail the test.
        std::filesystem::remove_all(m_root, ec);
    }

    std::string host(const std::string& name) const { return m_root + "/" + name; }
    void put(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next step reads it.
        std::ofstream(host(name), std::ios::binary) << bytes;
    }
    // A missing file gives an empty string, as an empty one does; exists tells them apart.
    std::string get(const std::string& name) const {
        std::ifstream in(host(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

    // Appends lines through the stand-in tokenizer.
    void build(const std::vector<std::string>& lines) {
        ProgramBuilder builder(*program, source);
        for (const auto& l : lines) {
            // The line count is read again each time because it grows with every stored line.
            store->locate(store->total_lines());
            // A throw ends build at that line, but the calling test carries on.
            ASSERT_NO_THROW(builder.store_text(l)) << l;
        }
    }
    std::vector<std::string> listing() {
        std::vector<std::string> out;
        for_each_display_line(*program, 0, store->total_lines(), [&](const DisplayLine& d) {
            out.emplace_back(d.text);
            return true;
        });
        return out;
    }

    HostNames names;
    // Declared after names because it is constructed with a reference to it.
    StandInSource source{names};
    std::unique_ptr<machine::Machine> m;
    std::unique_ptr<lyn::program::ProgramStore> store;
    std::unique_ptr<Program> program;
    std::string m_root;
};

}  // namespace lyn::progfile::testing
