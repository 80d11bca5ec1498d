// The program file: layout, round trips, backups and names, and the reader's
// answers to files that are not what they claim.
#include "progfile/program_file.h"

#include "progfile/file_names.h"
#include "program_fixture.h"
#include "errors/run_error.h"
#include "program/primitive_table.h"

using namespace lyn;
using namespace std::string_literals;
using namespace lyn::progfile;
using lyn::progfile::testing::ProgramFiles;

namespace {

// Copies the real header and sets only its first byte, 'L' for a full program; the run-only test
// below finds 0xCC in that place.
std::string header(uint8_t first = 'L') {
    std::string h(reinterpret_cast<const char*>(kHeader), kHeaderBytes);
    h[0] = static_cast<char>(first);
    return h;
}
// Words are stored with the low byte first.
std::string word(uint16_t w) { return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
// One section of six bytes for each kind: N, a letter from A on, the number of names and the size
// of their text in bytes.
std::string empty_names() {
    std::string s;
    for (int k = 0; k < kNameKinds; ++k) s += std::string{'N', static_cast<char>('A' + k)} + word(0) + word(0);
    return s;
}
// Eight bytes: P, then R or, for a folded block, S, the number of lines, and the sizes of the
// token area and the text area. The two areas follow it, and then the line table.
std::string block_head(char kind, uint16_t lines, uint16_t a, uint16_t b) {
    return std::string{'P', kind} + word(lines) + word(a) + word(b);
}

// Makes three blocks of 8, 2 and 3 lines, with an empty line, a DATA line and nested indentation
// among them.
const std::vector<std::string> kProgram = {
    "count% = 1",     "IF count% > 0", "PRINT \"yes\"",   "ELSE", "PRINT \"no\"", "ENDIF", "", "DATA 1,2,3",
    "PROCEDURE show", "PRINT total%",  "PROCEDURE other", "IF 1", "ENDIF",
};

class ProgramFile : public ProgramFiles {};

TEST_F(ProgramFile, EmptyProgramLayout) {
    ASSERT_TRUE(save_program(*program, "EMPTY"));
    // Even an empty program has all its name sections, the 26 default kinds, one for each letter,
    // and the end mark EP.
    EXPECT_EQ(get("EMPTY.LYN"), header() + empty_names() + "DT" + std::string(26, '\0') + "EP");
}

TEST_F(ProgramFile, ProgramFileMemoryProgramFileGivesTheSameBytes) {
    build(kProgram);
    store->set_folded(2, true);
    names.dt[2] = 1;  // C defaults to %: count% lists as count
    ASSERT_TRUE(save_program(*program, "ONE"));
    const std::vector<std::string> before = listing();
    program->clear();
    ASSERT_EQ(load_program(*program, "ONE"), LoadStatus::loaded);
    EXPECT_FALSE(program->run_only);
    // Folded lines still count in the total, although the listing shows only the head of their
    // block.
    EXPECT_EQ(store->total_lines(), kProgram.size());
    EXPECT_EQ(store->last_block(), 2);
    EXPECT_TRUE(store->folded(2));
    EXPECT_FALSE(store->folded(1));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(before[0], "count = 1");
    EXPECT_EQ(before[1], "IF count > 0");
    EXPECT_EQ(before[2], "  PRINT \"yes\"");
    EXPECT_EQ(before[10], "> PROCEDURE other");
    ASSERT_TRUE(save_program(*program, "TWO"));
    // Saving the loaded program must repeat the first file byte for byte, so anything the load
    // dropped or changed would show here.
    EXPECT_EQ(get("ONE.LYN"), get("TWO.LYN"));
    // The folded block is written with "S".
    EXPECT_NE(get("TWO.LYN").find("PS"), std::string::npos);
}

TEST_F(ProgramFile, LoadedTokensAreAddressesAndEveryBlockEndsWithTheEndToken) {
    build({"a% = 1", "PROCEDURE p"});
    std::vector<uint16_t> words_before;
    uint32_t base = store->block_pointer(0).linear();
    for (uint16_t o = store->token_offset(0, 0); o < store->token_offset(0, 1); o += 2)
        words_before.push_back(m->memory().read16(base + o));
    ASSERT_TRUE(save_program(*program, "T"));
    // In the file the line starts with the token number.
    std::string file = get("T.LYN");
    EXPECT_NE(file.find(word(tokens::tok::line_start) + word(tokens::tok::print_string)), std::string::npos);
    ASSERT_EQ(load_program(*program, "T"), LoadStatus::loaded);
    // The block may lie elsewhere after the load, so its base is fetched again before the words
    // are compared.
    base = store->block_pointer(0).linear();
    std::vector<uint16_t> words_after;
    for (uint16_t o = store->token_offset(0, 0); o < store->token_offset(0, 1); o += 2)
        words_after.push_back(m->memory().read16(base + o));
    EXPECT_EQ(words_after, words_before);
    for (int b = 0; b <= 1; ++b) {
        uint32_t at = store->block_pointer(b).linear();
        // The offset just past the last line must hold the address of primitive 0, in the main
        // program and in the procedure alike.
        EXPECT_EQ(m->memory().read16(at + store->token_offset(b, store->block_line_count(b))),
                  lyn::program::primitive_address(0));
    }
}

TEST_F(ProgramFile, RunOnlyFileHasNoTextAndLoadsAsRunOnly) {
    build({"x% = 5", "PROCEDURE p", "PRINT x%"});
    // The tokens, the line count and the number of names survive; the texts, the spellings, the
    // default kinds and the folding marks do not.
    ASSERT_TRUE(save_run_only(*program, "RUN"));
    std::string file = get("RUN.LYN");
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xCC);
    EXPECT_EQ(file.substr(kHeaderBytes, 6), std::string("NA") + word(0) + word(0));
    EXPECT_EQ(file.substr(kHeaderBytes + 6, 6), std::string("NB") + word(1) + word(0));  // count kept, no names
    EXPECT_EQ(file.find("DT"), std::string::npos);
    EXPECT_EQ(file.find("PS"), std::string::npos);
    EXPECT_EQ(file.find("x = 5"), std::string::npos);
    ASSERT_EQ(load_program(*program, "RUN"), LoadStatus::loaded);
    EXPECT_TRUE(program->run_only);
    EXPECT_EQ(store->total_lines(), 3);
    EXPECT_EQ(names.count(1), 1);
    // Texts are gone; every line reads as empty rather than as a stray part of the tokens.
    EXPECT_EQ(listing(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(store->text_area_size(0), 0);
}

TEST_F(ProgramFile, ZeroLineBlockAndFilesWithoutDefaultKindsOrEnd) {
    // A block with no lines and empty areas is valid and must come back out of a save unchanged.
    put("ZERO.LYN", header() + empty_names() + block_head('R', 0, 0, 0) + "EP");
    EXPECT_EQ(load_program(*program, "ZERO"), LoadStatus::loaded);
    EXPECT_EQ(store->total_lines(), 0);
    ASSERT_TRUE(save_program(*program, "ZERO2"));
    EXPECT_EQ(get("ZERO2.LYN"),
              header() + empty_names() + "DT" + std::string(26, '\0') + block_head('R', 0, 0, 0) + "EP");
    // A file that stops right after the names still loads, as a program without lines.
    put("BARE.LYN", header() + empty_names());
    EXPECT_EQ(load_program(*program, "BARE"), LoadStatus::loaded);
    EXPECT_EQ(store->total_lines(), 0);
}

TEST_F(ProgramFile, HeaderMismatchAndMissingFileLeaveTheProgram) {
    build({"a% = 1"});
    // One header byte is changed at a time, so each of these places must be checked by itself. At
    // 0 the 'L' becomes 'M'.
    for (size_t at : {size_t{0}, size_t{5}, size_t{16}, size_t{17}, size_t{19}}) {
        std::string h = header();
        h[at] = static_cast<char>(h[at] + 1);
        put("BAD.LYN", h + empty_names());
        EXPECT_EQ(load_program(*program, "BAD"), LoadStatus::not_a_program) << at;
    }
    put("SHORT.LYN", header().substr(0, 12));
    EXPECT_EQ(load_program(*program, "SHORT"), LoadStatus::not_a_program);
    EXPECT_EQ(load_program(*program, "NOWHERE"), LoadStatus::cannot_open);
    // The header is checked before the old program is cleared, so after all these refusals its
    // line and its name are still there.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a% = 1"}));
    EXPECT_EQ(store->total_lines(), 1);
    EXPECT_EQ(names.count(1), 1);
    EXPECT_FALSE(program->loading);
    EXPECT_EQ(load_status_message(LoadStatus::cannot_open), "File I/O Error");
    EXPECT_EQ(load_status_message(LoadStatus::not_a_program), "No LYN-BASIC PC");
}

TEST_F(ProgramFile, DamagedNameSectionRestartsWithTheProgramCleared) {
    build({"a% = 1"});
    std::string names_part = empty_names();
    // Three sections of six bytes come first, so byte 19 of the names is the letter D of the
    // fourth section.
    names_part[6 * 3 + 1] = 'X';  // the fourth section's letter
    put("N.LYN", header() + names_part);
    // Past the header a fault can no longer leave the old program in place: the load clears it and
    // throws LoadRestart instead of returning a status.
    EXPECT_THROW(load_program(*program, "N"), LoadRestart);
    EXPECT_EQ(store->total_lines(), 0);
    EXPECT_EQ(names.count(1), 0);
    // The file was closed: it can be replaced at once.
    EXPECT_TRUE(save_program(*program, "N"));
}

// Cuts and corruptions of a valid file: each either loads a whole prefix of the
// blocks or is refused with an empty program; nothing crashes or half-loads.
TEST_F(ProgramFile, TruncatedFilesNeverHalfLoad) {
    build(kProgram);
    ASSERT_TRUE(save_program(*program, "FULL"));
    const std::string full = get("FULL.LYN");
    const size_t first_block = full.find("PR");
    // Tries each length from the bare header up to one byte short of the full file.
    for (size_t cut = kHeaderBytes; cut < full.size(); ++cut) {
        put("CUT.LYN", full.substr(0, cut));
        LoadStatus status = LoadStatus::loaded;
        try {
            status = load_program(*program, "CUT");
        } catch (const LoadRestart&) {
            // LoadRestart may come only from cuts before the first block; from there on a fault is
            // returned as a status.
            EXPECT_LT(cut, first_block);
            EXPECT_EQ(store->total_lines(), 0);
            continue;
        }
        // A refused file leaves no lines, no names and no main block, even when earlier blocks had
        // been read in full.
        if (status == LoadStatus::damaged) {
            EXPECT_EQ(store->total_lines(), 0) << cut;
            EXPECT_EQ(names.count(1), 0) << cut;
            EXPECT_EQ(store->block_pointer(0).is_null(), true) << cut;
        } else {
            ASSERT_EQ(status, LoadStatus::loaded) << cut;
            // Only where a section begins (a lone first byte of a tag reads as the end too).
            auto starts_at = [&](size_t at) {
                return full.compare(at, 2, "PR") == 0 || full.compare(at, 2, "EP") == 0 ||
                       full.compare(at, 2, "DT") == 0;
            };
            // A cut one byte into a tag is accepted as well, hence the second test at cut - 1.
            EXPECT_TRUE(starts_at(cut) || starts_at(cut - 1)) << cut;
        }
    }
    // Twenty bytes in is past the eight-byte block head and inside its contents, so here the load
    // must be refused.
    put("CUT.LYN", full.substr(0, first_block + 20));
    EXPECT_EQ(load_program(*program, "CUT"), LoadStatus::damaged);
}

TEST_F(ProgramFile, InconsistentBlockSectionsAreDamaged) {
    const std::string front = header() + empty_names();
    const uint16_t ls = tokens::tok::line_start;
    // One line: line start, push_int 7 0.
    const std::string tokens = word(ls) + word(tokens::tok::push_int) + word(7) + word(0);
    // The line table has an entry of three words for each line, token offset, text offset and
    // class, and one end entry. That one repeats the area sizes, 8 and 2 here.
    const std::string entries = word(0) + word(0) + word(1) + word(8) + word(2) + word(1);
    // The s suffix keeps the zero byte of "A\0", which a plain literal would lose when turned into
    // a string.
    const std::string good = block_head('R', 1, 8, 2) + tokens + "A\0"s + entries;
    put("GOOD.LYN", front + good + "EP");
    ASSERT_EQ(load_program(*program, "GOOD"), LoadStatus::loaded);

    struct Case {
        const char* what;
        std::string block;
    };
    // Each block departs from the good one in the point it is named for. The cut token has its
    // sizes and end entry set to 6, so that they agree and only the token is at fault. In "offsets
    // going back" the text offset falls from 2 to 1, and the counted string claims 40 in a line of
    // 8 bytes.
    const Case cases[] = {
        {"token number beyond the catalogue",
         block_head('R', 1, 8, 2) + word(ls) + word(2000) + word(7) + word(0) + "A\0"s + entries},
        {"token cut by the line end", block_head('R', 1, 6, 2) + word(ls) + word(tokens::tok::push_int) + word(7) +
                                          "A\0"s + word(0) + word(0) + word(1) + word(6) + word(2) + word(1)},
        {"line without line start",
         block_head('R', 1, 8, 2) + word(tokens::tok::push_int) + word(7) + word(0) + word(ls) + "A\0"s + entries},
        {"end entry differs from the sizes",
         block_head('R', 1, 8, 2) + tokens + "A\0"s + word(0) + word(0) + word(1) + word(6) + word(2) + word(1)},
        {"first entry not at zero",
         block_head('R', 1, 8, 2) + tokens + "A\0"s + word(2) + word(0) + word(1) + word(8) + word(2) + word(1)},
        {"offsets going back", block_head('R', 2, 8, 2) + tokens + "A\0"s + word(0) + word(0) + word(1) + word(8) +
                                   word(2) + word(1) + word(8) + word(1) + word(1)},
        {"odd token area", block_head('R', 1, 7, 2) + tokens.substr(0, 7) + "A\0"s + entries},
        {"class zero",
         block_head('R', 1, 8, 2) + tokens + "A\0"s + word(0) + word(0) + word(0) + word(8) + word(2) + word(1)},
        {"areas larger than a block", block_head('R', 1, 8, 65000) + tokens + std::string(65000, 'x') + entries},
        {"areas without lines", block_head('R', 0, 8, 0) + tokens},
        {"counted string past the line",
         block_head('R', 1, 8, 2) + word(ls) + word(tokens::tok::print_string) + word(40) + word(0) + "A\0"s + entries},
    };
    for (const Case& c : cases) {
        build({"kept% = 1"});
        // The good block stands in front, so the fault turns up after one block has been accepted,
        // and that block has to go as well.
        put("BAD.LYN", front + good + c.block + "EP");
        EXPECT_EQ(load_program(*program, "BAD"), LoadStatus::damaged) << c.what;
        EXPECT_EQ(store->total_lines(), 0) << c.what;
        EXPECT_TRUE(store->block_pointer(0).is_null()) << c.what;
        EXPECT_EQ(names.count(1), 0) << c.what;
    }
    // Names that do not fill their section, and a default kind that is no kind.
    std::string names_part = empty_names();
    // The second section claims two names in three bytes, but "\2ab" is a length byte and two
    // letters, which is one name and nothing more.
    names_part.replace(6, 6, "NB" + word(2) + word(3));
    put("BADN.LYN", header() + names_part.substr(0, 12) + "\2ab" + names_part.substr(12));
    EXPECT_EQ(load_program(*program, "BADN"), LoadStatus::damaged);
    // The wrong kind sits at the last letter, so the check must cover all 26. "\x09" and "EP" stay
    // separate literals because E would be read as another hex digit.
    put("BADDT.LYN", front + "DT" + std::string(25, '\0') + "\x09" + "EP");
    EXPECT_EQ(load_program(*program, "BADDT"), LoadStatus::damaged);
}

TEST_F(ProgramFile, MoreBlocksThanTheTableHoldsAreDamaged) {
    const uint16_t ls = tokens::tok::line_start;
    // The smallest block with a line: a single line start of two bytes, no text, and two table
    // entries.
    std::string block = block_head('R', 1, 2, 0) + word(ls) + word(0) + word(0) + word(1) + word(2) + word(0) + word(1);
    std::string file = header() + empty_names();
    for (int i = 0; i < lyn::program::kMaxBlocks; ++i) file += block;
    put("MANY.LYN", file + "EP");
    ASSERT_EQ(load_program(*program, "MANY"), LoadStatus::loaded);
    EXPECT_EQ(store->last_block(), lyn::program::kMaxBlocks - 1);
    // kMaxBlocks blocks just fill the table, the last numbered kMaxBlocks - 1. One more refuses
    // the whole file rather than keeping those that fit.
    put("MANY.LYN", file + block + "EP");
    EXPECT_EQ(load_program(*program, "MANY"), LoadStatus::damaged);
    EXPECT_EQ(store->total_lines(), 0);
}

TEST_F(ProgramFile, BackupAtOneHundredBytesNotAtNinetyNine) {
    put("P99.LYN", std::string(99, 'o'));
    put("P100.LYN", std::string(100, 'o'));
    // An older backup must give way to the new one.
    put("P100.BAK", "older backup");
    ASSERT_TRUE(save_program(*program, "P99"));
    ASSERT_TRUE(save_program(*program, "P100"));
    EXPECT_FALSE(exists("P99.BAK"));
    EXPECT_EQ(get("P100.BAK"), std::string(100, 'o'));
    // Both saves wrote the same program, so the backup made for one of them has no effect on the
    // file itself.
    EXPECT_EQ(get("P100.LYN"), get("P99.LYN"));
}

TEST_F(ProgramFile, ExtensionRules) {
    struct Case {
        const char* typed;
        std::string_view wanted;
        const char* prepared;
    };
    // Only LYN and LST are exchanged for the wanted extension, in either case; another one such as
    // TXT is kept. A missing extension is added, and the dot in DIR.X is not taken for one. The
    // rest of the name stays as typed.
    const Case cases[] = {
        {"PROG", kProgramExtension, "PROG.LYN"},
        {"PROG.LST", kProgramExtension, "PROG.LYN"},
        {"prog.lst", kProgramExtension, "prog.LYN"},
        {"PROG.TXT", kProgramExtension, "PROG.TXT"},
        {"PROG.LYN", kListingExtension, "PROG.LST"},
        {"PROG", kListingExtension, "PROG.LST"},
        {"A:\\DIR.X\\PROG", kProgramExtension, "A:\\DIR.X\\PROG.LYN"},
        {"C:PROG", kListingExtension, "C:PROG.LST"},
        {"PROG.LYN", kProgramExtension, "PROG.LYN"},
    };
    for (const Case& c : cases) EXPECT_EQ(prepare_file_name(c.typed, c.wanted), c.prepared) << c.typed;
    EXPECT_EQ(backup_name("DIR.X\\PROG.LYN"), "DIR.X\\PROG.BAK");
    EXPECT_EQ(backup_name("PROG"), "PROG.BAK");
    // Save writes where the rules say.
    build({"a% = 1"});
    // Saving under a listing's name goes to S1.LYN, so a listing called S1.LST would not be
    // overwritten.
    ASSERT_TRUE(save_program(*program, "S1.LST"));
    ASSERT_TRUE(save_program(*program, "S2.TXT"));
    EXPECT_TRUE(exists("S1.LYN"));
    EXPECT_FALSE(exists("S1.LST"));
    EXPECT_TRUE(exists("S2.TXT"));
    EXPECT_EQ(load_program(*program, "S2.TXT"), LoadStatus::loaded);
}

// The directory does not exist, and the save answers false instead of throwing.
TEST_F(ProgramFile, SaveFailsWhenTheFileCannotBeCreated) { EXPECT_FALSE(save_program(*program, "NODIR\\X")); }

}  // namespace

// After a load that found the file damaged, the backup may be the only good copy:
// the save replaces the damaged file and keeps the backup.
TEST_F(ProgramFile, SaveAfterAFailedLoadKeepsTheBackup) {
    build({"a% = 1", "b% = 2"});
    ASSERT_TRUE(save_program(*program, "PROG"));
    const std::string good = get("PROG.LYN");
    put("PROG.BAK", good);
    // Keeps the first half of the file. The load may refuse it by status or by LoadRestart, and
    // both are accepted below.
    put("PROG.LYN", good.substr(0, good.size() / 2));
    try {
        EXPECT_NE(load_program(*program, "PROG"), LoadStatus::loaded);
    } catch (const LoadRestart&) {
    }
    ASSERT_TRUE(save_program(*program, "PROG"));
    // The save did not move the damaged file over the good backup.
    EXPECT_EQ(get("PROG.BAK"), good);
    // The working file must be gone once the save is done.
    EXPECT_FALSE(exists("PROG.$$$"));
    // A good load makes saves back up again.
    build({"c% = 3"});
    ASSERT_EQ(load_program(*program, "PROG"), LoadStatus::loaded);
    // 200 bytes is above the limit of 100 for a backup, so after the good load this content must
    // move to PROG.BAK.
    put("PROG.LYN", std::string(200, 'x'));
    ASSERT_TRUE(save_program(*program, "PROG"));
    EXPECT_EQ(get("PROG.BAK"), std::string(200, 'x'));
}
