// The entry and exit routines: blocks, vectors, strategy, colours, keyboard and the ways out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "machine/machine.h"
#include "startup/entry.h"

using namespace lyn::startup;
using namespace lyn::system;
using lyn::machine::AdapterModel;
using lyn::machine::CpuClass;
using lyn::machine::FarPtr;
using lyn::machine::Machine;
using lyn::machine::MachineConfig;
using lyn::machine::Registers;

namespace {

// Runs the start-up with an editor that looks at the state and returns; gives the exit status.
int start(
    System& s, const EditorEntry& editor = [](System&) {}) {
    // The entry is expected to leave by throwing ProcessExit, whose status becomes the result. A
    // plain return is recorded as a failure and gives -1, which no test here expects.
    try {
        run_entry(s, editor);
    } catch (const ProcessExit& e) {
        return e.status;
    }
    ADD_FAILURE() << "the entry returned";
    return -1;
}

// DOS function 33h with AL = 0 returns the Ctrl-Break checking state in DL; AL = 1, used below,
// sets it from DL.
uint8_t break_checking(Machine& m) {
    Registers r;
    r.ax = 0x3300;
    m.interrupts().raise(0x21, r);
    return r.dl();
}

void set_break_checking(Machine& m, bool on) {
    Registers r;
    r.ax = 0x3301;
    r.set_dl(on ? 1 : 0);
    m.interrupts().raise(0x21, r);
}

// A snapshot of the three vectors the entry hooks, read at construction. Tests build one before
// the start and compare it with a fresh one later, so it must be taken before start() is called.
struct Vectors {
    FarPtr v1b, v1c, v24;
    explicit Vectors(Machine& m)
        : v1b(m.interrupts().vector(0x1B)), v1c(m.interrupts().vector(0x1C)), v24(m.interrupts().vector(0x24)) {}
    bool operator==(const Vectors&) const = default;
};

// Leaves exactly `paragraphs` free in conventional memory (DOS 3: no upper memory to fall back on).
void leave_free(Machine& m, uint16_t paragraphs) {
    // Splitting a block costs one paragraph for the header of the remainder. With 40000 free and
    // 2047 wanted, 37952 are allocated, one goes to the header and 2047 stay. The first assertion
    // keeps the subtraction from wrapping.
    uint16_t largest = m.dos().largest_free_block();
    ASSERT_GT(largest, paragraphs + 1);
    ASSERT_TRUE(m.dos().allocate(static_cast<uint16_t>(largest - paragraphs - 1)).ok());
    ASSERT_EQ(m.dos().largest_free_block(), paragraphs);
}

MachineConfig dos3() {
    MachineConfig mc;
    mc.dos_major = 3;
    mc.dos_minor = 30;
    return mc;
}

}  // namespace

