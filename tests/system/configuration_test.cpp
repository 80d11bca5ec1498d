// The configuration file: every key and bad-value rule, line cutting, and where the file is found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "machine/machine.h"
#include "system/configuration.h"

using namespace lyn::system;
namespace fs = std::filesystem;

namespace {

Configuration parsed(std::string_view text, Configuration start = {}) {
    apply_configuration_text(start, text);
    return start;
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("lyn-cfg-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(Configuration, EveryKeySetsItsGlobal) {
    auto c = parsed("FF+\nLL 100\nPL 60\nPW +\nNU+\nCN+\nLN-\nLS+\nKB+\nNNMYPROG.LYN\nCO 01,02,03,04,05,06\n");
    EXPECT_EQ(c.form_feed_at_end, 1);
    EXPECT_EQ(c.listing_line_length, 100);
    EXPECT_EQ(c.page_length, 60);
    EXPECT_EQ(c.page_wait, 1);
    EXPECT_EQ(c.number_lines, 1);
    EXPECT_EQ(c.check_new_names, 1);
    EXPECT_EQ(c.lower_names, 0);
    EXPECT_EQ(c.small_font, 1);
    EXPECT_EQ(c.plain_keyboard, 1);
    EXPECT_EQ(c.default_program_name, "MYPROG.LYN");
    EXPECT_EQ(c.colours, (ColourSet{1, 2, 3, 4, 5, 6}));

    Configuration defaults = parsed("");
    EXPECT_EQ(defaults.listing_line_length, 78);
    EXPECT_EQ(defaults.page_length, 0);
    EXPECT_EQ(defaults.lower_names, 1);
    EXPECT_EQ(defaults.default_program_name, "NONAME.LYN");
    EXPECT_EQ(defaults.colours, kColourScreenColours);
}

TEST(Configuration, FlagsAndNumbers) {
    struct Case {
        const char* text;
        uint8_t form_feed;
        uint16_t line_length;
    };
    Configuration on;
    on.form_feed_at_end = 1;
    for (auto c :
         {Case{"ff+", 1, 78},                          // key letters in either case
          Case{"   FF  +", 1, 78},                     // blanks before the key and the value
          Case{"'FF+", 1, 78},                         // written as a BASIC comment
          Case{"' FF+", 1, 78}, Case{"''FF+", 1, 78},  // only one apostrophe is skipped: line ignored, flag kept
          Case{"FF-", 0, 78},                          // minus, digit, other or nothing clears it
          Case{"FF1", 0, 78}, Case{"FF x", 0, 78}, Case{"FF", 0, 78}, Case{"FF\r\n", 0, 78},
          Case{"F F+", 1, 78},                          // not a key
          Case{"LL 12abc", 1, 12},                      // digits up to the first non-digit
          Case{"LL abc", 1, 0}, Case{"LL -5", 1, 0},    // no sign
          Case{"LL", 1, 0}, Case{"LL 70000", 1, 4464},  // 16 bits, no range check
          Case{"ll\t5", 1, 0}})                         // only blanks are skipped before a number
    {
        auto got = parsed(c.text, on);
        EXPECT_EQ(got.form_feed_at_end, c.form_feed) << c.text;
        EXPECT_EQ(got.listing_line_length, c.line_length) << c.text;
    }
}

TEST(Configuration, ProgramName) {
    struct Case {
        const char* text;
        const char* name;
    };
    for (auto c : {Case{"NN \t PROG.LYN\r\n", "PROG.LYN"}, Case{"'NN COMMENT.LYN\n", "COMMENT.LYN"},
                   Case{"NNA B.LYN  \n", "A B.LYN  "},                          // runs to the line end, blanks and all
                   Case{"nnlow.lyn", "low.lyn"}, Case{"NN\r\n", "NONAME.LYN"},  // an empty value keeps the name
                   Case{"NN   \n", "NONAME.LYN"}})
        EXPECT_EQ(parsed(c.text).default_program_name, c.name) << c.text;
    EXPECT_EQ(parsed("NN" + std::string(150, 'N') + "\n").default_program_name, std::string(127, 'N'));
}

TEST(Configuration, Colours) {
    struct Case {
        const char* text;
        ColourSet colours;
    };
    for (auto c : {Case{"co 0e,17,0f", {0x0E, 0x17, 0x0F, 0x0F, 0x7F, 0x07}},           // the rest keep their values
                   Case{"CO 01 02 XZ 04 05 06", {0x01, 0x02, 0x70, 0x0F, 0x7F, 0x07}},  // stops at the bad pair
                   Case{"CO,,1F, ,2a", {0x1F, 0x2A, 0x70, 0x0F, 0x7F, 0x07}}, Case{"CO 1", kMonochromeColours},
                   Case{"CO 0G", kMonochromeColours}, Case{"CO 010203040506", {1, 2, 3, 4, 5, 6}},
                   Case{"CO 11 22 33 44 55 66 77", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}}) {
        Configuration mono;
        mono.colours = kMonochromeColours;
        EXPECT_EQ(parsed(c.text, mono).colours, c.colours) << c.text;
    }
}

TEST(Configuration, LinesAsTheLineReaderCutsThem) {
    // Comments, unknown keys and empty lines are ignored; CR LF ends lines as LF does.
    auto c = parsed("' a comment\r\nZZ 5\r\n\r\nPL 66\r\nLN -\r\nNNX.LYN\r\n");
    EXPECT_EQ(c.page_length, 66);
    EXPECT_EQ(c.lower_names, 0);
    EXPECT_EQ(c.default_program_name, "X.LYN");
    EXPECT_EQ(parsed("PL 66").lower_names, 1);

    // A read takes at most 199 bytes: the rest of a longer line is read as a line of its own.
    EXPECT_EQ(parsed("XX" + std::string(197, 'x') + "FF+\n").form_feed_at_end, 1);
    EXPECT_EQ(parsed("XX" + std::string(196, 'x') + "FF+\n").form_feed_at_end, 0);
    // A long NN line: the name is cut to 127, and the following line still counts.
    auto long_name = parsed("NN" + std::string(300, 'A') + "\nPL 7\n");
    EXPECT_EQ(long_name.default_program_name.size(), 127u);
    EXPECT_EQ(long_name.page_length, 7);
}

TEST(ConfigurationSearch, CurrentDirectoryThenBesideTheProgram) {
    TempDir dir;
    auto read_with = [&](uint8_t dos_major, const char* program_path, const std::string& host_file = {}) {
        lyn::machine::MachineConfig mc;
        mc.drive_c = dir.path.string();
        mc.dos_major = dos_major;
        lyn::machine::Machine m(mc);
        Configuration c;
        read_configuration(c, m, program_path, host_file);
        return c;
    };
    auto page_length = [&](uint8_t dos_major, const char* program_path, const std::string& host_file = {}) {
        return read_with(dos_major, program_path, host_file).page_length;
    };
    EXPECT_EQ(page_length(6, "C:\\BIN\\LYN.EXE"), 0);  // nowhere: defaults

    // Read through DOS as the line reader cuts it: 199 bytes at most per line.
    write_file(dir.path / "BIN" / "ZAVUDEVI.CFG", "XX" + std::string(197, 'x') + "FF+\r\nPL 5\r\n");
    auto beside = read_with(6, "C:\\BIN\\LYN.EXE");
    EXPECT_EQ(beside.page_length, 5);
    EXPECT_EQ(beside.form_feed_at_end, 1);
    EXPECT_EQ(page_length(3, "C:\\BIN\\LYN.EXE"), 5);
    EXPECT_EQ(page_length(2, "C:\\BIN\\LYN.EXE"), 0);  // DOS 2 only looks in the current directory
    EXPECT_EQ(page_length(6, "LYN.EXE"), 0);           // no directory in the path

    write_file(dir.path / "ZAVUDEVI.CFG", "PL 1\n");
    EXPECT_EQ(page_length(6, "C:\\BIN\\LYN.EXE"), 1);
    EXPECT_EQ(page_length(2, "C:\\BIN\\LYN.EXE"), 1);

    // A host file named on the command line replaces the search.
    write_file(dir.path / "host.cfg", "PL 9\n");
    EXPECT_EQ(page_length(6, "C:\\BIN\\LYN.EXE", (dir.path / "host.cfg").string()), 9);
    EXPECT_EQ(page_length(6, "C:\\BIN\\LYN.EXE", (dir.path / "missing.cfg").string()), 0);
}
