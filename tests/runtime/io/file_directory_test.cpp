// Names and directories: KILL, NAME, MKDIR, CHDIR, RMDIR, EXIST, attributes,
// find, DFREE, CHDRIVE, and the FILES and DIR listings.
#include "file_test_fixture.h"

#include <algorithm>

#include "machine/machine.h"
#include "runtime/io/channels.h"

using namespace lyn;
using namespace lyn::runtime;
using namespace lyn::runtime::io;

namespace {

using DirectoryTest = io_testing::FileTest;

// Runs the name and directory commands on a fresh drive C: and compares their effect with the host
// directory behind it, the captured screen and the state DOS keeps, such as the current drive and
// the last entry found. Failures come back in two ways. Deleting, renaming and directory changes
// raise the negated DOS error, whereas the attribute and find calls return it as a negative value,
// and a free-space query answers 0.
TEST_F(DirectoryTest, FilesAreDeletedRenamedAndFoundThroughDos) {
    put("OLD.TXT", "x");
    EXPECT_EQ(file_exist(*run, "OLD.TXT"), -1);
    EXPECT_EQ(file_exist(*run, "*.TXT"), -1);
    file_rename(*run, "OLD.TXT", "NEW.TXT");
    EXPECT_EQ(get("NEW.TXT"), "x");
    EXPECT_EQ(file_exist(*run, "OLD.TXT"), 0);
    EXPECT_EQ(error_of([&] { file_rename(*run, "OLD.TXT", "B.TXT"); }), -2);
    file_kill(*run, "NEW.TXT");
    EXPECT_FALSE(exists("NEW.TXT"));
    EXPECT_EQ(error_of([&] { file_kill(*run, "NEW.TXT"); }), -2);
    EXPECT_EQ(error_of([&] { file_kill(*run, "NODIR\\A.TXT"); }), -3);
}

TEST_F(DirectoryTest, DirectoriesAreMadeEnteredAndRemoved) {
    file_mkdir(*run, "SUB");
    file_chdir(*run, "SUB");
    // The relative name is resolved in the directory entered just before, which the host path
    // below confirms.
    open_short(*run, 'O', 1, "IN.TXT", 128);
    files().close(1);
    EXPECT_TRUE(exists("SUB/IN.TXT"));
    // DOS does not remove the current directory, so it has to be left first; the refusal that
    // follows is then due to the file inside.
    file_chdir(*run, "..");
    EXPECT_NE(error_of([&] { file_rmdir(*run, "SUB"); }), 0);  // not empty
    file_kill(*run, "SUB\\IN.TXT");
    file_rmdir(*run, "SUB");
    EXPECT_FALSE(exists("SUB"));
    EXPECT_EQ(error_of([&] { file_chdir(*run, "SUB"); }), -3);
    // The parent A does not exist, and only the last part of a path can be created, hence path not
    // found.
    EXPECT_EQ(error_of([&] { file_mkdir(*run, "A\\B"); }), -3);
}

TEST_F(DirectoryTest, AttributesAndFindGiveDosRefusalsAsNegativeNumbers) {
    put("F.TXT", "12345");
    EXPECT_EQ(file_get_attributes(*run, "F.TXT") & machine::dos_attr::kReadOnly, 0);
    EXPECT_EQ(file_set_attributes(*run, "F.TXT", machine::dos_attr::kReadOnly), 0);
    EXPECT_EQ(file_get_attributes(*run, "F.TXT") & machine::dos_attr::kReadOnly, machine::dos_attr::kReadOnly);
    // The low word holds the DOS error, 2 for file not found, and a high word of all ones makes
    // the result negative.
    EXPECT_EQ(file_get_attributes(*run, "NONE.TXT"), static_cast<int32_t>(0xFFFF0002u));
    EXPECT_EQ(file_set_attributes(*run, "NONE.TXT", 0), static_cast<int32_t>(0xFFFF0002u));

    EXPECT_EQ(file_find_first(*run, "*.TXT", 0x01), 0);
    EXPECT_EQ(dos().found_entry().name, "F.TXT");
    EXPECT_EQ(dos().found_entry().size, 5u);
    // The single match was used up by the first search, so DOS reports error 18, hex 12, no more
    // files.
    EXPECT_EQ(file_find_next(*run), static_cast<int32_t>(0xFFFF0012u));
    EXPECT_NE(file_find_first(*run, "*.BAS", 0), 0);

    // EXIST uses a DTA of its own and leaves the program's alone.
    FarPtr program_dta = dos().dta();
    file_exist(*run, "F.TXT");
    EXPECT_EQ(dos().dta(), program_dta);
}

TEST_F(DirectoryTest, DfreeAndChdriveTakeDriveNumbers) {
    EXPECT_GT(file_dfree(*run, 0), 0);
    EXPECT_EQ(file_dfree(*run, 3), file_dfree(*run, 0));  // C: is current
    EXPECT_EQ(file_dfree(*run, 20), 0);
    EXPECT_EQ(file_dfree(*run, -1), 0);
    uint8_t drive = dos().current_drive();
    file_chdrive(*run, 20);  // an absent drive leaves the current one
    EXPECT_EQ(dos().current_drive(), drive);
    file_chdrive(*run, 'c');
    // DOS counts drives from 0, so C: is 2 here although the free-space query takes 3 for it.
    EXPECT_EQ(dos().current_drive(), 2);
}

TEST_F(DirectoryTest, DirListsNamesAndFilesListsSizesTimesAndDirectories) {
    put("A.TXT", "12345");
    put("B.BAS", "");
    file_mkdir(*run, "SUB");
    file_list(*run, "*.TXT", false);
    EXPECT_EQ(screen, "A.TXT\n");

    screen.clear();
    file_list(*run, "C:", true);  // lists C:*.*
    EXPECT_NE(screen.find(" A.TXT                 5 "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" B.BAS                 0 "), std::string::npos) << screen;
    EXPECT_NE(screen.find("*SUB "), std::string::npos) << screen;
    // One line for each of the two files and one for the directory, with no heading or total line.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 3);
}

TEST_F(DirectoryTest, ListingsGoToTheCurrentChannel) {
    put("A.TXT", "1");
    // Opening creates the file before the listing searches the directory, which is why it finds
    // itself.
    open_short(*run, 'O', 87, "LIST.TXT", 0);
    select_channel(*run, 87);
    file_list(*run, "*.TXT", false);
    files().close(87);
    EXPECT_EQ(get("LIST.TXT"), "A.TXT\r\nLIST.TXT\r\n");  // the listing's own file is there too
    EXPECT_EQ(screen, "");
}

}  // namespace