TEST(Entry, SetsUpInOrderAndTheExitPutsItBack) {
    MachineConfig mc;
    mc.command_tail = " PROG.LYN";
    Machine m(mc);
    // Switched on beforehand so that both changes show: the editor must find it off (0) and the
    // exit must turn it on again (1).
    set_break_checking(m, true);
    m.interrupts().set_vector(0x1C, m.interrupts().install_native([](Registers&) {}));
    Vectors before(m);
    // Known patterns in the two font sources.
    for (uint32_t i = 0; i < 1024; ++i) {
        *m.memory().raw(0xFFA6E + i) = static_cast<uint8_t>(i * 7);
        *m.memory().raw(0xFC000 + i) = static_cast<uint8_t>(i * 3 + 1);
    }
    // The offset comes first: F000:C000 is linear FC000h, where the second pattern was written.
    // The start-up must see this vector to copy the upper half of the font from there.
    m.interrupts().set_vector(0x1F, {0xC000, 0xF000});

    System s(m);
    bool editor_ran = false;
    // The editor callback runs while the start-up's blocks and hooks are in place, so the state in
    // use is checked inside it and the restored state only after start() returns.
    int status = start(s, [&](System& sys) {
        editor_ran = true;
        auto& dos = m.dos();
        // Blocks in the order they are obtained, upper memory first (strategy 81h).
        uint16_t arena = sys.string_arena.segment, stack = sys.run_stack_segment, font = sys.font_8x8_segment;
        EXPECT_EQ(dos.block_size(arena), kStringArenaParagraphs);
        EXPECT_EQ(dos.block_size(stack), kRunStackParagraphs);
        EXPECT_EQ(dos.block_size(font), kFontBytes / 16);
        // An arena at D000h or above lies in upper memory. The rising segments then show the order
        // of allocation, each later block being cut from above the one before.
        EXPECT_GE(arena, 0xD000);
        EXPECT_LT(arena, stack);
        EXPECT_LT(stack, font);
        EXPECT_EQ(sys.run_stack_initial_sp, 16382);
        EXPECT_EQ(dos.allocation_strategy(), 0x81);
        EXPECT_TRUE(dos.umb_linked());
        EXPECT_FALSE(sys.text_save_block.is_null());

        // The font copy: characters 0-127 from the ROM, 128-255 from the 1Fh table.
        for (uint32_t i = 0; i < 1024; ++i) {
            // The patterns wrap at 256 and differ from each other: byte 100 is 188 in the first
            // half and 45 in the second, so swapped or shifted sources would show.
            ASSERT_EQ(m.memory().read8((uint32_t{font} << 4) + i), static_cast<uint8_t>(i * 7)) << i;
            // A character takes 8 bytes, so the 128 from the ROM fill 1024 and character 128
            // starts there.
            ASSERT_EQ(m.memory().read8((uint32_t{font} << 4) + 1024 + i), static_cast<uint8_t>(i * 3 + 1)) << i;
        }

        // The command tail ends in a zero now; the names directory is empty.
        uint32_t psp = uint32_t{dos.psp_segment()} << 4;
        // The tail text starts at offset 81h of the PSP and " PROG.LYN" is 9 characters long, so
        // the terminator belongs at 8Ah.
        EXPECT_EQ(m.memory().read8(psp + 0x81 + 9), 0);
        for (uint16_t i = 0; i < kNamesDirectoryBytes; ++i) EXPECT_EQ(m.memory().read8(sys.names_directory + i), 0);

        EXPECT_NE(Vectors(m).v1b, before.v1b);
        EXPECT_NE(Vectors(m).v1c, before.v1c);
        EXPECT_NE(Vectors(m).v24, before.v24);
        EXPECT_EQ(break_checking(m), 0);
        // The name on the command tail has not replaced the default program name at this point.
        EXPECT_EQ(sys.current_program_name, "NONAME.LYN");
        EXPECT_EQ(sys.args.at(0), mc.program_path);
        EXPECT_TRUE(sys.files_untranslated);
    });
    EXPECT_TRUE(editor_ran);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Vectors(m) == before);
    EXPECT_EQ(break_checking(m), 1);
    EXPECT_EQ(m.dos().allocation_strategy(), 0);
    EXPECT_FALSE(m.dos().umb_linked());
}

TEST(Entry, HandlersSetTheBreakFlagAndAnswerFail) {
    Machine m;
    int earlier_ticks = 0;
    // Installed before the start so that the entry's own tick hook has an earlier handler to pass
    // ticks on to; the counter shows that it does, once per tick.
    m.interrupts().set_vector(0x1C, m.interrupts().install_native([&](Registers&) { ++earlier_ticks; }));
    System s(m);
    start(s, [&](System& sys) {
        Registers r;
        m.interrupts().raise(0x1B, r);
        EXPECT_TRUE(sys.break_requested);

        // The flag stays set until someone clears it, so it is reset here to let the tick checks
        // start from false.
        sys.break_requested = false;
        // Byte 417h holds the BIOS shift states: 4 is Ctrl, 8 is Alt and 2 is the left Shift. 0Ch
        // is therefore Ctrl+Alt, and 0Eh adds the Shift that completes the break combination.
        m.memory().write8(0x417, 0x0C);  // Ctrl+Alt only
        m.advance_ticks(1);
        EXPECT_FALSE(sys.break_requested);
        EXPECT_EQ(earlier_ticks, 1);
        m.memory().write8(0x417, 0x0E);  // with the left Shift
        m.advance_ticks(1);
        EXPECT_TRUE(sys.break_requested);
        EXPECT_EQ(earlier_ticks, 2);
        m.memory().write8(0x417, 0);

        Registers critical;
        // Bit 3 of AH, set in 1Ah, tells a critical error handler that Fail is allowed. The answer
        // 3 in AL is Fail, which makes the DOS call return an error to the program.
        critical.ax = 0x1A00;
        m.interrupts().raise(0x24, critical);
        EXPECT_EQ(critical.al(), 3);
    });
}

