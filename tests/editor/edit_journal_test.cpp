// The edit journal's reader: whole journals read back, a torn end is dropped
// quietly, damage keeps what came before it, and garbage reads as unreadable.
#include "editor/edit_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace lyn::editor::journal;
using State = Contents::State;

namespace {

const std::vector<std::string> kBase = {"a = 1", "PRINT a"};
const std::vector<Change> kChanges = {
    {Op::store, 2, "b$ = \"x|y\\z\" ' \xB0\xDB"},
    {Op::insert, 0, ""},
    {Op::store, 0, "REM first"},
    {Op::remove, 1, ""},
};

std::string whole_journal() {
    std::string bytes = encode_start("/home/u/P.LYN", kBase);
    for (const auto& c : kChanges) bytes += encode_change(c);
    return bytes;
}

std::vector<Change> first(size_t n) { return {kChanges.begin(), kChanges.begin() + static_cast<std::ptrdiff_t>(n)}; }

}  // namespace

TEST(EditJournal, ReadsBackWhatWasWritten) {
    const Contents c = read_journal(whole_journal());
    EXPECT_EQ(c.state, State::complete);
    EXPECT_EQ(c.host_path, "/home/u/P.LYN");
    EXPECT_EQ(c.base, kBase);
    EXPECT_EQ(c.changes, kChanges);
}

// Killed in the middle of a write: every cut inside the last record leaves the
// others, and a cut at a record's end is simply a shorter journal.
TEST(EditJournal, ATornLastRecordIsIgnored) {
    const std::string whole = whole_journal();
    const size_t last_start = whole.size() - encode_change(kChanges.back()).size();
    for (size_t cut = last_start + 1; cut < whole.size(); ++cut) {
        const Contents c = read_journal(std::string_view(whole).substr(0, cut));
        EXPECT_EQ(c.state, State::torn) << cut;
        EXPECT_EQ(c.changes, first(3)) << cut;
    }
    EXPECT_EQ(read_journal(std::string_view(whole).substr(0, last_start)).state, State::complete);
    // What a file system may leave after a crash: the end filled with NULs.
    const Contents padded = read_journal(whole.substr(0, last_start + 5) + std::string(40, '\0'));
    EXPECT_EQ(padded.state, State::torn);
    EXPECT_EQ(padded.changes, first(3));
    // A last line that is whole but wrong is the torn end too.
    std::string garbled = whole;
    garbled[garbled.size() - 2] ^= 0x20;
    EXPECT_EQ(read_journal(garbled).state, State::torn);
}

TEST(EditJournal, DamageInTheMiddleKeepsTheChangesBeforeIt) {
    const std::string whole = whole_journal();
    const size_t second = whole.find("\nI 0 ") + 1;  // the second change
    struct Case {
        const char* what;
        size_t at;
        char value;
    };
    const Case cases[] = {
        {"a flipped text byte", whole.find("REM first") + 2, 'X'},
        {"a wrong line number", second + 2, '7'},
        {"a bad tag", second, 'Q'},
        {"a bad crc digit", second + 6, 'g'},
        {"a newline inside", second + 3, '\n'},
    };
    for (const Case& k : cases) {
        std::string bytes = whole;
        bytes[k.at] = k.value;
        const Contents c = read_journal(bytes);
        EXPECT_EQ(c.state, State::damaged) << k.what;
        EXPECT_EQ(c.base, kBase) << k.what;
        EXPECT_LE(c.changes.size(), 2u) << k.what;
        EXPECT_EQ(c.changes, first(c.changes.size())) << k.what;
    }
}

TEST(EditJournal, WithoutHeaderOrWholeBaseNothingIsRecovered) {
    const std::string whole = whole_journal();
    std::string bad_base = whole;
    bad_base[whole.find("a = 1")] = 'z';
    const std::string cases[] = {"",
                                 "garbage\n",
                                 whole.substr(1),
                                 "LYN-JOURNAL 2\n" + whole.substr(14),
                                 "LYN-JOURNAL 1\n" + encode_change(kChanges[0]),
                                 bad_base};
    for (const auto& bytes : cases) {
        const Contents c = read_journal(bytes);
        EXPECT_EQ(c.state, State::unreadable) << bytes;
        EXPECT_TRUE(c.changes.empty());
    }
    // Cut short while the base was written: torn, and no change to offer.
    const Contents torn = read_journal(whole.substr(0, whole.find("PRINT a")));
    EXPECT_EQ(torn.state, State::torn);
    EXPECT_TRUE(torn.changes.empty());
}

TEST(EditJournal, ChangesApplyInOrderAndStopAtALineThatIsNotThere) {
    std::vector<std::string> lines = kBase;
    EXPECT_EQ(apply_changes(lines, kChanges), kChanges.size());
    EXPECT_EQ(lines, (std::vector<std::string>{"REM first", "PRINT a", kChanges[0].text}));
    lines = kBase;
    const std::vector<Change> past_end = {{Op::remove, 1, ""}, {Op::store, 3, "x"}, {Op::insert, 0, ""}};
    EXPECT_EQ(apply_changes(lines, past_end), 1u);
    EXPECT_EQ(lines, std::vector<std::string>{"a = 1"});
}

TEST(EditJournal, TheFileIsWrittenAtTheFirstChangeAndGoesWhenCleared) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-journal-" + std::to_string(::getpid())) / "state";
    fs::remove_all(dir.parent_path());
    const std::string file = journal_file(dir.string(), "/x/My Prog.LYN");
    EXPECT_EQ(fs::path(file).filename().string().substr(0, 12), "My_Prog.LYN-");
    EXPECT_NE(file, journal_file(dir.string(), "/y/My Prog.LYN"));
    JournalFile j;
    j.begin(file, "/x/My Prog.LYN", kBase);
    EXPECT_FALSE(fs::exists(file));
    for (const auto& c : kChanges) EXPECT_TRUE(j.record(c));
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const Contents c = read_journal(s.str());
        EXPECT_EQ(c.state, State::complete);
        EXPECT_EQ(c.base, kBase);
        EXPECT_EQ(c.changes, kChanges);
    }
    j.clear();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(j.record(kChanges[0]));  // cleared: nothing more until the next begin
    // A folder that cannot be made turns the journal off instead of failing the edit.
    j.begin("/proc/no-such/dir/x.journal", "/x", {});
    EXPECT_FALSE(j.record(kChanges[0]));
    fs::remove_all(dir.parent_path());
}
