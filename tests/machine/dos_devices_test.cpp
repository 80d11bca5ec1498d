// DOS devices, the critical-error call-out, console seam, date and time,
// vectors, break checking, the multiplex interrupt and termination.
#include "dos_test_fixture.h"
#include "machine/machine_stop.h"
#include "machine_test_support.h"

#include <cstdlib>
#include <ctime>
#include <string>

using namespace lyn::machine;
using lyn::machine::testing::DosDrive;

namespace {

// The tests drive device names, errors, the console, the clock and program end, partly through
// dos() calls and partly through interrupts raised on the same machine. The fixture builds that
// machine on first use, so vectors, clock settings and console functions last for one test only.
// Handlers and console functions capture locals by reference, and those locals must outlive the
// calls that reach them. Where a critical error is to be observed, the native handler goes into
// vector 24h before the failing call.
class DosDevices : public DosDrive {};

TEST_F(DosDevices, DeviceNamesOpenDevicesInAnyDirectoryWithOrWithoutColon) {
    // The directory C:\NOWHERE does not exist, so a device name has to be recognised before its
    // directory is looked up, and the .TXT extension has to be ignored.
    for (const char* name : {"LPT1", "lpt1:", "C:\\NOWHERE\\LPT1.TXT", "nul", "CON:", "COM2", "prn"}) {
        auto h = dos().open(name, dos_open::kWrite);
        ASSERT_TRUE(h.ok()) << name;
        // Bit 7 of the device information word is set for a character device and clear for a file.
        EXPECT_TRUE(dos().device_info(h.value).value & 0x80) << name;
        dos().close(h.value);
    }
    EXPECT_EQ(dos().open("LPT5", dos_open::kRead).error, dos_error::kFileNotFound);
    // CONFIG only begins with CON, so the whole base name must match a device, not a prefix.
    EXPECT_EQ(dos().open("CONFIG", dos_open::kRead).error, dos_error::kFileNotFound);
    EXPECT_EQ(dos().delete_file("NUL").error, dos_error::kAccessDenied);
    // No host file appears for a device name.
    auto h = dos().create("nul.txt", 0);
    dos().write(h.value, "gone", 4);
    dos().close(h.value);
    EXPECT_FALSE(exists("NUL.TXT"));
    EXPECT_TRUE(dos().find_first("LPT1", 0).ok());
}

TEST_F(DosDevices, PrinterOutputAppendsToTheHostFile) {
    auto h = dos().open("LPT1:", dos_open::kWrite);
    EXPECT_EQ(dos().write(h.value, "one ", 4).value, 4);
    dos().close(h.value);
    EXPECT_EQ(dos().write(4, "two", 3).value, 3);  // PRN, preopened
    // The two writes came through different handles with a close between them, so the host file
    // must be extended and not truncated.
    EXPECT_EQ(slurp(config.lpt_files[0]), "one two");
    auto second = dos().open("LPT2", dos_open::kWrite);
    dos().write(second.value, "x", 1);
    EXPECT_EQ(slurp(config.lpt_files[1]), "x");
    char c;
    auto nul = dos().open("NUL", dos_open::kRead);
    // A count of 0 is how DOS reports end of file, and NUL is at its end from the start.
    EXPECT_EQ(dos().read(nul.value, &c, 1).value, 0);
}

TEST_F(DosDevices, UnconnectedPortFailsThroughTheCriticalErrorHandler) {
    Registers seen;
    int calls = 0;
    uint8_t answer = 3;
    auto& ints = machine().interrupts();
    ints.set_vector(0x24, ints.install_native([&](Registers& r) {
        seen = r;
        ++calls;
        r.set_al(answer);
    }));
    auto h = dos().open("COM1", dos_open::kWrite);  // no host file behind COM1
    EXPECT_EQ(dos().output_status(h.value).value, 0x00);
    EXPECT_EQ(dos().write(h.value, "x", 1).error, dos_error::kWriteFault);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen.ah() & 0x80);    // a character device
    EXPECT_TRUE(seen.ah() & 0x01);    // writing
    EXPECT_EQ(seen.di & 0xFF, 0x0A);  // write fault
    auto& mem = machine().memory();
    char name[9] = {};
    mem.read_block(FarPtr{static_cast<uint16_t>(seen.si + 10), seen.bp}.linear(), name, 8);
    EXPECT_EQ(std::string(name), "COM1    ");
    EXPECT_EQ(dos().last_error().code, dos_error::kWriteFault);
    answer = 1;  // retry: asked again a bounded number of times, then failed
    calls = 0;
    EXPECT_EQ(dos().write(h.value, "x", 1).error, dos_error::kWriteFault);
    EXPECT_EQ(calls, 3);
    answer = 0;  // ignore: the byte counts as sent
    EXPECT_EQ(dos().write(h.value, "x", 1).value, 1);
}