TEST(Entry, StrategyIsFirstFitAfterExitWhateverItWasBefore) {
    Machine m;
    // Last fit with upper memory linked, both unlike the state expected afterwards: unlike the
    // vectors, these settings are not put back but forced to 0 and unlinked.
    ASSERT_TRUE(m.dos().set_allocation_strategy(2).ok());
    ASSERT_TRUE(m.dos().set_umb_link(true).ok());
    System s(m);
    EXPECT_EQ(start(s), 0);
    EXPECT_EQ(m.dos().allocation_strategy(), 0);
    EXPECT_FALSE(m.dos().umb_linked());
}

TEST(Entry, UnderDos3TheStrategyCallsFailAndStartUpGoesOn) {
    Machine m(dos3());
    System s(m);
    bool editor_ran = false;
    EXPECT_EQ(start(s,
                    [&](System& sys) {
                        editor_ran = true;
                        // Segment A000h is the 640K line where conventional memory ends.
                        EXPECT_LT(sys.string_arena.segment, 0xA000);  // conventional memory, first fit
                        EXPECT_LT(sys.string_arena.segment, sys.run_stack_segment);
                        EXPECT_EQ(m.dos().allocation_strategy(), 0);
                    }),
              0);
    EXPECT_TRUE(editor_ran);
}

TEST(Entry, MemoryRefusedAtStart) {
    // Free paragraphs left -> exit status, and whether the editor is reached.
    struct Case {
        uint16_t free_paragraphs;
        int status;
        bool editor;
        bool run_stack;
    };
    // Each block also costs a header paragraph. The arena takes 2049 in all, so 2047 free is too
    // few; 600 left over cannot hold the run stack's 1024 but can hold the font; after arena and
    // stack, 100 left over is less than the font copy needs.
    for (auto c : {Case{2047, 248, false, false},               // no string arena
                   Case{2049 + 600, 0, true, false},            // no run stack: start-up goes on
                   Case{2049 + 1025 + 100, 255, false, true}})  // no font copy
    {
        Machine m(dos3());
        leave_free(m, c.free_paragraphs);
        Vectors before(m);
        uint8_t mode_before = m.memory().read8(0x449);
        System s(m);
        bool editor_ran = false;
        EXPECT_EQ(start(s, [&](System&) { editor_ran = true; }), c.status) << c.free_paragraphs;
        EXPECT_EQ(editor_ran, c.editor) << c.free_paragraphs;
        // Read after the exit: System keeps the segment number, so it still tells whether the run
        // stack was obtained.
        EXPECT_EQ(s.run_stack_segment != 0, c.run_stack) << c.free_paragraphs;
        EXPECT_TRUE(Vectors(m) == before) << c.free_paragraphs;
        if (c.status == 248) {
            // Byte 449h is the current BIOS video mode. Its old value shows that the refusal came
            // before the screen was touched.
            EXPECT_EQ(m.memory().read8(0x449), mode_before);
            EXPECT_EQ(s.text_video_segment, kColourTextSegment);
            EXPECT_EQ(s.adapter_type, kAdapterMono);  // detection never ran
        }
    }
    // Everything taken, upper memory too, under DOS 6.
    Machine m;
    ASSERT_TRUE(m.dos().allocate(m.dos().largest_free_block()).ok());
    // Upper memory must be linked before it can be allocated, and strategy 40h then searches only
    // there, so the next allocation takes the upper block now that the conventional one is gone.
    ASSERT_TRUE(m.dos().set_umb_link(true).ok());
    ASSERT_TRUE(m.dos().set_allocation_strategy(0x40).ok());
    ASSERT_TRUE(m.dos().allocate(m.dos().largest_free_block()).ok());
    Vectors before(m);
    System s(m);
    EXPECT_EQ(start(s), 248);
    EXPECT_TRUE(Vectors(m) == before);
    // The early way out resets the strategy too, here from 40h.
    EXPECT_EQ(m.dos().allocation_strategy(), 0);
    EXPECT_FALSE(m.dos().umb_linked());
}

