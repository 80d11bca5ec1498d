// The text-mode file selector over a temporary C: drive.
#include "gui/file_selector.h"

#include <filesystem>

#include "dialog_test_support.h"
#include "../machine/dos_test_fixture.h"

namespace lyn::gui {
namespace {

class FileSelectorTest : public machine::testing::DosDrive {
protected:
    void SetUp() override {
        DosDrive::SetUp();
        put("A.LYN", "a");
        put("ZETA.LYN", "z");
        put("B.LST", "b");
        put("SUB/INSIDE.LYN", "i");
        put("SUB/OTHER.LST", "o");
        std::filesystem::create_directories(host("ALPHA"));
        machine().set_host(&waiting);
    }
    void keys(std::initializer_list<uint16_t> codes) {
        for (uint16_t k : codes) {
            machine::HostEvent e;
            e.kind = machine::HostEvent::Kind::Key;
            e.bios_key = k;
            waiting.events.push_back(e);
        }
    }
    void type(std::string_view text) {
        for (char c : text) keys({static_cast<uint16_t>(static_cast<uint8_t>(c))});
    }
    void click(int col, int row) {
        machine::HostEvent e;
        e.kind = machine::HostEvent::Kind::Mouse;
        e.mouse_x = col * 8 + 2;
        e.mouse_y = row * 16 + 3;
        e.mouse_buttons = 1;
        waiting.events.push_back(e);
        e.mouse_buttons = 0;
        waiting.events.push_back(e);
    }
    FileSelection select(std::string_view search = "C:\\*.LYN", std::string_view proposed = "NONAME.LYN") {
        FileSelection out;
        EXPECT_EQ(file_select(DialogContext{machine(), false, {}}, "Load Program", search, proposed, out), 0);
        EXPECT_TRUE(waiting.events.empty()) << "keys left over";
        return out;
    }
    // Screen text as last shown, relative to the dialog's corner (column 19, row 1).
    std::string at(int col, int row, int count) {
        const auto& v = waiting.shown.back();
        std::string s;
        for (int i = 0; i < count; ++i)
            s.push_back(static_cast<char>(v.cells[static_cast<size_t>((1 + row) * 80 + 19 + col + i)]));
        return s;
    }
    // The entries shown in the list, trailing blanks cut.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i) {
            std::string s = at(2, 10 + i, 18);
            s.erase(s.find_last_not_of(' ') + 1);
            if (s.empty()) break;
            out.push_back(s);
        }
        return out;
    }

    testing::WaitingHost waiting;
};

using Names = std::vector<std::string>;

TEST_F(FileSelectorTest, ListsSubdirectoriesThenMatchingFilesSorted) {
    keys({0x011B});
    FileSelection out = select();
    EXPECT_TRUE(out.cancelled());
    EXPECT_EQ(listed(), (Names{"\\ALPHA", "\\SUB", " A.LYN", " ZETA.LYN"}));
    EXPECT_EQ(at(14, 0, 12), "Load Program") << "title centred in the top line";
    EXPECT_EQ(at(2, 3, 3), "C:\\");
    EXPECT_EQ(at(24, 7, 5), "*.LYN");
    EXPECT_EQ(at(24, 13, 12), "NONAME  .LYN");
    EXPECT_EQ(at(0, 0, 1), "\xC9");
    EXPECT_EQ(at(40, 21, 1), "\xBC");
    EXPECT_EQ(at(4, 7, 1), "#");
}

TEST_F(FileSelectorTest, ChoosingAFileAndConfirming) {
    keys({0x4F00, 0x1C0D, 0x1800});  // End, Enter on ZETA.LYN, Alt-O
    FileSelection out = select();
    EXPECT_EQ(out.directory, "C:\\");
    EXPECT_EQ(out.name, "ZETA.LYN");
    EXPECT_EQ(out.path(), "C:\\ZETA.LYN");
}

TEST_F(FileSelectorTest, LongHostNamesAreListedAndChosenByTheirAliases) {
    put("my_program.lyn", "long");
    keys({0x4F00, 0x4800, 0x1C0D, 0x1800});  // End, Up to the alias, Enter, Alt-O
    FileSelection out = select();
    EXPECT_EQ(listed(), (Names{"\\ALPHA", "\\SUB", " A.LYN", " MY_PRO~1.LYN", " ZETA.LYN"}));
    EXPECT_EQ(out.path(), "C:\\MY_PRO~1.LYN");
}

TEST_F(FileSelectorTest, EnteringASubdirectoryAndGoingBack) {
    keys({0x5000, 0x1C0D});  // Down to \SUB, Enter
    keys({0x4F00, 0x1C0D});  // End, Enter on INSIDE.LYN
    keys({0x0F09, 0x1C0D});  // Tab to Ok, Enter
    FileSelection out = select();
    EXPECT_EQ(out.directory, "C:\\SUB");
    EXPECT_EQ(out.name, "INSIDE.LYN");
    EXPECT_EQ(out.path(), "C:\\SUB\\INSIDE.LYN");

    // The search may name the directory; "." goes to the parent, a backslash to the root.
    keys({0x3920, 0x342E, 0x011B});  // Space: the list; ".": parent; Esc
    out = select("C:\\SUB\\*.LYN");
    EXPECT_EQ(out.directory, "C:\\");
    EXPECT_EQ(listed(), (Names{"\\ALPHA", "\\SUB", " A.LYN", " ZETA.LYN"}));
    keys({0x3920, 0x2B5C, 0x1E61});  // backslash: root; A cancels
    out = select("C:\\SUB\\*.LYN");
    EXPECT_TRUE(out.cancelled());
    EXPECT_EQ(out.directory, "C:\\");

    // A directory that does not exist gives the current one.
    keys({0x011B});
    out = select("C:\\NOWHERE\\*.LYN");
    EXPECT_EQ(out.directory, "C:\\");
}