TEST_F(DosDevices, MissingDriveRootIsDriveNotReady) {
    Registers seen;
    auto& ints = machine().interrupts();
    ints.set_vector(0x24, ints.install_native([&](Registers& r) {
        seen = r;
        r.set_al(3);
    }));
    std::filesystem::remove_all(m_root);
    EXPECT_EQ(dos().open("ANY.TXT", dos_open::kRead).error, dos_error::kDriveNotReady);
    EXPECT_FALSE(seen.ah() & 0x80);   // a disk
    EXPECT_EQ(seen.al(), 2);          // drive C:
    EXPECT_EQ(seen.di & 0xFF, 0x02);  // not ready
    EXPECT_EQ(dos().find_first("*.*", 0).error, dos_error::kDriveNotReady);
}

// No handler is installed, so the error has to come back to the caller as a code. The root is
// removed before the machine is first built, unlike in the test above.
TEST_F(DosDevices, DefaultCriticalHandlerAnswersFail) {
    std::filesystem::remove_all(m_root);
    EXPECT_EQ(dos().create("X.TXT", 0).error, dos_error::kDriveNotReady);
}

TEST_F(DosDevices, ConsoleGoesThroughTheSeam) {
    std::string screen;
    std::string typed = "ab\bc\r";
    size_t next = 0;
    dos().set_console({[&](const uint8_t* b, uint16_t n) { screen.append(reinterpret_cast<const char*>(b), n); },
                       [&](bool) { return next < typed.size() ? static_cast<unsigned char>(typed[next++]) : -1; },
                       {}});
    EXPECT_EQ(dos().write(1, "hi", 2).value, 2);
    Registers r;
    r.dx = 'X';
    call(0x0200, {}, r);
    put_string(0x10, "dollar$");
    Registers s;
    s.ds = kScratch;
    s.dx = 0x10;
    call(0x0900, {}, s);
    EXPECT_EQ(screen, "hiXdollar");
    char line[16];
    auto n = dos().read(0, line, sizeof line);  // a cooked line, edited, with CR LF
    EXPECT_EQ(std::string(line, n.value), "ac\r\n");
    EXPECT_EQ(dos().read(0, line, sizeof line).value, 0);  // input has ended
    EXPECT_EQ(dos().device_info(0).value, 0x80D3);
    EXPECT_TRUE(dos().set_device_info(0, 0x00F3).ok());  // raw
    EXPECT_EQ(dos().device_info(1).value & 0x20, 0x20);  // handles 0-2 share one entry
}

TEST_F(DosDevices, DateAndTimeMoveTheMachineClock) {
    Registers d;
    d.cx = 2001;
    d.dx = (2 << 8) | 3;
    EXPECT_EQ(call(0x2B00, {}, d).al(), 0);
    Registers got = call(0x2A00);
    EXPECT_EQ(got.cx, 2001);
    EXPECT_EQ(got.dh(), 2);
    EXPECT_EQ(got.dl(), 3);
    EXPECT_EQ(got.al(), 6);  // a Saturday
    EXPECT_EQ(machine().clock().now().year, 2001);
    d.dx = (2 << 8) | 29;  // not a leap year
    EXPECT_EQ(call(0x2B00, {}, d).al(), 0xFF);
    d.cx = 1979;
    d.dx = (1 << 8) | 1;
    EXPECT_EQ(call(0x2B00, {}, d).al(), 0xFF);
    Registers t;
    t.cx = (23 << 8) | 59;
    t.dx = (30 << 8) | 0;
    EXPECT_EQ(call(0x2D00, {}, t).al(), 0);
    Registers now = call(0x2C00);
    EXPECT_EQ(now.ch(), 23);
    EXPECT_EQ(now.cl(), 59);
    EXPECT_EQ(call(0x2A00).dl(), 3);  // the date stays
    t.cx = (24 << 8);
    EXPECT_EQ(call(0x2D00, {}, t).al(), 0xFF);
}