TEST(Entry, EnhancedKeyboardDetection) {
    struct Case {
        // The flag needs a processor above the 8088, a recent enough BIOS date and no KB+ line.
        // The dates bracket the limit between 12/31/87 and 01/10/88, and two-digit years wrap: 05
        // counts as later than 87, while 79 is old.
        CpuClass cpu;
        const char* date;
        bool kb_line;
        uint8_t flag;
    };
    // clang-format off
    for (auto c : {Case{CpuClass::i80286, "06/15/92", false, 1},
                   Case{CpuClass::i80286, "01/10/88", false, 1},
                   Case{CpuClass::i80286, "12/31/87", false, 0},
                   Case{CpuClass::i80286, "03/01/05", false, 1},
                   Case{CpuClass::i80286, "03/01/79", false, 0},
                   Case{CpuClass::i8088,  "06/15/92", false, 0},
                   Case{CpuClass::i80286, "06/15/92", true,  0}})
    // clang-format on
    {
        MachineConfig mc;
        mc.cpu = c.cpu;
        mc.bios_date = c.date;
        Machine m(mc);
        System s(m);
        auto dir = std::filesystem::temp_directory_path() / ("lyn-kb-" + std::to_string(::getpid()) + ".cfg");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // start() reads it.
        std::ofstream(dir) << (c.kb_line ? "KB+\n" : "' nothing\n");
        s.config_file = dir.string();
        start(s);
        std::filesystem::remove(dir);
        EXPECT_EQ(s.enhanced_keyboard, c.flag) << c.date << " kb " << c.kb_line;
    }
}

TEST(Entry, ColoursPerAdapterBeforeAndAfterAColourLine) {
    struct Case {
        AdapterModel model;
        bool mono_monitor;
        uint8_t type;
        uint16_t segment;
        ColourSet colours;
    };
    // clang-format off
    for (auto c : {Case{AdapterModel::Vga,      false, kAdapterEgaVga,   0xB800, kColourScreenColours},
                   Case{AdapterModel::Ega,      false, kAdapterEgaVga,   0xB800, kColourScreenColours},
                   Case{AdapterModel::Cga,      false, kAdapterCga,      0xB800, kColourScreenColours},
                   Case{AdapterModel::Mda,      false, kAdapterMono,     0xB000, kMonochromeColours},
                   Case{AdapterModel::Hercules, false, kAdapterHercules, 0xB000, kMonochromeColours},
                   Case{AdapterModel::Vga,      true,  kAdapterEgaVga,   0xB000, kEgaMonochromeColours},
                   Case{AdapterModel::Ega,      true,  kAdapterEgaVga,   0xB000, kEgaMonochromeColours}})
    // clang-format on
    {
        auto cfg = std::filesystem::temp_directory_path() / ("lyn-co-" + std::to_string(::getpid()) + ".cfg");
        // The pass without a CO line checks the adapter's own colours; the pass with one checks
        // that only the entries it names change. Each pass builds a new Machine and System, so
        // nothing carries over.
        for (bool colour_line : {false, true}) {
            MachineConfig mc;
            mc.adapter = c.model;
            mc.monochrome_monitor = c.mono_monitor;
            Machine m(mc);
            System s(m);
            std::ofstream(cfg) << (colour_line ? "CO 41,42\n" : "\n");
            s.config_file = cfg.string();
            start(s);
            ColourSet expected = c.colours;
            // The numbers of the CO line are read as hexadecimal: 41,42 replaces the first two
            // colours with 41h and 42h.
            if (colour_line) expected[0] = 0x41, expected[1] = 0x42;
            auto label = ::testing::Message() << "adapter " << int(c.model) << " mono " << c.mono_monitor;
            EXPECT_EQ(s.adapter_type, c.type) << label;
            EXPECT_EQ(s.text_video_segment, c.segment) << label;
            EXPECT_EQ(s.config.colours, expected) << label << " CO " << colour_line;
            EXPECT_EQ(s.ega_vga, c.type == kAdapterEgaVga) << label;
            EXPECT_EQ(s.vga, c.model == AdapterModel::Vga) << label;
            // An EGA or VGA leaves its 8x14 ROM font behind vector 43h after mode 16 (15).
            EXPECT_EQ(s.font_8x14.is_null(), c.type != kAdapterEgaVga) << label;
        }
        std::filesystem::remove(cfg);
    }
}

TEST(Entry, ConfigurationNameBecomesTheProgramName) {
    Machine m;
    System s(m);
    auto cfg = std::filesystem::temp_directory_path() / ("lyn-nn-" + std::to_string(::getpid()) + ".cfg");
    // The line ends in CR LF on purpose: the carriage return must not become part of the name.
    std::ofstream(cfg) << "NN START.LYN\r\n";
    s.config_file = cfg.string();
    start(s);
    std::filesystem::remove(cfg);
    EXPECT_EQ(s.config.default_program_name, "START.LYN");
    EXPECT_EQ(s.current_program_name, "START.LYN");
}
