// Round trips through the real tokenizer and names table: listing -> program
// file -> listing gives the same text, program file -> memory -> program file
// the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "program/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"

using namespace lyn::progfile;

namespace {

// Takes program text through merge, save, load and list, and checks that nothing changes on the
// way. The fixture's session holds the files and the one program, and listing() turns that program
// back into text for comparison. Both tests clear the program between saving and loading, so what
// is listed afterwards must have come from the file. In the first test the baseline is the listing
// made right after the merge, not this source text.
const char* const kSuite =
    "' a comment\r\n"
    "DEFINT i\r\n"
    "x = 1.5\r\n"
    "name$ = \"Ann\" + CHR$(65)\r\n"
    "DIM a%(10), b$(3)\r\n"
    "FOR i = 1 TO 10 STEP 2\r\n"
    "  a%(i) = i * 2\r\n"
    "NEXT i\r\n"
    "IF x > 0 THEN\r\n"
    "  PRINT \"pos\"; x\r\n"
    "ELSE\r\n"
    "  PRINT \"neg\"\r\n"
    "ENDIF\r\n"
    "WHILE x < 10\r\n"
    "  x = x + 1\r\n"
    "WEND\r\n"
    "REPEAT\r\n"
    "  DEC x\r\n"
    "UNTIL x = 0\r\n"
    "DO\r\n"
    "  EXIT IF x > 3\r\n"
    "  INC x\r\n"
    "LOOP\r\n"
    "SELECT x\r\n"
    "CASE 1\r\n"
    "  PRINT \"one\"\r\n"
    "DEFAULT\r\n"
    "  PRINT \"other\"\r\n"
    "ENDSELECT\r\n"
    "show(3, \"x\")\r\n"
    "PRINT twice(4)\r\n"
    "DATA 1,2,\"three\"\r\n"
    "END\r\n"
    "PROCEDURE show(n, t$)\r\n"
    "  LOCAL k\r\n"
    "  FOR k = 1 TO n\r\n"
    "    PRINT t$\r\n"
    "  NEXT k\r\n"
    "RETURN\r\n"
    "FUNCTION twice(v)\r\n"
    "  RETURN v * 2\r\n"
    "ENDFUNC\r\n";

class RoundTrip : public ::testing::Test {
protected:
    // Must stay declared before program, whose initialiser calls session.program().
    ToolSession session{lyn::machine::MachineConfig{}};
    Program& program = session.program();

