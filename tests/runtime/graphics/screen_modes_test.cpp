// Screen modes on each adapter: detection, SCREEN's mode choice, the class's
// memory layout as the drivers write it, and the font each mode gets.
#include <gtest/gtest.h>

#include <functional>

#include "program/program_store.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "runtime/graphics/adapter_probe.h"
#include "runtime/graphics/graphics_state.h"
#include "machine/dos_blocks.h"

using namespace lyn;
using namespace lyn::runtime;
using machine::AdapterModel;

namespace {

machine::MachineConfig adapter_config(AdapterModel model, bool mono = false) {
    machine::MachineConfig c;
    c.adapter = model;
    c.monochrome_monitor = mono;
    return c;
}

// Member order matters: store, stack and run are built from m, so m must stay first. A test makes
// a new Session for each adapter, which keeps memory and mode from carrying over.
struct Session {
    explicit Session(AdapterModel model, bool mono = false) : m(adapter_config(model, mono)) {}
    machine::Machine m;
    program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 16384);
    Run run{m, store, stack.segment, 16384, 16382};
    graphics::GraphicsState& g() { return graphics::graphics(run); }
    // Reads the mode byte in the BIOS data area, which can differ from the mode the run time
    // keeps: in Hercules graphics this one is 6.
    uint8_t bios_mode() { return m.memory().read8(machine::bda::kVideoMode); }
};

// Gives the error number, or 0 when f returns normally. std::function is used so that the lambdas
// may capture their session.
int error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}

