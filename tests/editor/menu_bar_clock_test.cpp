// The menu-bar clock runs on the timer tick while the editor's screen is
// shown, whatever waits meanwhile, and stands still on the run screen.
#include <gtest/gtest.h>

#include <string>

#include "editor/menu_bar_clock.h"
#include "editor/run_screen.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "startup/entry.h"
#include "system/system.h"

using lyn::machine::Machine;

namespace {

// Linear start of colour text memory, segment 0xB800 times 16. A cell takes two bytes, the
// character first and its attribute after it, hence the factor 2 on columns.
constexpr uint32_t kText = 0xB8000;

// Reads the characters of columns 69 to 76 in the top row and skips the attributes; column 69 sits
// at byte 138.
std::string clock_cells(Machine& m) {
    std::string s;
    for (int c = 69; c < 77; ++c)
        s.push_back(static_cast<char>(m.memory().read8(kText + static_cast<uint32_t>(c) * 2)));
    return s;
}

// Fills the clock's cells with X, so cells no tick has written read back as XXXXXXXX. Column 79
// plays the menu bar's end: character 0x18 in attribute 0x70 when shown, a space in 0x07 when
// covered.
void blank_clock(Machine& m, bool menu_bar_shown) {
    for (int c = 69; c < 77; ++c) m.memory().write16(kText + static_cast<uint32_t>(c) * 2, 0x7058);  // "X"
    m.memory().write16(kText + 79 * 2, menu_bar_shown ? 0x7018 : 0x0720);
}

// Formats the tick count of the moment, so call it after advance_ticks and not before.
std::string expected(Machine& m) { return lyn::editor::clock_text(m.memory().read32(lyn::machine::bda::kTickCount)); }

}  // namespace

TEST(MenuBarClock, TicksOnlyWhileTheEditorScreenShowsTheMenuBar) {
    Machine machine;
    lyn::system::System system(machine);
    system.args.push_back(machine.config().program_path);
    try {
        lyn::startup::run_entry(system, [](lyn::system::System& s) {
            Machine& m = s.machine;
            lyn::editor::RunScreen screen(s);

            blank_clock(m, true);
            m.advance_ticks(1);
            EXPECT_EQ(clock_cells(m), expected(m));
            EXPECT_EQ(m.memory().read8(kText + 69 * 2 + 1), 0x70) << "the attributes stay";

            blank_clock(m, false);  // a dialog or a program's screen over the menu bar's end
            m.advance_ticks(1);
            EXPECT_EQ(clock_cells(m), "XXXXXXXX");

            screen.to_run_screen();
            // The bar's end cell is put back, so only the switch to the run screen can be what
            // holds the clock.
            blank_clock(m, true);
            m.advance_ticks(1);
            EXPECT_EQ(clock_cells(m), "XXXXXXXX") << "stopped while a program runs";

            screen.to_editor_screen();
            blank_clock(m, true);
            m.advance_ticks(1);
            EXPECT_EQ(clock_cells(m), expected(m));
        });
    } catch (const lyn::system::ProcessExit&) {
    }
}

TEST(MenuBarClock, HandsTheTickOnAndPutsTheVectorBack) {
    Machine m;
    auto& ints = m.interrupts();
    int chained = 0;
    // A counting handler sits in the vector first, so the clock finds it there and has to pass
    // each tick to it.
    const lyn::machine::FarPtr before = ints.install_native([&](lyn::machine::Registers&) { ++chained; });
    ints.set_vector(0x1C, before);
    {
        lyn::editor::MenuBarClock clock(m, 0xB800);
        clock.install();
        clock.install();  // once only
        EXPECT_NE(ints.vector(0x1C), before);
        m.advance_ticks(2);
        EXPECT_EQ(chained, 2);
        clock.remove();
        EXPECT_EQ(ints.vector(0x1C), before);
        // Installed once more so that the destructor has a vector to put back; otherwise the last
        // check would hold without it.
        clock.install();
    }
    EXPECT_EQ(ints.vector(0x1C), before) << "the clock's end removes it";
}