TEST_F(FileSelectorTest, MaskChangesWhatIsListed) {
    keys({0x0F00, 0x0F00});          // Shift-Tab twice: from the name to the mask
    keys({0x0E08, 0x0E08, 0x0E08});  // "*.LYN" becomes "*."
    type("LST");
    keys({0x1C0D, 0x011B});
    select();
    EXPECT_EQ(at(24, 7, 5), "*.LST");
    EXPECT_EQ(listed(), (Names{"\\ALPHA", "\\SUB", " B.LST"}));
}

TEST_F(FileSelectorTest, TypingTheName) {
    keys({0x0E08});  // Backspace empties the name
    type("hello.bas");
    keys({0x1C0D});
    EXPECT_EQ(select().name, "HELLO.BAS");

    // F focuses the name field from elsewhere; letters there are the name; Alt-O confirms.
    keys({0x3920, 0x2166, 0x0E08});
    type("new");
    keys({0x1800});
    FileSelection out = select();
    EXPECT_EQ(out.name, "NEW");

    // Characters a name cannot hold are not taken; Del closes the gap in the name part.
    keys({0x0E08});
    type("ab+c;d");
    keys({0x4B00, 0x4B00, 0x5300, 0x1C0D});
    EXPECT_EQ(select().name, "ABD");

    // The first character typed over the proposed name replaces it whole; after a cursor
    // move the typing overwrites in place.
    type("prog1");
    keys({0x1C0D});
    EXPECT_EQ(select().name, "PROG1");
    keys({0x4D00, 0x4B00});  // Right, Left
    type("X");
    keys({0x1C0D});
    EXPECT_EQ(select().name, "XONAME.LYN");
    type(".bas");  // the dot goes to the extension, keeping the name
    keys({0x1C0D});
    EXPECT_EQ(select().name, "NONAME.BAS");
    keys({0x4F00, 0x1C0D});  // a file chosen in the list is a proposal too
    keys({0x2166});          // F: back to the name field
    type("z");
    keys({0x1C0D});
    EXPECT_EQ(select().name, "Z");

    // Confirming an empty name does nothing: the dialog stays until cancelled.
    keys({0x0E08, 0x1C0D, 0x1800, 0x011B});
    EXPECT_TRUE(select().cancelled());
}

TEST_F(FileSelectorTest, DrivesListAndChoosingOne) {
    keys({0x3920, 0x2423});  // Space, "#"
    keys({0x011B});
    select();
    auto drives = listed();
    ASSERT_FALSE(drives.empty());
    EXPECT_NE(std::find(drives.begin(), drives.end(), "# C"), drives.end());

    ASSERT_TRUE(dos().change_directory("C:\\SUB").ok());
    // Choose C: its current directory is read.
    keys({0x3920, 0x2423});
    for (size_t i = 0; i < drives.size() && drives[i] != "# C"; ++i) keys({0x5000});
    keys({0x1C0D, 0x011B});
    FileSelection out = select("C:\\*.LYN");
    EXPECT_EQ(out.directory, "C:\\SUB");
}

TEST_F(FileSelectorTest, MouseOnElementsAndEntries) {
    click(19 + 30, 1 + 19);  // Cancel
    EXPECT_TRUE(select().cancelled());

    click(19 + 5, 1 + 13);   // the fourth entry: ZETA.LYN
    click(19 + 30, 1 + 16);  // Ok
    EXPECT_EQ(select().name, "ZETA.LYN");

    click(19 + 5, 1 + 11);  // \SUB
    click(19 + 10, 1 + 7);  // "\" root
    click(19 + 17, 1 + 7);  // ".." parent of the root: the root
    click(19 + 5, 1 + 10);  // \ALPHA
    keys({0x011B});
    EXPECT_EQ(select().directory, "C:\\ALPHA");
}

TEST_F(FileSelectorTest, DosStateAndScreenAreAsBefore) {
    auto& mem = machine().memory();
    for (uint32_t i = 0; i < 80 * 25; ++i) mem.write16(0xB8000 + i * 2, static_cast<uint16_t>(0x0700 | (i % 64 + 32)));
    std::vector<uint16_t> before(80 * 25);
    for (uint32_t i = 0; i < 80 * 25; ++i) before[i] = mem.read16(0xB8000 + i * 2);
    machine::FarPtr dta = dos().dta();
    uint16_t largest = dos().largest_free_block();
    ASSERT_TRUE(dos().change_directory("C:\\ALPHA").ok());

    keys({0x3920, 0x2B5C, 0x5000, 0x1C0D, 0x011B});  // to the root, into SUB, Esc
    FileSelection out = select("C:\\*.LYN");
    EXPECT_EQ(out.directory, "C:\\SUB");
    std::string current;
    dos().current_directory(3, current);  // 3 = C
    EXPECT_EQ(current, "ALPHA");
    EXPECT_EQ(dos().dta(), dta);
    EXPECT_EQ(dos().largest_free_block(), largest);
    for (uint32_t i = 0; i < 80 * 25; ++i) ASSERT_EQ(mem.read16(0xB8000 + i * 2), before[i]) << i;
}

TEST_F(FileSelectorTest, NoWorkBufferShowsNothing) {
    // Take every free paragraph.
    uint16_t largest = dos().largest_free_block();
    ASSERT_TRUE(dos().allocate(largest).ok());
    FileSelection out;
    out.name = "KEPT";
    EXPECT_EQ(file_select(DialogContext{machine(), false, {}}, "", "*.*", "", out), 1);
    EXPECT_EQ(out.name, "KEPT");
    EXPECT_TRUE(waiting.shown.empty());
}

}  // namespace
}  // namespace lyn::gui