// EGA and VGA share one type, so the vga flag is what separates them. The text segment follows the
// monitor and not just the card: an EGA with a monochrome monitor has its text at B000.
TEST(AdapterProbe, FindsEachAdapterAndItsTextMemory) {
    struct Case {
        AdapterModel model;
        bool mono;
        uint8_t type;
        uint16_t segment;
        bool vga;
    };
    // clang-format off
    const Case cases[] = {
        {AdapterModel::Mda,      false, graphics::kMda,          0xB000, false},
        {AdapterModel::Hercules, false, graphics::kHerculesCard, 0xB000, false},
        {AdapterModel::Cga,      false, graphics::kCga,          0xB800, false},
        {AdapterModel::Ega,      false, graphics::kEgaVga,       0xB800, false},
        {AdapterModel::Ega,      true,  graphics::kEgaVga,       0xB000, false},
        {AdapterModel::Vga,      false, graphics::kEgaVga,       0xB800, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        machine::Machine m(adapter_config(c.model, c.mono));
        graphics::AdapterProbe p = graphics::probe_adapter(m);
        EXPECT_EQ(p.type, c.type) << static_cast<int>(c.model) << c.mono;
        EXPECT_EQ(p.text_segment, c.segment) << static_cast<int>(c.model) << c.mono;
        EXPECT_EQ(p.vga, c.vga) << static_cast<int>(c.model);
    }
}

TEST(ScreenModes, HerculesGraphicsFor127And255AndTextForEverythingElse) {
    for (int m : {127, 255}) {
        Session s(AdapterModel::Hercules);
        graphics::set_screen_mode(s.run, m);
        auto& g = s.g();
        EXPECT_FALSE(g.text_mode) << m;
        EXPECT_EQ(g.mode, graphics::kHerculesGraphicsMode);
        EXPECT_EQ(g.width, 720);
        EXPECT_EQ(g.height, 348);
        EXPECT_TRUE(s.m.video().hercules_graphics());
        EXPECT_EQ(s.bios_mode(), 6);
        // Row 6 is in bank 2 (2000h x 2), line 1 of it: 90 bytes in.
        graphics::plot(g, 9, 6, 1);
        // Column 9 is in byte 9 / 8 = 1 of the line and is the second pixel from the left in it,
        // which is bit 40h.
        EXPECT_EQ(s.m.memory().read8(0xB0000 + 0x4000 + 90 + 1), 0x40);
        EXPECT_EQ(graphics::point(g, 9, 6), 1);
        // _MD keeps the card's graphics rather than the BIOS's idea of mode 6.
        EXPECT_EQ(graphics::attach_current_mode(s.run), graphics::kHerculesGraphicsMode);
        EXPECT_EQ(graphics::point(g, 9, 6), 1);
    }
    Session s(AdapterModel::Hercules);
    graphics::set_screen_mode(s.run, 127);
    // On this card a mode other than the two above raises no error and selects text. The run time,
    // the card and the BIOS byte must all leave graphics together; the checks below look at each.
    graphics::set_screen_mode(s.run, 6);
    EXPECT_TRUE(s.g().text_mode);
    EXPECT_TRUE(s.m.video().is_text_mode());
    EXPECT_EQ(s.bios_mode(), 7);
    graphics::plot(s.g(), 0, 0, 1);  // drawing in a text mode does nothing
    EXPECT_EQ(graphics::point(s.g(), 0, 0), 0);
}

// The BIOS byte must match where the text memory is: with the monitor at B000 a request for colour
// text mode 3 is turned into monochrome mode 7.
TEST(ScreenModes, Mode3BecomesMode7WhenTextIsAtB000) {
    Session s(AdapterModel::Ega, true);
    graphics::set_screen_mode(s.run, 3);
    EXPECT_EQ(s.bios_mode(), 7);
    EXPECT_TRUE(s.g().text_mode);
    EXPECT_EQ(s.g().text_segment, 0xB000);
}

TEST(ScreenModes, CgaIgnoresTheKeepMemoryBit) {
    Session s(AdapterModel::Cga);
    graphics::set_screen_mode(s.run, 6);
    graphics::plot(s.g(), 0, 101, 1);
    // 134 is 128 + 6, mode 6 with the bit that asks to keep the memory. The pixel is gone
    // afterwards, so on this adapter the screen is cleared all the same.
    graphics::set_screen_mode(s.run, 134);
    EXPECT_EQ(s.bios_mode(), 6);
    EXPECT_EQ(graphics::point(s.g(), 0, 101), 0);
}

// The height follows the lines on the screen: 16 for 480 lines, 14 for 350, and 8 for modes with
// 200 as well as for the 348 of Hercules. Mode 16 on a VGA therefore gets 14 and not 16.
TEST(ScreenModes, FontFollowsTheLinesOfTheMode) {
    struct Case {
        AdapterModel model;
        int mode;
        int height;
    };
    // clang-format off
    const Case cases[] = {
        {AdapterModel::Vga, 18, 16}, {AdapterModel::Vga, 16, 14}, {AdapterModel::Vga, 13, 8},
        {AdapterModel::Vga, 19, 8},  {AdapterModel::Ega, 16, 14}, {AdapterModel::Cga, 6, 8},
        {AdapterModel::Hercules, 255, 8},
    };
    // clang-format on
    for (const Case& c : cases) {
        Session s(c.model);
        graphics::set_screen_mode(s.run, c.mode);
        EXPECT_EQ(s.g().font_height, c.height) << c.mode;
        EXPECT_FALSE(s.g().font.is_null());
    }
}

// An EGA has neither mode 18 nor 19, so both raise 61. The session must stay usable after the two
// errors, which the change to mode 16 shows.
TEST(ScreenModes, ModesTheAdapterLacksRaiseScreenErrorAboveMode7Only) {
    Session s(AdapterModel::Ega);
    EXPECT_EQ(error_of([&] { graphics::set_screen_mode(s.run, 19); }), 61);
    EXPECT_EQ(error_of([&] { graphics::set_screen_mode(s.run, 18); }), 61);
    EXPECT_EQ(error_of([&] { graphics::set_screen_mode(s.run, 16); }), 0);
    EXPECT_EQ(s.g().width, 640);
    EXPECT_EQ(s.g().height, 350);
}

TEST(PlanarDriver, PixelWritesLeaveTheGraphicsControllerAsTheBiosHadIt) {
    Session s(AdapterModel::Vga);
    graphics::set_screen_mode(s.run, 18);
    auto& g = s.g();
    // Write mode 3 is exclusive-or: the first plot turns 0 into 5, the second 5 into 5 xor 1 = 4.
    graphics::set_write_mode(g, 3);
    graphics::plot(g, 9, 0, 5);
    graphics::plot(g, 9, 0, 1);
    EXPECT_EQ(graphics::point(g, 9, 0), 4);
    const auto& planar = s.m.video().planar();
    // Register 3 holds the logical function, 5 the write mode and 8 the bit mask. If a plot left
    // its exclusive-or function or one-pixel mask behind, later writes to video memory by the BIOS
    // or by a program would come out wrong.
    EXPECT_EQ(planar.graphics_register(3), 0x00);
    EXPECT_EQ(planar.graphics_register(5), 0x00);
    EXPECT_EQ(planar.graphics_register(8), 0xFF);
    // A neighbour in the same byte is untouched.
    EXPECT_EQ(graphics::point(g, 8, 0), 0);
    EXPECT_EQ(graphics::point(g, 10, 0), 0);
}

TEST(GraphicsText, SavedRectanglesComeBackExactly) {
    Session s(AdapterModel::Vga);
    graphics::set_screen_mode(s.run, 18);
    auto& g = s.g();
    // A marker inside the rectangle that is about to be saved, in a colour other than the one the
    // text draws with.
    graphics::plot(g, 20, 20, 3);
    int handle = g.driver.save_rect(g, {16, 16, 40, 30});
    static const uint8_t kText[] = {'H', 'i'};
    graphics::draw_text(g, 16, 30, kText, 2);
    // Proves that the text really covered the marker; without this the check after the restore
    // would pass even if nothing had been restored.
    EXPECT_NE(graphics::point(g, 20, 20), 3);
    g.driver.restore_rect(g, handle);
    EXPECT_EQ(graphics::point(g, 20, 20), 3);
    EXPECT_EQ(graphics::point(g, 17, 25), 0);
}

}  // namespace

