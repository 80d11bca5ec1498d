// DOS file services over a host directory: paths, handles, find, attributes,
// locks and sharing, reached through the C++ calls and through interrupt 21h.
#include <sys/stat.h>

#include "dos_test_fixture.h"

using namespace lyn::machine;
using lyn::machine::testing::DosDrive;

namespace {

// Adds nothing to DosDrive but a suite name. The tests prepare host files with put and host, act
// through dos() or through call and raise for interrupt 21h, then check the host side with get,
// exists or slurp, so a result is seen from both DOS and the host.
class DosFiles : public DosDrive {};

TEST_F(DosFiles, PathsMatchCaseInsensitivelyAndStayInsideTheDrive) {
    put("Mixed.Txt", "m");
    put("sub/Inner.dat", "i");
    put("toolongname.txt", "x");
    std::filesystem::create_directory(host("deep"));
    ::symlink("/etc", host("out").c_str());
    ::symlink("Mixed.Txt", host("link.txt").c_str());
    ::symlink("/etc/hostname", host("escape.txt").c_str());
    // An error of 0 means the open must succeed. The other values name the exact DOS error, since
    // programs tell a missing file (last part wrong) from a missing path (an earlier part wrong).
    struct Case {
        const char* path;
        uint16_t error;
    };
    // clang-format off
    const Case cases[] = {
        {"MIXED.TXT", 0},                     {"mixed.txt", 0},
        {"C:\\SUB\\INNER.DAT", 0},            {"sub/inner.dat", 0},
        {"\\SUB\\..\\MIXED.TXT", 0},          {"..\\..\\MIXED.TXT", 0},
        {"SUB\\..\\..\\..\\SUB\\INNER.DAT", 0}, {"c:sub\\.\\inner.dat", 0},
        {"LINK.TXT", 0},                      {"MIXED.TXT.", dos_error::kFileNotFound},
        {"NOPE.TXT", dos_error::kFileNotFound}, {"NOSUB\\X.TXT", dos_error::kPathNotFound},
        {"TOOLONGNAME.TXT", dos_error::kFileNotFound}, {"A\"B.TXT", dos_error::kFileNotFound},
        {"BAD+DIR\\X", dos_error::kPathNotFound}, {"SUB\\\\INNER.DAT", dos_error::kPathNotFound},
        {"Q:\\X", dos_error::kInvalidDrive},  {"OUT\\HOSTNAME", dos_error::kPathNotFound},
        {"ESCAPE.TXT", dos_error::kAccessDenied}, {"DEEP", dos_error::kAccessDenied},
        {"A.B.C", dos_error::kFileNotFound},  {"ABCDEFGHI", dos_error::kFileNotFound},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Closed again in each round, so the successful cases do not use up the handle table and
        // turn a later case into "too many open files".
        auto r = dos().open(c.path, dos_open::kRead);
        EXPECT_EQ(r.error, c.error) << c.path;
        if (r.ok()) dos().close(r.value);
    }
    std::string name;
    EXPECT_TRUE(dos().truename("sub\\..\\mixed.txt", name).ok());
    EXPECT_EQ(name, "C:\\MIXED.TXT");
    // A device name wins over the path around it: x is not a directory here, yet the call
    // succeeds, drops both the directory and the trailing colon, and answers with a forward slash.
    // Ordinary names come back with a backslash, as above.
    EXPECT_TRUE(dos().truename("x\\lpt1:", name).ok());
    EXPECT_EQ(name, "C:/LPT1");
    // A new file takes its upper-case name on the host; a link out of the drive is not written through.
    auto made = dos().create("sub\\new.txt", 0);
    ASSERT_TRUE(made.ok());
    dos().close(made.value);
    EXPECT_TRUE(exists("sub/NEW.TXT"));
    EXPECT_EQ(dos().create("ESCAPE.TXT", 0).error, dos_error::kAccessDenied);
    // A forbidden character in the last part is path-not-found for create, whereas open answers
    // file-not-found for A"B.TXT in the table above.
    EXPECT_EQ(dos().create("BAD+NAME.TXT", 0).error, dos_error::kPathNotFound);
}

TEST_F(DosFiles, CreateWriteReadSeekAndTruncate) {
    auto h = dos().create("data.bin", 0);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(dos().write(h.value, "hello world", 11).value, 11);
    uint32_t pos = 0;
    // Origin 2 counts from the end, 1 from the current position and 0 from the start. The file
    // holds 11 bytes, so -5 from the end lands on 6, the "w" of "world".
    EXPECT_TRUE(dos().seek(h.value, -5, 2, pos).ok());
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    // Asking for more than is left is no error: 16 wanted, 5 returned. The end of the file shows
    // as a successful read of 0 bytes.
    EXPECT_EQ(dos().read(h.value, buf, 16).value, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(dos().read(h.value, buf, 16).value, 0);  // at the end
    EXPECT_TRUE(dos().seek(h.value, 5, 0, pos).ok());
    EXPECT_EQ(dos().write(h.value, "", 0).value, 0);  // CX = 0 truncates here
    // The position is 5 after the truncation, so -6 would give -1. A target before the start is
    // refused, while one past the end, as in the next step, is accepted.
    EXPECT_EQ(dos().seek(h.value, -6, 1, pos).error, dos_error::kSeekError);
    EXPECT_TRUE(dos().seek(h.value, 3, 2, pos).ok());  // past the end, then writing fills the gap
    EXPECT_EQ(dos().write(h.value, "!", 1).value, 1);
    EXPECT_TRUE(dos().close(h.value).ok());
    // Truncated to 5 bytes, then 3 past the end is position 8, and one byte there makes 9. The
    // explicit length is needed because the string constructor would otherwise stop at the first
    // zero byte.
    EXPECT_EQ(get("DATA.BIN"), std::string("hello\0\0\0!", 9));
    EXPECT_EQ(dos().close(h.value).error, dos_error::kInvalidHandle);

    auto ro = dos().open("DATA.BIN", dos_open::kRead);
    ASSERT_TRUE(ro.ok());
    EXPECT_EQ(dos().write(ro.value, "x", 1).error, dos_error::kAccessDenied);
    dos().close(ro.value);
    auto wo = dos().open("DATA.BIN", dos_open::kWrite);
    EXPECT_EQ(dos().read(wo.value, buf, 1).error, dos_error::kAccessDenied);
    dos().close(wo.value);
    EXPECT_EQ(dos().open("DATA.BIN", 0x03).error, dos_error::kInvalidAccess);
    // Unlike create, which would truncate the file, create_new refuses a name that is already
    // there, and it matches DATA.BIN without regard to case.
    EXPECT_EQ(dos().create_new("data.bin", 0).error, dos_error::kFileExists);

    // The string goes in as a directory and comes back as the full path: 3 characters of "C:\"
    // plus an 8-character name make 11. substr(3) drops the drive part to get the host name.
    std::string temp = "C:\\";
    auto t = dos().create_temporary(temp, 0);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(temp.size(), 11u);
    dos().close(t.value);
    EXPECT_TRUE(exists(temp.substr(3)));
}

TEST_F(DosFiles, DuplicatedHandlesShareThePosition) {
    put("F.TXT", "abcdef");
    auto h = dos().open("F.TXT", dos_open::kRead);
    auto d = dos().duplicate(h.value);
    ASSERT_TRUE(d.ok());
    char c;
    // The first read takes "a" through one handle, so the second handle reads "b": both refer to
    // one open file with one position.
    dos().read(h.value, &c, 1);
    dos().read(d.value, &c, 1);
    EXPECT_EQ(c, 'b');
    EXPECT_TRUE(dos().force_duplicate(h.value, 1).ok());  // stdout now reads the file
    // The open file must outlive the handle it came from. Handle 1 goes on with "c" after h is
    // closed and with "d" after d is closed too, so the host file may be closed only with its last
    // handle.
    EXPECT_TRUE(dos().close(h.value).ok());
    dos().read(1, &c, 1);
    EXPECT_EQ(c, 'c');
    EXPECT_TRUE(dos().close(d.value).ok());
    dos().read(1, &c, 1);
    EXPECT_EQ(c, 'd');
}

// Host names that are no 8.3 names: aliases numbered in host-name order, never
// the name of another entry, and good for every service that takes a name.
TEST_F(DosFiles, LongHostNamesAreReachedByTheirAliases) {
    // In byte order my_program.lyn comes before my_project.lyn ("g" before "j"). With ~1 taken by
    // the real 8.3 name, they get ~2 and ~3.
    put("my_program.lyn", "long");
    put("my_project.lyn", "");
    put("MY_PRO~1.LYN", "short");  // an 8.3 name already takes ~1
    put("Read me.text", "");
    put("archive.tar.gz", "");
    put("caf\xC3\xA9 menu.lst", "");
    put(".hidden", "");
    put("deep dir/inner file.txt", "inside");
    // Runs a whole search and joins the names, each followed by a space, so one comparison checks
    // content, order and the absence of extra entries. This is why .hidden, missing from the
    // expected text, is known to be left out.
    auto names = [&](const char* mask) {
        std::string out;
        for (auto r = dos().find_first(mask, dos_attr::kDirectory); r.ok(); r = dos().find_next())
            out += dos().found_entry().name + " ";
        return out;
    };
    // An alias is built from the first six usable characters, "~" with a number, and up to three
    // characters after the last dot. Spaces are dropped ("Read me.text" gives README~1.TEX),
    // earlier dots do not start the extension (archive.tar.gz gives .GZ), and the two-byte é
    // becomes a single underscore.
    EXPECT_EQ(names("*.*"), "ARCHIV~1.GZ CAF_ME~1.LST DEEPDI~1 MY_PRO~1.LYN MY_PRO~2.LYN MY_PRO~3.LYN README~1.TEX ");
    auto h = dos().open("my_pro~2.lyn", dos_open::kRead);
    ASSERT_TRUE(h.ok());
    char got[4] = {};
    dos().read(h.value, got, 4);
    dos().close(h.value);
    EXPECT_EQ(std::string(got, 4), "long");
    // Written through the alias, the long-named file changes; the directory's alias too.
    h = dos().create("DEEPDI~1\\INNERF~1.TXT", 0);
    ASSERT_TRUE(h.ok());
    dos().write(h.value, "new", 3);
    dos().close(h.value);
    // create found the existing file through its alias and truncated it, so "inside" is replaced
    // by "new" and no second file named INNERF~1.TXT is needed.
    EXPECT_EQ(slurp(host("deep dir/inner file.txt")), "new");
    EXPECT_TRUE(dos().rename("MY_PRO~3.LYN", "PROJECT.LYN").ok());
    EXPECT_TRUE(exists("PROJECT.LYN"));
    // The reverse direction, host path to DOS path, must give the same aliases that open accepts.
    // A host path outside the drive has no DOS name and gives an empty string.
    EXPECT_EQ(dos().dos_path_of(host("deep dir/inner file.txt")), "C:\\DEEPDI~1\\INNERF~1.TXT");
    EXPECT_EQ(dos().dos_path_of("/"), "");
}

// Files coming and going beside a long name (a shared /tmp) never move its alias
// onto another file: a name keeps its alias, and a vanished one's is not given again.
TEST_F(DosFiles, AliasesStayWithTheirFilesWhileTheDirectoryChanges) {
    put("run_case_b.lst", "b");
    // This lookup is more than a check: it makes the drive give b its number before a exists,
    // which the rest of the test depends on.
    EXPECT_EQ(dos().dos_path_of(host("run_case_b.lst")), "C:\\RUN_CA~1.LST");
    put("run_case_a.lst", "a");  // sorts first: a fresh listing would number it ~1
    std::filesystem::remove(host("run_case_b.lst"));
    put("run_case_c.lst", "c");
    EXPECT_EQ(dos().dos_path_of(host("run_case_a.lst")), "C:\\RUN_CA~2.LST");
    EXPECT_EQ(dos().dos_path_of(host("run_case_c.lst")), "C:\\RUN_CA~3.LST");
    // The number ~1 still belongs to the removed b. Had it been given to a or c, a program holding
    // the old name would silently open the wrong file.
    EXPECT_FALSE(dos().open("RUN_CA~1.LST", dos_open::kRead).ok());
}

TEST_F(DosFiles, FindFirstAndNextWithMasksAttributesAndTheDta) {
    put("A.TXT", "12345");
    put("b.txt", "");
    put("C.DAT", "");
    put("NOEXT", "");
    put("SUB/X.TXT", "");
    put("lower name.txt", "");  // not an 8.3 name: DOS sees it by an alias
    ASSERT_TRUE(dos().set_attributes("C.DAT", dos_attr::kHidden).ok());
    auto names = [&](const char* mask, uint16_t attributes) {
        std::string out;
        for (auto r = dos().find_first(mask, attributes); r.ok(); r = dos().find_next())
            out += dos().found_entry().name + " ";
        return out;
    };
    EXPECT_EQ(names("*.TXT", 0), "A.TXT B.TXT LOWERN~1.TXT ");
    EXPECT_EQ(names("?.*", 0), "A.TXT B.TXT ");
    // Attributes widen a search rather than filter it: asking for hidden adds C.DAT, and the
    // ordinary files still appear.
    EXPECT_EQ(names("?.*", dos_attr::kHidden), "A.TXT B.TXT C.DAT ");
    // A mask without a dot has an empty extension, so "*" finds NOEXT but no name with an
    // extension, unlike "*.*".
    EXPECT_EQ(names("*", 0), "NOEXT ");
    // C.DAT is absent because hidden was not asked for. The root has no "." and ".." entries,
    // while the subdirectory searched next does.
    EXPECT_EQ(names("*.*", dos_attr::kDirectory), "A.TXT B.TXT LOWERN~1.TXT NOEXT SUB ");
    EXPECT_EQ(names("sub\\*.*", dos_attr::kDirectory), ". .. X.TXT ");
    EXPECT_EQ(names("A*.T?T", 0), "A.TXT ");
    // With no match in an existing directory the error is "no more files", not "file not found". A
    // missing directory gives path-not-found instead.
    EXPECT_EQ(dos().find_first("*.XYZ", 0).error, dos_error::kNoMoreFiles);
    EXPECT_EQ(dos().find_first("NOSUB\\*.*", 0).error, dos_error::kPathNotFound);

    // Through interrupt 21h with a DTA of the program's own.
    Registers set_dta;
    set_dta.ds = kScratch;
    set_dta.dx = 0x0200;
    call(0x1A00, {}, set_dta);
    Registers find;
    find.cx = 0;
    Registers r = call(0x4E00, "C:\\A.*", find);
    ASSERT_FALSE(r.carry());
    auto& mem = machine().memory();
    // FarPtr takes the offset first and the segment second. In the found entry the attribute is at
    // 15h, time at 16h, date at 18h, size at 1Ah and name at 1Eh, hence 021Eh for the name below.
    FarPtr dta{0x0200, kScratch};
    EXPECT_EQ(mem.read8(dta + 0x15), dos_attr::kArchive);
    EXPECT_EQ(mem.read32(dta + 0x1A), 5u);
    EXPECT_EQ(scratch_string(0x021E), "A.TXT");
    struct stat st {};
    ::stat(host("A.TXT").c_str(), &st);
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    // DOS dates hold the year since 1980 in the bits from 9 up, the month in bits 5-8 and the day
    // in bits 0-4. tm_year counts from 1900, so 80 is taken off, and tm_mon starts at 0, so 1 is
    // added. The expected values use local time.
    EXPECT_EQ(mem.read16(dta + 0x18), ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // The seconds field has five bits and so counts in steps of two; an odd second is rounded
    // down.
    EXPECT_EQ(mem.read16(dta + 0x16), (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    r = call(0x4F00);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, dos_error::kNoMoreFiles);
    r = call(0x2F00);
    EXPECT_EQ(r.es, kScratch);
    EXPECT_EQ(r.bx, 0x0200);
}

TEST_F(DosFiles, TwoSearchesInTwoDtasRunSideBySide) {
    put("ONE.TXT", "");
    put("TWO.TXT", "");
    put("SUB/X.DAT", "");
    // Search state belongs to the DTA, not to the DOS object as a whole. The two areas lie 100h
    // bytes apart so that neither search overwrites the other.
    FarPtr a{0x0000, kScratch}, b{0x0100, kScratch};
    dos().set_dta(a);
    ASSERT_TRUE(dos().find_first("*.TXT", 0).ok());
    dos().set_dta(b);
    ASSERT_TRUE(dos().find_first("SUB\\*.DAT", 0).ok());
    // Going back to the first DTA must resume after ONE.TXT. If the second find_first had replaced
    // the state, this would look for another .DAT file instead.
    dos().set_dta(a);
    ASSERT_TRUE(dos().find_next().ok());
    EXPECT_EQ(dos().found_entry().name, "TWO.TXT");
    dos().set_dta(b);
    EXPECT_EQ(dos().find_next().error, dos_error::kNoMoreFiles);
}

TEST_F(DosFiles, RenameDeleteAndAttributes) {
    put("OLD.TXT", "o");
    put("OTHER.TXT", "t");
    put("DIR1/F.TXT", "f");
    std::filesystem::create_directory(host("DIR2"));
    // Rename never replaces an existing file, and the target is compared without regard to case.
    EXPECT_EQ(dos().rename("OLD.TXT", "other.txt").error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().rename("MISSING.TXT", "X.TXT").error, dos_error::kFileNotFound);
    EXPECT_EQ(dos().rename("OLD.TXT", "NODIR\\X.TXT").error, dos_error::kPathNotFound);
    EXPECT_EQ(dos().rename("OLD.TXT", "Q:\\X.TXT").error, dos_error::kInvalidDrive);
    // A file may move to another directory of the same drive by a rename, and it gets an
    // upper-case host name.
    EXPECT_TRUE(dos().rename("old.txt", "dir2\\moved.txt").ok());
    EXPECT_EQ(get("DIR2/MOVED.TXT"), "o");
    EXPECT_EQ(dos().rename("DIR1", "DIR2\\DIR1").error, dos_error::kAccessDenied);  // directories do not move
    EXPECT_TRUE(dos().rename("DIR1", "DIR3").ok());
    EXPECT_TRUE(exists("DIR3/F.TXT"));

    EXPECT_EQ(dos().get_attributes("OTHER.TXT").value, dos_attr::kArchive);
    EXPECT_EQ(dos().get_attributes("DIR3").value, dos_attr::kDirectory);
    // The new attributes replace the old ones: the archive bit reported above is gone afterwards
    // because it was not passed.
    EXPECT_TRUE(dos().set_attributes("OTHER.TXT", dos_attr::kReadOnly | dos_attr::kHidden).ok());
    EXPECT_EQ(dos().get_attributes("other.txt").value, dos_attr::kReadOnly | dos_attr::kHidden);
    EXPECT_EQ(dos().open("OTHER.TXT", dos_open::kReadWrite).error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().create("OTHER.TXT", 0).error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().delete_file("OTHER.TXT").error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().set_attributes("OTHER.TXT", dos_attr::kDirectory).error, dos_error::kAccessDenied);
    // The read-only bit has to go first, otherwise the refused delete below would not show that
    // the open handle is the cause.
    EXPECT_TRUE(dos().set_attributes("OTHER.TXT", 0).ok());
    EXPECT_EQ(dos().get_attributes("OTHER.TXT").value, 0);

    auto h = dos().open("OTHER.TXT", dos_open::kRead);
    EXPECT_EQ(dos().delete_file("OTHER.TXT").error, dos_error::kAccessDenied);  // open files stay
    dos().close(h.value);
    EXPECT_TRUE(dos().delete_file("other.txt").ok());
    EXPECT_FALSE(exists("OTHER.TXT"));
    EXPECT_EQ(dos().delete_file("OTHER.TXT").error, dos_error::kFileNotFound);
    EXPECT_EQ(dos().delete_file("*.TXT").error, dos_error::kFileNotFound);
    EXPECT_EQ(dos().delete_file("DIR3").error, dos_error::kAccessDenied);
}

TEST_F(DosFiles, LocksConflictBetweenHandlesAndGoWithTheClose) {
    put("SHARED.DAT", std::string(64, 'x'));
    // Both opens ask for read and write, so each must also deny nothing to the other; otherwise
    // the second would fail with a sharing violation before any lock is tried.
    uint8_t mode = dos_open::kReadWrite | dos_open::kDenyNone;
    auto a = dos().open("SHARED.DAT", mode);
    auto b = dos().open("SHARED.DAT", mode);
    ASSERT_TRUE(a.ok() && b.ok());
    // Arguments are offset and length: this covers bytes 0-9. The next attempt wants 5-14 and
    // overlaps it.
    EXPECT_TRUE(dos().lock(a.value, 0, 10).ok());
    EXPECT_EQ(dos().lock(b.value, 5, 10).error, dos_error::kLockViolation);
    EXPECT_EQ(dos().lock(a.value, 9, 1).error, dos_error::kLockViolation);  // no overlap even for the holder
    EXPECT_TRUE(dos().lock(b.value, 10, 10).ok());                          // touching is not overlapping
    char buf[8];
    // Handle b is still at position 0, so 8 bytes would come from a's region. Locks bind reads and
    // writes themselves, not just other lock calls.
    EXPECT_EQ(dos().read(b.value, buf, 8).error, dos_error::kLockViolation);
    EXPECT_EQ(dos().read(a.value, buf, 8).value, 8);
    EXPECT_EQ(dos().write(a.value, "y", 1).value, 1);                            // byte 8, its own region
    EXPECT_EQ(dos().write(a.value, "yyy", 3).error, dos_error::kLockViolation);  // 9-11 reaches b's region
    EXPECT_EQ(dos().unlock(b.value, 0, 10).error, dos_error::kLockViolation);    // not b's lock
    EXPECT_EQ(dos().unlock(a.value, 0, 9).error, dos_error::kLockViolation);     // not the region locked
    // A duplicate shares its handle's locks.
    auto twin = dos().duplicate(a.value);
    uint32_t pos;
    // The seek also moves a, as the two share a position. Reading bytes 0-3 then works because the
    // region counts as the twin's own.
    dos().seek(twin.value, 0, 0, pos);
    EXPECT_EQ(dos().read(twin.value, buf, 4).value, 4);
    dos().close(twin.value);
    dos().close(a.value);
    // Bytes 0-9 are free again without an unlock, since closing the last handle of a dropped its
    // locks. b's own region 10-19 only touches this one.
    EXPECT_TRUE(dos().lock(b.value, 0, 10).ok());
    EXPECT_TRUE(dos().unlock(b.value, 0, 10).ok());

    // Through interrupt 21h: offset in CX:DX, length in SI:DI.
    Registers r;
    // CX:DX = 0001:0000 is offset 10000h and SI:DI = 0000:0100 is length 100h, so bytes
    // 10000h-100FFh are locked. The file has 64 bytes; a lock may lie wholly past its end.
    r.bx = b.value;
    r.cx = 0x0001;
    r.dx = 0x0000;
    r.si = 0;
    r.di = 0x100;
    r = call(0x5C00, {}, r);
    EXPECT_FALSE(r.carry());
    auto c = dos().open("SHARED.DAT", mode);
    EXPECT_TRUE(dos().lock(c.value, 0x10000, 1).error == dos_error::kLockViolation);
}

TEST_F(DosFiles, SharingModesRefuseConflictingOpens) {
    put("S.DAT", "s");
    struct Case {
        // The check goes both ways: the wanted access must not be denied by the first open, and
        // the first open's access must not be denied by the second. Held for writing and then
        // wanted with kDenyWrite fails for the second reason, though the first open denies
        // nothing.
        uint8_t held, wanted;
        bool allowed;
    };
    using namespace dos_open;
    // clang-format off
    const Case cases[] = {
        {kRead | kDenyWrite,     kRead | kDenyNone,       true},
        {kRead | kDenyWrite,     kWrite | kDenyNone,      false},
        {kReadWrite | kDenyAll,  kRead | kDenyNone,       false},
        {kRead | kDenyNone,      kRead | kDenyWrite,      true},
        {kWrite | kDenyNone,     kRead | kDenyWrite,      false},
        {kRead | kDenyRead,      kWrite | kDenyNone,      true},
        {kRead,                  kRead,                   true},   // compatibility with compatibility
        {kRead,                  kRead | kDenyNone,       false},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto first = dos().open("S.DAT", c.held);
        ASSERT_TRUE(first.ok());
        auto second = dos().open("S.DAT", c.wanted);
        EXPECT_EQ(second.ok(), c.allowed) << int(c.held) << " then " << int(c.wanted);
        if (!c.allowed) {
            EXPECT_EQ(second.error, dos_error::kSharingViolation);
        }
        if (second.ok()) dos().close(second.value);
        dos().close(first.value);
    }
}

TEST_F(DosFiles, DirectoriesPerDrive) {
    put("A/B/F.TXT", "f");
    EXPECT_TRUE(dos().change_directory("a\\b").ok());
    std::string cwd;
    // Drive 0 means the current drive, 3 is C: and 4 is D:, which is absent here. The result has
    // neither drive letter nor leading backslash, so the root is an empty string.
    dos().current_directory(0, cwd);
    EXPECT_EQ(cwd, "A\\B");
    auto h = dos().open("F.TXT", dos_open::kRead);
    EXPECT_TRUE(h.ok());
    dos().close(h.value);
    EXPECT_TRUE(dos().make_directory("NEW").ok());
    EXPECT_TRUE(exists("A/B/NEW"));
    EXPECT_EQ(dos().make_directory("NEW").error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().make_directory("NO\\NEW").error, dos_error::kPathNotFound);
    // The current directory is A\B, below \A, so a parent of it is refused as well, with the
    // current-directory error rather than the one for a directory that is not empty.
    EXPECT_EQ(dos().remove_directory("\\A").error, dos_error::kCurrentDirectory);
    EXPECT_EQ(dos().change_directory("F.TXT").error, dos_error::kPathNotFound);
    // Two steps up reach the root from A\B; the third stays there instead of failing or leaving
    // the drive.
    EXPECT_TRUE(dos().change_directory("..\\..\\..").ok());
    dos().current_directory(3, cwd);
    EXPECT_EQ(cwd, "");
    EXPECT_EQ(dos().remove_directory("A\\B").error, dos_error::kAccessDenied);  // not empty
    EXPECT_TRUE(dos().remove_directory("A\\B\\NEW").ok());
    EXPECT_EQ(dos().current_directory(4, cwd).error, dos_error::kInvalidDrive);

    // Through interrupt 21h: 3Bh, 47h, 19h, 0Eh, 36h.
    EXPECT_FALSE(call(0x3B00, "\\A").carry());
    Registers get;
    get.ds = kScratch;
    get.si = 0x0100;
    get.dx = 0;
    // The comma expression sets AX first and then passes get itself, so the handler's results come
    // back in the same registers. DL = 0 asks for the current drive and DS:SI names the buffer.
    machine().interrupts().raise(0x21, (get.ax = 0x4700, get));
    EXPECT_FALSE(get.carry());
    EXPECT_EQ(scratch_string(0x0100), "A");
    // Function 19h numbers drives from 0, so C: is 2. Functions 47h and 36h number them from 1,
    // with 0 for the current drive.
    EXPECT_EQ(call(0x1900).al(), 2);
    Registers select;
    select.dx = 0;  // A: is absent: the drive stays C:
    call(0x0E00, {}, select);
    EXPECT_EQ(call(0x1900).al(), 2);
    Registers df;
    df.dx = 3;
    df = call(0x3600, {}, df);
    // AX is sectors per cluster and CX bytes per sector: 64 * 512 = 32768 bytes a cluster. BX
    // holds the free clusters and DX the total, so BX may not exceed DX. An absent drive is
    // reported by AX = FFFFh.
    EXPECT_EQ(df.ax, 64);
    EXPECT_EQ(df.cx, 512);
    EXPECT_LE(df.bx, df.dx);
    df.dx = 1;
    EXPECT_EQ(call(0x3600, {}, df).ax, 0xFFFF);
}

TEST_F(DosFiles, FileTimeSetIsKeptThroughLaterWrites) {
    auto h = dos().create("T.TXT", 0);
    // 13:14:30 on 31 December 1999. The seconds are stored halved, 30 as 15, and the year as 19,
    // giving 27087 for the time and 10143 for the date.
    uint16_t time = (13 << 11) | (14 << 5) | 15, date = ((1999 - 1980) << 9) | (12 << 5) | 31;
    EXPECT_TRUE(dos().set_file_time(h.value, time, date).ok());
    // A host write would normally move the modification time to now, so the time set on the handle
    // has to survive both this write and the close. Reopening proves that it reached the file.
    dos().write(h.value, "later", 5);
    dos().close(h.value);
    h = dos().open("T.TXT", dos_open::kRead);
    uint16_t t2 = 0, d2 = 0;
    EXPECT_TRUE(dos().get_file_time(h.value, t2, d2).ok());
    EXPECT_EQ(t2, time);
    EXPECT_EQ(d2, date);
    dos().close(h.value);
}

TEST_F(DosFiles, WrittenFilesCarryTheMachineDate) {
    // The date comes from the machine's clock, not the host's. A leap day also checks that 29
    // February 2004 is accepted; it packs to 24 * 512 + 2 * 32 + 29 = 12381.
    ASSERT_TRUE(dos().set_date(2004, 2, 29).ok());
    auto h = dos().create("D.TXT", 0);
    dos().write(h.value, "d", 1);
    dos().close(h.value);
    ASSERT_TRUE(dos().find_first("D.TXT", 0).ok());
    EXPECT_EQ(dos().found_entry().date, ((2004 - 1980) << 9) | (2 << 5) | 29);
}

TEST_F(DosFiles, TruenameAndExtendedOpenThroughInterrupt21) {
    put("E.TXT", "e");
    Registers r;
    r.ds = kScratch;
    r.si = 0;
    r.es = kScratch;
    r.di = 0x0100;
    // DS:SI points to the name and ES:DI to the result. This test makes no directory sub, yet the
    // call succeeds: ".." is resolved on the text of the path.
    r = call(0x6000, "sub\\..\\e.txt", r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(scratch_string(0x0100), "C:\\E.TXT");

    Registers x;
    x.ax = 0x6C00;
    x.ds = kScratch;
    x.si = 0x0200;
    x.bx = dos_open::kReadWrite;
    x.dx = 0x0001;  // open if present, fail if absent
    put_string(0x0200, "E.TXT");
    // raise hands back the results separately, so x keeps AX = 6C00h and its pointers and serves
    // again for the next calls with only DX or the name changed.
    Registers opened = raise(x);
    EXPECT_FALSE(opened.carry());
    // CX tells what was done: 1 for an existing file opened, 2 for a new one created, as F.TXT
    // shows below.
    EXPECT_EQ(opened.cx, 1);
    dos().close(opened.ax);
    x.dx = 0x0010;  // create if absent, fail if present
    EXPECT_EQ(raise(x).ax, dos_error::kFileExists);
    put_string(0x0200, "F.TXT");
    Registers made = raise(x);
    EXPECT_EQ(made.cx, 2);
    dos().close(made.ax);
    EXPECT_TRUE(exists("F.TXT"));
}

TEST_F(DosFiles, TransfersThroughInterrupt21UseEmulatedMemory) {
    Registers r = call(0x3C00, "IO.TXT");
    ASSERT_FALSE(r.carry());
    uint16_t handle = r.ax;
    auto& mem = machine().memory();
    // The linear address is segment * 16 + offset, the same place that DS:DX = kScratch:0300h
    // names for the write below.
    mem.write_block((uint32_t{kScratch} << 4) + 0x300, "ABCDEFGH", 8);
    Registers w;
    w.bx = handle;
    w.cx = 8;
    w.ds = kScratch;
    w.dx = 0x300;
    w = call(0x4000, {}, w);
    EXPECT_EQ(w.ax, 8);
    Registers s;
    s.bx = handle;
    // CX:DX is one signed 32-bit offset, FFFFFFFDh = -3. From the end of 8 bytes that is position
    // 5, returned in DX:AX.
    s.cx = 0xFFFF;
    s.dx = 0xFFFD;  // -3 from the end
    s = call(0x4202, {}, s);
    EXPECT_EQ(s.ax, 5);
    EXPECT_EQ(s.dx, 0);
    Registers rd;
    rd.bx = handle;
    rd.cx = 10;
    rd.ds = kScratch;
    rd.dx = 0x400;
    rd = call(0x3F00, {}, rd);
    // Ten bytes were asked for and three are left, "FGH", so AX is 3 without an error and the
    // first byte stored is "F".
    EXPECT_EQ(rd.ax, 3);
    EXPECT_EQ(mem.read8(FarPtr{0x400, kScratch}), 'F');
    Registers info;
    info.bx = handle;
    info = call(0x4400, {}, info);
    EXPECT_EQ(info.dx & 0x80, 0);  // a file
    EXPECT_EQ(info.dx & 0x3F, 2);  // on C:
    EXPECT_EQ(info.dx & 0x40, 0);  // written
    Registers c;
    c.bx = handle;
    EXPECT_FALSE(call(0x3E00, {}, c).carry());
    EXPECT_EQ(get("IO.TXT"), "ABCDEFGH");

    r = call(0x3D00, "MISSING.TXT");
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, dos_error::kFileNotFound);
    // Asked for straight after the failed open, because function 59h describes the latest error.
    // AX repeats its code, and BH and CH add class and locus.
    Registers e = call(0x5900);
    EXPECT_EQ(e.ax, dos_error::kFileNotFound);
    EXPECT_EQ(e.bh(), 8);  // class: not found
    EXPECT_EQ(e.ch(), 2);  // locus: block device
}

TEST_F(DosFiles, HandleTableGrowsOnRequest) {
    put("H.TXT", "");
    int opened = 0;
    // The handles are left open on purpose: the loop ends when the table is full, and the count
    // shows how many places were free.
    for (;; ++opened) {
        auto r = dos().open("H.TXT", dos_open::kRead);
        if (!r.ok()) {
            EXPECT_EQ(r.error, dos_error::kTooManyOpenFiles);
            break;
        }
    }
    EXPECT_EQ(opened, 15);  // 20 handles less the five standard ones
    EXPECT_TRUE(dos().set_handle_count(40).ok());
    EXPECT_TRUE(dos().open("H.TXT", dos_open::kRead).ok());
    // The 15 files, the one opened after growing and the five standard handles make 21 in use, so
    // the table cannot shrink to 20.
    EXPECT_EQ(dos().set_handle_count(20).error, dos_error::kTooManyOpenFiles);
}

}  // namespace
