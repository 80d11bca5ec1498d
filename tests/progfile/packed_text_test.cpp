// Packed line text: packing, expansion with suffixes and indentation, the line buffer bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progfile/packed_text.h"

using namespace lyn::progfile;

namespace {

// Holds spellings by kind and index, and a default kind for each letter. spelling() hands out a
// function that refers back to this object, so the object must outlive it, and later changes to a
// name or default show in the next expansion.
struct Names {
    std::vector<std::vector<std::string>> by_kind = std::vector<std::vector<std::string>>(22);
    uint8_t defaults[26] = {};
    NameSpelling spelling() {
        return {[this](int kind, uint16_t index) -> std::string_view {
                    auto& v = by_kind[static_cast<size_t>(kind)];
                    // An index without a name gives an empty spelling.
                    return index < v.size() ? std::string_view(v[index]) : std::string_view{};
                },
                defaults,
                {}};
    }
};

std::vector<uint8_t> pack(const std::string& text, std::vector<NameOccurrence> occ = {}) {
    // Three bytes for each character cover the worst case here, a one-letter name that becomes a
    // three-byte reference.
    std::vector<uint8_t> out(text.size() * 3 + 1);
    uint16_t n = pack_line(text, occ.data(), static_cast<int>(occ.size()), out.data());
    out.resize(n);
    return out;
}

std::string expand(const std::vector<uint8_t>& packed, Names& names, int depth = 0, int cls = 1) {
    char buffer[kLineBufferSize + 1];
    int n = expand_line(packed.data(), static_cast<int>(packed.size()), depth, cls, names.spelling(), buffer);
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

TEST(PackedText, SpaceRunsAndEscapes) {
    auto p = pack(std::string(40, ' ') + "X");
    // A run of blanks is one byte holding its length, at most 30, so 40 blanks become 30 and 10.
    EXPECT_EQ(p, (std::vector<uint8_t>{30, 10, 'X'}));
    auto q = pack("PRINT \"\xE4\x01\"");
    // A single blank packs as 1. The bytes 0xE4 and 0x01 inside the string get 0xDF in front,
    // since bare they would read as a name reference and a run of blanks.
    EXPECT_EQ(q, (std::vector<uint8_t>{'P', 'R', 'I', 'N', 'T', 1, '"', 0xDF, 0xE4, 0xDF, 0x01, '"'}));
    Names names;
    EXPECT_EQ(expand(q, names), "PRINT \"\xE4\x01\"");
    EXPECT_EQ(expand(p, names), std::string(40, ' ') + "X");
}

TEST(PackedText, NamesWithSuffixesFollowTheDefaultKindTable) {
    Names names;
    names.by_kind[0] = {"a"};
    names.by_kind[1] = {"b", "a"};
    // "a#=a%+1": a# is kind 0 index 0, a% kind 1 index 1 (reference 4)
    auto p = pack("a#=a%+1", {{0, 1, 0, 0}, {3, 1, 1, 4}});
    // A reference is 0xE0 plus the kind, then two bytes with the low one first. The suffix is not
    // stored: expansion adds it only where the kind differs from the default of the name's first
    // letter.
    EXPECT_EQ(p, (std::vector<uint8_t>{0xE0, 0, 0, '=', 0xE1, 4, 0, '+', '1'}));
    EXPECT_EQ(expand(p, names), "a=a%+1");
    names.defaults['A' - 'A'] = 1;  // as after DEFINT a
    EXPECT_EQ(expand(p, names), "a#=a+1");
    names.by_kind[1][1] = "A";  // the latest spelling shows everywhere
    EXPECT_EQ(expand(p, names), "a#=A+1");
    // array kinds share the scalar suffix; kinds from 12 up get none
    names.by_kind[7] = {"rr"};
    names.by_kind[12] = {"proc"};
    auto q = pack("rr%(1) proc", {{0, 2, 7, 0}, {7, 4, 12, 0}});
    EXPECT_EQ(expand(q, names), "rr%(1) proc");
}

TEST(PackedText, IndentationByDepthAndClass) {
    Names names;
    auto p = pack("ENDIF");
    // Each level of depth gives two blanks. Class 3 stands one level further out, and class 4 at
    // depth 1 gets no indentation.
    EXPECT_EQ(expand(p, names, 2, 1), "    ENDIF");
    EXPECT_EQ(expand(p, names, 2, 3), "  ENDIF");
    EXPECT_EQ(expand(p, names, 0, 3), "ENDIF");  // never negative
    EXPECT_EQ(expand(p, names, 1, 4), "ENDIF");
}

TEST(PackedText, LineBufferNeverOverruns) {
    Names names;
    names.by_kind[5] = {std::string(200, 'n')};
    std::vector<uint8_t> p;
    // Ten references to a name of 200 letters, behind 50 levels of indentation, ask for more than
    // the buffer holds. The text must stop at kLineBufferSize, with the ending zero in the one
    // extra byte.
    for (int i = 0; i < 10; ++i) p.insert(p.end(), {0xE5, 0, 0});
    char buffer[kLineBufferSize + 1];
    int n = expand_line(p.data(), static_cast<int>(p.size()), 50, 1, names.spelling(), buffer);
    EXPECT_EQ(n, kLineBufferSize);
    EXPECT_EQ(buffer[kLineBufferSize], '\0');
    // The fold prefix counts towards the same limit.
    n = display_text(p.data(), static_cast<int>(p.size()), 0, 1, true, names.spelling(), buffer);
    EXPECT_EQ(n, kLineBufferSize);
    EXPECT_EQ(std::string(buffer, 2), "> ");
    // a reference cut off by the area end is dropped, not read past
    std::vector<uint8_t> cut = {'x', 0xE0, 0};
    EXPECT_EQ(expand(cut, names), "x");
}