namespace {

TEST(LineEntry, ClipsToTheRectangleAndKeepsTheFinalPixelRules) {
    Session s(AdapterModel::Vga);
    graphics::set_screen_mode(s.run, 18);
    auto& g = s.g();
    // Both edges belong to the clip: the line from 0 to 200 is kept from x 10 up to and including
    // 100.
    graphics::set_clip(g, 10, 10, 100, 100);
    g.driver.line(g, 0, 20, 200, 20);
    EXPECT_EQ(graphics::point(g, 10, 20), 15);
    EXPECT_EQ(graphics::point(g, 100, 20), 15);
    // Clipping goes off before the pixels outside are read, so the rectangle cannot influence the
    // readings.
    graphics::clip_off(g);
    EXPECT_EQ(graphics::point(g, 9, 20), 0);
    EXPECT_EQ(graphics::point(g, 101, 20), 0);
    // The skip flag drops the final pixel unless clipping moved that end.
    g.skip_last_pixel = true;
    g.driver.line(g, 0, 30, 50, 30);
    EXPECT_EQ(graphics::point(g, 49, 30), 15);
    EXPECT_EQ(graphics::point(g, 50, 30), 0);
    // The line asks for x 700 but is cut at 639. Its true last pixel was never reached, so the
    // skip flag does not apply and 639 is drawn.
    g.driver.line(g, 600, 40, 700, 40);
    EXPECT_EQ(graphics::point(g, 639, 40), 15);
    g.skip_last_pixel = false;
    // Wholly outside, and beyond the drawing range: nothing.
    g.driver.line(g, -5000, 50, 5000, 50);
    // The straight path would cross x 300, so a 0 here shows that the line was dropped and not
    // clipped.
    EXPECT_EQ(graphics::point(g, 300, 50), 0);
}

TEST(LineEntry, PatternZeroBitsTakeTheSecondColourOnlyWhereTheClassUsesIt) {
    struct Case {
        int mode;
        int odd_pixel;
    };
    // Planar: 0-bits in the second colour; CGA: left as they were (here 1).
    for (const Case c : {Case{18, 2}, Case{6, 1}}) {
        Session s(AdapterModel::Vga);
        graphics::set_screen_mode(s.run, c.mode);
        auto& g = s.g();
        // A solid line first, so the places under 0-bits already have a colour. The patterned line
        // then either replaces it with 2, in mode 18, or leaves the 1 of mode 6.
        g.driver.line(g, 0, 60, 9, 60);
        g.line_pattern = 0xAAAA;
        g.colour = 1;
        g.second_colour = 2;
        g.driver.line(g, 0, 60, 9, 60);
        // AAAA starts with a 1-bit, so x 0 takes the colour, while the odd columns 1 and 9 fall on
        // 0-bits.
        EXPECT_EQ(graphics::point(g, 0, 60), 1) << c.mode;
        EXPECT_EQ(graphics::point(g, 1, 60), c.odd_pixel) << c.mode;
        EXPECT_EQ(graphics::point(g, 9, 60), c.odd_pixel) << c.mode;
    }
}

}  // namespace