    // Display lines arrive without a line end. CR LF is added here so that the result can be
    // compared directly with listing text.
    std::string listing() {
        std::string out;
        for_each_display_line(program, 0, program.store.total_lines(), [&](const DisplayLine& d) {
            out.append(d.text);
            out += "\r\n";
            return true;
        });
        return out;
    }
};

TEST_F(RoundTrip, ListingProgramFileListing) {
    std::string suite = kSuite;
    ASSERT_TRUE(session.put_file("SUITE.LST", suite.data(), suite.size()));
    std::vector<uint32_t> failed;
    MergeSeams seams;
    // Failing lines are collected and checked apart from merge_listing's return value, so the
    // message can name the first one.
    seams.syntax_error = [&](uint32_t line) { failed.push_back(line); };
    ASSERT_TRUE(merge_listing(program, session.source(), "SUITE", seams));
    EXPECT_TRUE(failed.empty()) << "first failing line " << (failed.empty() ? 0 : failed[0]);
    const std::string first = listing();
    // The suite has main lines, one PROCEDURE and one FUNCTION, which fits blocks 0, 1 and 2.
    EXPECT_EQ(program.store.last_block(), 2);
    ASSERT_TRUE(save_program(program, "SUITE"));
    program.clear();
    ASSERT_EQ(load_program(program, "SUITE"), LoadStatus::loaded);
    EXPECT_EQ(listing(), first);
    // Saved from the loaded program, so this file has been through memory once more than SUITE.
    ASSERT_TRUE(save_program(program, "AGAIN"));
    // Merging the written listing again gives it back.
    ASSERT_TRUE(write_listing(program, "OUT", 0, program.store.total_lines()));
    program.clear();
    ASSERT_TRUE(merge_listing(program, session.source(), "OUT"));
    EXPECT_EQ(listing(), first);
    ASSERT_TRUE(session.copy_out("SUITE.LYN", testing::TempDir() + "/suite.lyn"));
    ASSERT_TRUE(session.copy_out("AGAIN.LYN", testing::TempDir() + "/again.lyn"));
    std::FILE* a = std::fopen((testing::TempDir() + "/suite.lyn").c_str(), "rb");
    std::FILE* b = std::fopen((testing::TempDir() + "/again.lyn").c_str(), "rb");
    ASSERT_TRUE(a && b);
    int ca, cb;
    size_t at = 0;
    // Comparing before testing for EOF also compares the lengths: if one file ends early, EOF
    // meets a byte value and the assertion fails.
    do {
        ca = std::fgetc(a);
        cb = std::fgetc(b);
        ASSERT_EQ(ca, cb) << "at byte " << at;
        ++at;
    } while (ca != EOF);
    std::fclose(a);
    std::fclose(b);
}

// With no main lines the main part is empty. Here the result is compared with the source text
// itself.
TEST_F(RoundTrip, ProgramWithoutMainLinesKeepsItsProcedures) {
    const std::string text = "PROCEDURE only\r\n  PRINT 1\r\nRETURN\r\n";
    session.put_file("P.LST", text.data(), text.size());
    ASSERT_TRUE(merge_listing(program, session.source(), "P"));
    ASSERT_TRUE(save_program(program, "P"));
    program.clear();
    ASSERT_EQ(load_program(program, "P"), LoadStatus::loaded);
    EXPECT_EQ(listing(), text);
}

// Listing -> program file -> listing -> program file, from the listing the first
// program file gives: the second listing and program file are those of the first.
// (The typed text itself may be in another form, OPEN O for OPEN "O".) Returns the
// first listing.
std::string stable_round_trip(const std::string& text, const std::string& what) {
    ToolSession session{lyn::machine::MachineConfig{}};
    Program& program = session.program();
    auto listing = [&] {
        std::string out;
        for_each_display_line(program, 0, program.store.total_lines(), [&](const DisplayLine& d) {
            out.append(d.text);
            out += "\r\n";
            return true;
        });
        return out;
    };
    auto program_file = [&](const std::string& name) {
        // tests run side by side in other processes: a name of this process's own
        std::string host = testing::TempDir() + "/round_" + std::to_string(::getpid()) + "_" + name;
        EXPECT_TRUE(session.copy_out(name, host));
        std::ifstream in(host, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::filesystem::remove(host);
        return s.str();
    };
    // Merges a listing file into an empty program, saves and reloads it.
    auto through_program_file = [&](const std::string& listing_name, const std::string& program_name) {
        program.clear();
        EXPECT_TRUE(merge_listing(program, session.source(), listing_name));
        EXPECT_TRUE(save_program(program, program_name));
        program.clear();
        EXPECT_EQ(load_program(program, program_name), LoadStatus::loaded);
        return listing();
    };
    EXPECT_TRUE(session.put_file("IN.LST", text.data(), text.size()));
    through_program_file("IN", "ONE");
    EXPECT_TRUE(write_listing(program, "ONE", 0, program.store.total_lines()));
    const std::string first = through_program_file("ONE", "TWO");
    EXPECT_TRUE(write_listing(program, "TWO", 0, program.store.total_lines()));
    EXPECT_EQ(through_program_file("TWO", "THREE"), first) << what;
    EXPECT_EQ(program_file("THREE.LYN"), program_file("TWO.LYN")) << what;
    return first;
}

TEST(ListingRoundTrip, EveryTestProgramIsStable) {
    namespace fs = std::filesystem;
    int programs = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(LYN_SOURCE_DIR) / "tests" / "programs")) {
        if (entry.path().extension() != ".lst") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        stable_round_trip(s.str(), entry.path().filename().string());
        ++programs;
    }
    EXPECT_GT(programs, 0);
}

// Lines whose names would read as keywords without their default suffix, and the
// loop exit written as a single-line IF.
TEST(ListingRoundTrip, SuffixesStayWhereTheLineWouldReadDifferently) {
    struct Case {
        const char* typed;
        const char* listed;
    } cases[] = {
        {"d# = 3\r\nPRINT d#\r\n", "d# = 3\r\nPRINT d\r\n"},  // d = 3 is DATA
        {"IF 1 THEN d# = 3\r\n", "IF 1 THEN d# = 3\r\n"},     // after THEN too
        {"DIM w#(2)\r\nw# (1) = 3\r\nw#(2) = 1\r\n",          // w (1) = 3 is WHILE; w(2) = 1 is not
         "DIM w(2)\r\nw# (1) = 3\r\nw(2) = 1\r\n"},
        {"x# = 1.5\r\na# = 1, d# = 2\r\n", "x = 1.5\r\na = 1, d = 2\r\n"},  // these read back alike
        {"DEFINT d\r\nd% = 3\r\n", "DEFINT \"d\"\r\nd% = 3\r\n"},
        {"DO\r\n  IF 1 THEN EXIT\r\nLOOP\r\n", "DO\r\n  EXIT IF 1\r\nLOOP\r\n"},
        {"DO\r\n  DO\r\n    IF 1 THEN EXIT 'out\r\n  LOOP\r\nLOOP\r\n",
         "DO\r\n  DO\r\n    EXIT IF 1 'out\r\n  LOOP\r\nLOOP\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(stable_round_trip(c.typed, c.typed), c.listed) << c.typed;
}

}  // namespace