// The hour the host skips or repeats when daylight saving starts or ends is an
// ordinary hour of the machine's clock.
TEST_F(DosDevices, ClockKeepsTheTimeSetOnDaylightSavingDays) {
    const char* saved = std::getenv("TZ");
    const std::string old_tz = saved ? saved : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    struct Case {
        int month, day, hour;
    };
    for (const Case& c : {Case{3, 29, 2}, Case{10, 25, 2}, Case{6, 1, 12}}) {
        Registers d;
        d.cx = 2026;
        d.dx = static_cast<uint16_t>((c.month << 8) | c.day);
        ASSERT_EQ(call(0x2B00, {}, d).al(), 0);
        Registers t;
        t.cx = static_cast<uint16_t>((c.hour << 8) | 30);
        t.dx = 0;
        ASSERT_EQ(call(0x2D00, {}, t).al(), 0);
        Registers now = call(0x2C00);
        EXPECT_EQ(now.ch(), c.hour) << c.month << "/" << c.day;
        EXPECT_EQ(now.cl(), 30) << c.month << "/" << c.day;
        EXPECT_EQ(call(0x2A00).dl(), c.day);
    }
    if (saved)
        ::setenv("TZ", old_tz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(DosDevices, VectorsBreakFlagMultiplexAndTerminate) {
    Registers set;
    set.ds = 0x1234;
    set.dx = 0x5678;
    // No text is passed, because call() would then replace the DS:DX pair that carries the new
    // vector.
    call(0x2560, {}, set);
    Registers got = call(0x3560);
    EXPECT_EQ(got.es, 0x1234);
    EXPECT_EQ(got.bx, 0x5678);
    EXPECT_EQ(machine().interrupts().vector(0x60), (FarPtr{0x5678, 0x1234}));

    Registers on;
    on.dx = 1;
    call(0x3301, {}, on);
    EXPECT_EQ(call(0x3300).dl(), 1);
    EXPECT_TRUE(dos().break_checking());

    Registers share;
    share.ax = 0x1000;
    machine().interrupts().raise(0x2F, share);
    EXPECT_EQ(share.al(), 0xFF);
    Registers idle;
    idle.ax = 0x1680;
    machine().interrupts().raise(0x2F, idle);
    EXPECT_EQ(idle.al(), 0);

    EXPECT_EQ(dos().exit_code(), -1);
    try {
        // AH = 4Ch ends the program with AL = 7 as its status. Control leaves by the MachineStop
        // exception, so the call must not return.
        call(0x4C07);
        FAIL() << "terminate returned";
    } catch (const MachineStop& stop) {
        EXPECT_EQ(stop.exit_status, 7);
    }
    EXPECT_EQ(dos().exit_code(), 7);
}

}  // namespace

namespace lyn::machine {
namespace {

class SerialAndPrinter : public lyn::machine::testing::DosDrive {};

// The serial file is read from its start in order, whether through DOS or
// the BIOS, and its end reads as no more data (not as an endless "").
TEST_F(SerialAndPrinter, SerialInputReadsTheFilesBytesInOrderThroughDosAndBios) {
    config.com_files[0] = host("serial.in");
    put("serial.in", "AB\nCD");
    auto h = dos().open("COM1", dos_open::kRead);
    ASSERT_TRUE(h.ok());
    char buf[8] = {};
    EXPECT_EQ(dos().input_status(h.value).value, 0xFF);
    EXPECT_EQ(dos().read(h.value, buf, 3).value, 3);
    EXPECT_EQ(std::string(buf, 3), "AB\n");
    Registers r = testing::call_int(machine(), 0x14, 0x0300);
    EXPECT_TRUE(r.ah() & 0x01);  // data ready
    r = testing::call_int(machine(), 0x14, 0x0200);
    EXPECT_EQ(r.al(), 'C');
    EXPECT_FALSE(r.ah() & 0x80);
    EXPECT_EQ(dos().read(h.value, buf, 8).value, 1);
    EXPECT_EQ(buf[0], 'D');
    EXPECT_EQ(dos().read(h.value, buf, 8).value, 0);
    EXPECT_EQ(dos().input_status(h.value).value, 0x00);
    r = testing::call_int(machine(), 0x14, 0x0200);
    EXPECT_TRUE(r.ah() & 0x80);  // timeout: nothing more
    // A line without a file times out at once.
    EXPECT_EQ(testing::call_int(machine(), 0x14, 0x0300, 0, 0, 1).ah(), 0x80);
    // The BIOS data area lists the line that has a file, and the printers.
    EXPECT_EQ(machine().memory().read16(0x400), 0x3F8);
    EXPECT_EQ(machine().memory().read16(0x408), 0x378);
}

TEST_F(SerialAndPrinter, PrintScreenAndThePrinterServiceWriteToTheFirstPrinter) {
    auto& pc = machine();
    for (char c : std::string("HELLO")) testing::call_int(pc, 0x10, static_cast<uint16_t>(0x0E00 | c));
    Registers r;
    pc.interrupts().raise(0x05, r);
    const std::string printed = slurp(config.lpt_files[0]);
    ASSERT_GE(printed.size(), 2u + 25 * 82);
    EXPECT_EQ(printed.substr(0, 7), "\r\nHELLO");
    EXPECT_EQ(printed.substr(2 + 80, 2), "\r\n");
    EXPECT_EQ(pc.memory().read8(0x500), 0);  // done
    r = testing::call_int(pc, 0x17, 0x0041);
    EXPECT_EQ(r.ah(), 0x90);
    EXPECT_EQ(slurp(config.lpt_files[0]).back(), 'A');
    EXPECT_EQ(testing::call_int(pc, 0x17, 0x0200, 0, 0, 7).ah() & 0x80, 0);  // no such printer
}

}  // namespace
}  // namespace lyn::machine

namespace lyn::machine {
namespace {

class DosExec : public lyn::machine::testing::DosDrive {};

// An MZ file whose code loads its data segment through a relocation, prints
// through DOS and ends with code 3; afterwards its memory is free again.
TEST_F(DosExec, AnExeIsRelocatedRunAndEndsWithItsCodeAndItsMemoryFreed) {
    std::vector<uint8_t> exe(0x20, 0);
    const std::vector<uint8_t> code = {0xB8, 0x02, 0x00, 0x8E, 0xD8, 0xB4, 0x09, 0xBA, 0x00,
                                       0x00, 0xCD, 0x21, 0xB8, 0x03, 0x4C, 0xCD, 0x21};
    auto word = [&](size_t at, uint16_t v) {
        exe[at] = static_cast<uint8_t>(v);
        exe[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    exe[0] = 'M';
    exe[1] = 'Z';
    word(2, 0x20 + 39);  // bytes in the last page
    word(4, 1);          // pages
    word(6, 1);          // relocations
    word(8, 2);          // header paragraphs
    word(0x0A, 0x10);    // minimum allocation
    word(0x0C, 0xFFFF);
    word(0x10, 0x100);  // SP
    word(0x18, 0x1C);   // relocation table: the word at 0000:0001
    word(0x1C, 1);
    exe.insert(exe.end(), code.begin(), code.end());
    exe.resize(0x20 + 32);
    for (char c : std::string("exe ok$")) exe.push_back(static_cast<uint8_t>(c));
    put("PROG.EXE", std::string(exe.begin(), exe.end()));

    std::string screen;
    dos().set_console({[&](const uint8_t* b, uint16_t n) { screen.append(reinterpret_cast<const char*>(b), n); },
                       [](bool) { return -1; },
                       {}});
    const uint16_t free_before = dos().largest_free_block();
    const uint16_t psp = dos().psp_segment();
    DosResult res = dos().exec("PROG.EXE", {0, 0x0D});
    ASSERT_TRUE(res.ok()) << res.error;
    EXPECT_EQ(res.value, 0x0003);
    EXPECT_EQ(screen, "exe ok");
    EXPECT_EQ(dos().largest_free_block(), free_before);
    EXPECT_EQ(dos().psp_segment(), psp);
    EXPECT_FALSE(dos().in_child());

    // Files that are not programs, and files that are not there.
    put("SHORT.EXE", "MZ\r\n");
    EXPECT_EQ(dos().exec("SHORT.EXE", {}).error, dos_error::kInvalidFormat);
    EXPECT_EQ(dos().exec("NONE.COM", {}).error, dos_error::kFileNotFound);
}

}  // namespace
}  // namespace lyn::machine

namespace lyn::machine {
namespace {

// The child works on a handle table of its own: closing an inherited handle
// leaves the parent's open, and what the child leaves open is closed at its end.
// 4B03h puts the image where the caller says and relocates it by the factor
// given; nothing runs and no memory is taken.
TEST_F(DosExec, AnOverlayIsLoadedAndRelocatedWithoutRunning) {
    std::vector<uint8_t> exe(0x20, 0);
    exe[0] = 'M';
    exe[1] = 'Z';
    exe[2] = 0x20 + 3;  // bytes in the last page
    exe[4] = 1;         // pages
    exe[6] = 1;         // relocations
    exe[8] = 2;         // header paragraphs
    exe[0x18] = 0x1C;   // the table: the word at 0000:0001
    exe[0x1C] = 1;
    exe.insert(exe.end(), {0xB8, 0x02, 0x00});  // mov ax, seg + 2
    put("OVL.EXE", std::string(exe.begin(), exe.end()));
    put("OVL.COM", "plain");
    auto& mem = machine().memory();
    const uint16_t free_before = dos().largest_free_block();
    mem.write16(FarPtr{0x300, kScratch}, 0x6000);  // load segment
    mem.write16(FarPtr{0x302, kScratch}, 0x1234);  // relocation factor
    for (const char* name : {"OVL.EXE", "OVL.COM"}) {
        SCOPED_TRACE(name);
        Registers r;
        r.es = kScratch;
        r.bx = 0x300;
        r = call(0x4B03, name, r);
        EXPECT_FALSE(r.carry()) << r.ax;
    }
    // The .COM went over the .EXE's image: its bytes as they are.
    std::string loaded(5, ' ');
    mem.read_block(0x60000, loaded.data(), 5);
    EXPECT_EQ(loaded, "plain");
    Registers r;
    r.es = kScratch;
    r.bx = 0x300;
    call(0x4B03, "OVL.EXE", r);
    EXPECT_EQ(mem.read16(FarPtr{1, 0x6000}), 0x1236);
    EXPECT_EQ(dos().largest_free_block(), free_before);
    EXPECT_EQ(call(0x4B03, "NONE.EXE", r).ax, dos_error::kFileNotFound);
}

// Ctrl-Break while a child runs: its own INT 23h handler when it hooked one
// (IRET goes on, RETF with carry ends it), else the end with type 1.
TEST_F(DosExec, ABreakGoesToTheChildsOwnBreakHandler) {
    // Hooks 23h, waits for its handler to set a flag, ends with code 7.
    const std::vector<uint8_t> hooking = {0xB8, 0x23, 0x25, 0xBA, 0x14, 0x01, 0xCD, 0x21, 0x80, 0x3E,
                                          0x1B, 0x01, 0x00, 0x74, 0xF9, 0xB8, 0x07, 0x4C, 0xCD, 0x21,
                                          0x2E, 0xC6, 0x06, 0x1B, 0x01, 0x01, 0xCF, 0x00};
    std::vector<uint8_t> aborting = hooking;
    aborting[0x14] = 0xF9;  // stc
    aborting[0x15] = 0xCB;  // retf
    std::vector<uint8_t> plain = hooking;
    for (size_t at : {0u, 1u, 2u, 6u, 7u}) plain[at] = 0x90;  // no 25h call: 23h stays the parent's
    struct Case {
        const char* name;
        const std::vector<uint8_t>& code;
        uint16_t status;
        bool taken;
    };
    const Case cases[] = {
        {"GOESON.COM", hooking, 0x0007, true},
        {"ABORTS.COM", aborting, 0x0100, true},
        {"PLAIN.COM", plain, 0x0100, false},
    };
    const uint32_t vector_before = machine().memory().read32(0x23 * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.name, std::string(c.code.begin(), c.code.end()));
        bool pending = true;
        machine().cpu().set_stop_check([&] { return pending; }, [&] { pending = false; });
        const DosResult res = dos().exec(c.name, {0, 0x0D});
        machine().cpu().set_stop_check({});
        ASSERT_TRUE(res.ok()) << res.error;
        EXPECT_EQ(res.value, c.status);
        EXPECT_EQ(!pending, c.taken);
        EXPECT_EQ(machine().memory().read32(0x23 * 4), vector_before);
    }
}

TEST_F(DosExec, AChildsHandlesAreItsOwn) {
    const std::vector<uint8_t> code = {0xB4, 0x3E, 0xBB, 0x01, 0x00, 0xCD, 0x21,        // close handle 1
                                       0xB8, 0x00, 0x3D, 0xBA, 0x14, 0x01, 0xCD, 0x21,  // open DATA.TXT
                                       0xB8, 0x00, 0x4C, 0xCD, 0x21, 'D',  'A',  'T',  'A', '.', 'T', 'X', 'T', 0};
    put("CHILD.COM", std::string(code.begin(), code.end()));
    put("DATA.TXT", "data");
    std::string screen;
    dos().set_console({[&](const uint8_t* b, uint16_t n) { screen.append(reinterpret_cast<const char*>(b), n); },
                       [](bool) { return -1; },
                       {}});
    ASSERT_TRUE(dos().exec("CHILD.COM", {0, 0x0D}).ok());
    EXPECT_EQ(dos().write(1, "still", 5).value, 5);
    EXPECT_EQ(screen, "still");
    const DosResult h = dos().open("DATA.TXT", dos_open::kRead);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h.value, 5);  // the child's handle 5 was closed with it
}

}  // namespace
}  // namespace lyn::machine

namespace lyn::machine {
namespace {

class DosSmallServices : public lyn::machine::testing::DosDrive {};

TEST_F(DosSmallServices, ParseFileNameFillsTheFcbAndReportsWildcardsAndBadDrives) {
    struct Case {
        const char* text;
        uint8_t al;
        uint8_t drive;
        const char* name;  // 11 characters, as the FCB holds them
        size_t consumed;
    };
    const Case cases[] = {
        {"c:read.me rest", 0x00, 3, "READ    ME ", 9},
        {" ;prog.c", 0x00, 0, "PROG    C  ", 8},
        {"A*.?X", 0x01, 0, "A????????X ", 5},
        {"Q:X", 0xFF, 17, "X          ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put_string(0, c.text);
        Registers r;
        r.ax = 0x2901;
        r.ds = kScratch;
        r.si = 0;
        r.es = kScratch;
        r.di = 0x100;
        r = raise(r);
        EXPECT_EQ(r.al(), c.al);
        EXPECT_EQ(machine().memory().read8(FarPtr{0x100, kScratch}), c.drive);
        std::string name(11, ' ');
        machine().memory().read_block(FarPtr{0x101, kScratch}.linear(), name.data(), 11);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(r.si, c.consumed);
    }
}

TEST_F(DosSmallServices, CountryInformationIsTheUnitedStates) {
    Registers r;
    r.ax = 0x3800;
    r.ds = kScratch;
    r.dx = 0;
    r = raise(r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.bx, 1);
    auto& mem = machine().memory();
    EXPECT_EQ(mem.read8(FarPtr{2, kScratch}), '$');
    EXPECT_EQ(mem.read8(FarPtr{9, kScratch}), '.');
    const FarPtr case_map{mem.read16(FarPtr{18, kScratch}), mem.read16(FarPtr{20, kScratch})};
    EXPECT_EQ(mem.read8(case_map), 0xCB);
}

// 52h: the word before the list is the first MCB; walking the chain from it
// passes every block, the system's own first, and ends at the 'Z' block at the
// top of conventional memory. The list's NUL device leads to CON.
TEST_F(DosSmallServices, TheListOfListsLeadsToTheMcbChainAndTheDevices) {
    auto& mem = machine().memory();
    const DosResult held = dos().allocate(0x100);
    ASSERT_TRUE(held.ok());
    const Registers r = call(0x5200);
    const FarPtr list{r.bx, r.es};
    uint16_t mcb = mem.read16(list.linear() - 2);
    bool saw_psp = false, saw_held = false;
    int blocks = 0;
    for (; blocks < 100; ++blocks) {
        const uint8_t type = mem.read8(uint32_t{mcb} << 4);
        ASSERT_TRUE(type == 'M' || type == 'Z') << std::hex << mcb;
        saw_psp |= mcb + 1 == dos().psp_segment();
        saw_held |= mcb + 1 == held.value;
        if (type == 'Z') break;
        mcb = static_cast<uint16_t>(mcb + 1 + mem.read16(FarPtr{3, mcb}));
    }
    EXPECT_TRUE(saw_psp);
    EXPECT_TRUE(saw_held);
    EXPECT_EQ(uint32_t{mcb} + 1 + mem.read16(FarPtr{3, mcb}), 0xD000u);  // up to the adapter area
    const FarPtr con{mem.read16(list + 0x22), mem.read16(list + 0x24)};
    std::string name(8, ' ');
    mem.read_block(con.linear() + 10, name.data(), 8);
    EXPECT_EQ(name, "CON     ");
    mem.read_block(list.linear() + 0x22 + 10, name.data(), 8);
    EXPECT_EQ(name, "NUL     ");
}

// 65h: the general information of 38h with the country and code page, the
// tables by pointer, upper-casing of characters and strings, and countries
// this DOS does not know refused.
TEST_F(DosSmallServices, ExtendedCountryInformationIsTheUnitedStatesOnCodePage437) {
    auto& mem = machine().memory();
    auto ask = [&](uint8_t sub, uint16_t size, uint16_t country = 0xFFFF) {
        Registers r;
        r.ax = static_cast<uint16_t>(0x6500 | sub);
        r.bx = 0xFFFF;
        r.dx = country;
        r.cx = size;
        r.es = kScratch;
        r.di = 0x200;
        return raise(r);
    };
    Registers r = ask(0x01, 64);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.cx, 41);
    EXPECT_EQ(mem.read8(FarPtr{0x200, kScratch}), 0x01);
    EXPECT_EQ(mem.read16(FarPtr{0x201, kScratch}), 38);
    EXPECT_EQ(mem.read16(FarPtr{0x203, kScratch}), 1);
    EXPECT_EQ(mem.read16(FarPtr{0x205, kScratch}), 437);
    EXPECT_EQ(mem.read8(FarPtr{0x207 + 2, kScratch}), '$');
    EXPECT_EQ(ask(0x01, 4).carry(), true);
    EXPECT_EQ(ask(0x01, 64, 49).carry(), true);

    auto table = [&](uint8_t sub) {
        const Registers t = ask(sub, 5);
        EXPECT_FALSE(t.carry());
        EXPECT_EQ(mem.read8(FarPtr{0x200, kScratch}), sub);
        return FarPtr{mem.read16(FarPtr{0x201, kScratch}), mem.read16(FarPtr{0x203, kScratch})};
    };
    const FarPtr upper = table(0x02);
    EXPECT_EQ(mem.read16(upper), 128);
    EXPECT_EQ(mem.read8(upper + 2 + (0x81 - 0x80)), 0x9A);  // u umlaut
    EXPECT_EQ(mem.read8(upper + 2 + (0x82 - 0x80)), 0x90);  // e acute
    EXPECT_EQ(mem.read8(upper + 2 + (0xA4 - 0x80)), 0xA5);  // n tilde
    const FarPtr terminators = table(0x05);
    EXPECT_EQ(mem.read8(terminators + 9), 14);
    EXPECT_EQ(mem.read8(terminators + 10), '.');
    const FarPtr collating = table(0x06);
    EXPECT_EQ(mem.read16(collating), 256);
    EXPECT_EQ(mem.read8(collating + 2 + 'a'), mem.read8(collating + 2 + 'A'));
    EXPECT_EQ(mem.read16(table(0x07)), 0);

    put_string(0, "abc\x81z");
    r = Registers{};
    r.ax = 0x6522;
    r.ds = kScratch;
    r.dx = 0;
    raise(r);
    EXPECT_EQ(scratch_string(0), "ABC\x9AZ");
    r = Registers{};
    r.ax = 0x6523;
    r.dx = 'y';
    EXPECT_EQ(raise(r).ax, 1);
}

// FCB files, named through 29h: sequential reads with a partial last record
// and the end, random reads and writes, the size in records, and a wildcard delete.
TEST_F(DosSmallServices, FcbFunctionsReadAndWriteRecordsOfTheFiles) {
    auto& mem = machine().memory();
    const FarPtr block{0x100, kScratch}, dta{0x200, kScratch};
    auto fcb_call = [&](uint16_t ax) {
        Registers r;
        r.ax = ax;
        r.ds = kScratch;
        r.dx = block.offset;
        return raise(r).al();
    };
    auto name = [&](const std::string& text) {
        mem.fill(block.linear(), 0, 37);
        put_string(0, text);
        Registers r;
        r.ax = 0x2900;
        r.ds = r.es = kScratch;
        r.si = 0;
        r.di = block.offset;
        raise(r);
    };
    auto dta_text = [&](uint16_t n) {
        std::string t(n, '\0');
        mem.read_block(dta.linear(), t.data(), n);
        return t;
    };
    Registers set_dta;
    set_dta.ax = 0x1A00;
    set_dta.ds = kScratch;
    set_dta.dx = dta.offset;
    raise(set_dta);

    put("RECORDS.TXT", "0123456789ABCDEFGHIJklmno");
    name("records.txt");
    ASSERT_EQ(fcb_call(0x0F00), 0);
    EXPECT_EQ(mem.read32(block + 0x10), 25u);
    EXPECT_EQ(mem.read16(block + 0x0E), 128);
    mem.write16(block + 0x0E, 10);
    const std::pair<uint8_t, std::string> reads[] = {
        {0, "0123456789"}, {0, "ABCDEFGHIJ"}, {3, std::string("klmno\0\0\0\0\0", 10)}};
    for (const auto& [al, text] : reads) {
        EXPECT_EQ(fcb_call(0x1400), al);
        EXPECT_EQ(dta_text(10), text);
    }
    EXPECT_EQ(fcb_call(0x1400), 1);
    fcb_call(0x2400);
    EXPECT_EQ(mem.read32(block + 0x21), 3u);
    mem.write32(block + 0x21, 1);
    EXPECT_EQ(fcb_call(0x2100), 0);
    EXPECT_EQ(dta_text(10), "ABCDEFGHIJ");
    EXPECT_EQ(fcb_call(0x1000), 0);
    mem.write32(block + 0x21, 0);
    EXPECT_EQ(fcb_call(0x2300), 0);  // 25 bytes in records of 10
    EXPECT_EQ(mem.read32(block + 0x21), 3u);

    name("new.dat");
    ASSERT_EQ(fcb_call(0x1600), 0);
    mem.write16(block + 0x0E, 4);
    for (const char* text : {"abcd", "efgh"}) {
        mem.write_block(dta.linear(), text, 4);
        EXPECT_EQ(fcb_call(0x1500), 0);
    }
    mem.write32(block + 0x21, 4);
    mem.write_block(dta.linear(), "wxyz", 4);
    EXPECT_EQ(fcb_call(0x2200), 0);
    EXPECT_EQ(mem.read32(block + 0x10), 20u);
    EXPECT_EQ(fcb_call(0x1000), 0);
    EXPECT_EQ(get("NEW.DAT"), std::string("abcdefgh\0\0\0\0\0\0\0\0wxyz", 20));

    name("absent.txt");
    EXPECT_EQ(fcb_call(0x0F00), 0xFF);
    put("OTHER.DAT", "x");
    name("*.dat");
    EXPECT_EQ(fcb_call(0x1300), 0);
    EXPECT_FALSE(exists("NEW.DAT"));
    EXPECT_FALSE(exists("OTHER.DAT"));
    EXPECT_TRUE(exists("RECORDS.TXT"));
    EXPECT_EQ(fcb_call(0x1300), 0xFF);
}

}  // namespace
}  // namespace lyn::machine