namespace {

// Global because a hook is a plain function that gets only the Run and has no place for a counter
// of its own.
int g_hook_calls = 0;
void count_mode_change(Run&) { ++g_hook_calls; }

TEST(ScreenModes, KeepingMemoryForAScreenTheCallerRestoresAndTheModeChangeHooks) {
    graphics::add_mode_change_hook(count_mode_change);
    graphics::add_mode_change_hook(count_mode_change);  // once is enough
    for (auto [model, mode] : {std::pair{AdapterModel::Vga, 18}, std::pair{AdapterModel::Hercules, 255}}) {
        Session s(model);
        graphics::set_screen_mode(s.run, mode);
        graphics::plot(s.g(), 300, 300, 1);
        // Reset after the first mode set, which calls the hook as well, so that just the two mode
        // changes below are counted.
        g_hook_calls = 0;
        graphics::set_screen_mode_keeping_memory(s.run, mode);
        EXPECT_EQ(graphics::point(s.g(), 300, 300), 1) << mode;
        // Keeping the memory holds for that one call. Were the flag to stay on, the ordinary mode
        // set that follows would not clear the pixel.
        EXPECT_FALSE(s.g().keep_memory);
        graphics::set_screen_mode(s.run, mode);
        EXPECT_EQ(graphics::point(s.g(), 300, 300), 0) << mode;
        // Two mode changes give 2, one call each. Had the second registration counted, the result
        // would be 4.
        EXPECT_EQ(g_hook_calls, 2);
    }
}

}  // namespace

namespace {

// The mode is changed through interrupt 10h, as a program calling the BIOS directly would do, and
// set_screen_mode is not involved. The graphics state must still follow, or drawing would go on
// with the old driver into memory laid out differently.
TEST(ScreenModes, AModeSetBehindTheRunTimeIsTakenAsItIs) {
    Session s(AdapterModel::Vga);
    graphics::set_screen_mode(s.run, 18);
    machine::Registers regs;
    // The high byte 0 selects the BIOS function that sets the mode and the low byte is the mode: 3
    // is text, and 13h below is 320 x 200 in 256 colours.
    regs.ax = 0x0003;
    s.m.interrupts().raise(0x10, regs);
    EXPECT_TRUE(s.g().text_mode);
    graphics::plot(s.g(), 0, 0, 15);  // nothing to draw on in text
    EXPECT_EQ(graphics::point(s.g(), 0, 0), 0);
    regs.ax = 0x0013;
    s.m.interrupts().raise(0x10, regs);
    // The state is fetched again through g() after the interrupt, and it must now name the driver
    // for the new mode, not just the new size.
    EXPECT_EQ(s.g().driver_class, graphics::DriverClass::Vga256);
    EXPECT_EQ(s.g().width, 320);
}

}  // namespace
