// The run-time's mouse over the driver: no driver, readings per mode, the
// pointer wanted and shown, and DEFMOUSE in text and graphics modes.
#include "runtime/core/run_mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/core/drag_box.h"
#include "runtime/core/mouse_shapes.h"
#include "runtime/run_state.h"
#include "runtime/core/system_pointer.h"
#include "runtime/graphics/graphics_state.h"
#include "machine/dos_blocks.h"

using namespace lyn;
using namespace lyn::runtime;

namespace {

machine::MachineConfig with_buttons(uint8_t buttons) {
    machine::MachineConfig c;
    c.mouse_buttons = buttons;
    return c;
}

class RunMouseTest : public ::testing::Test {
protected:
    explicit RunMouseTest(uint8_t buttons = 2) : m(with_buttons(buttons)) {}

    void set_mode(uint16_t mode) {
        machine::Registers regs;
        regs.ax = mode;
        m.interrupts().raise(0x10, regs);
    }
    // A host event in emulated screen pixels.
    void move(int x, int y, uint8_t buttons = 0) {
        machine::HostEvent e;
        e.kind = machine::HostEvent::Kind::Mouse;
        e.mouse_x = x;
        e.mouse_y = y;
        e.mouse_buttons = buttons;
        m.mouse().on_event(e);
    }
    // Puts a recorder in front of the driver: every call's registers.
    void record_calls() {
        FarPtr driver = m.interrupts().vector(0x33);
        m.interrupts().set_vector(0x33, m.interrupts().install_native([this, driver](machine::Registers& regs) {
            calls.push_back(regs);
            m.interrupts().call(driver, regs);
        }));
    }

    machine::Machine m;
    lyn::program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 4096);
    runtime::Run run{m, store, stack.segment, 4096, 4094};
    std::vector<machine::Registers> calls;
};

class NoMouseTest : public RunMouseTest {
protected:
    NoMouseTest() : RunMouseTest(0) {}
};

TEST_F(NoMouseTest, EverythingReadsZeroAndDoesNothing) {
    const MouseState& s = mouse_read(run);
    EXPECT_FALSE(s.present);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.buttons, 0);
    mouse_show(run);
    mouse_define(run, 0x7000);
    mouse_hide(run);
    EXPECT_FALSE(mouse(run).shown);
    EXPECT_EQ(m.interrupts().vector(0x33), machine::InterruptTable::unhooked(0x33));
}

TEST_F(RunMouseTest, ReadingsAreScreenPixelsInEveryMode) {
    struct Case {
        uint16_t mode;
        int px, py;
        int x, y;
    };
    // Text cells count 8 across and down; mode 19 reports 320 columns although
    // the driver counts 640 there.
    for (const Case& c : {Case{0x03, 83, 52, 80, 24}, Case{0x13, 319, 199, 319, 199}, Case{0x13, 160, 10, 160, 10},
                          Case{0x12, 639, 479, 639, 479}}) {
        SCOPED_TRACE(c.mode);
        set_mode(c.mode);
        mouse_set_up(run);
        move(c.px, c.py, 1);
        const MouseState& s = mouse_read(run);
        EXPECT_TRUE(s.present);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.buttons, 1);
    }
}

TEST_F(RunMouseTest, AHiddenPointerComesBackAtTheNextReadingOnlyWhenWanted) {
    mouse_read(run);
    EXPECT_TRUE(m.mouse().pointer_visible());
    mouse_hide(run);  // a drawing statement
    EXPECT_FALSE(m.mouse().pointer_visible());
    mouse_read(run);
    EXPECT_TRUE(m.mouse().pointer_visible());
    mouse(run).wanted = false;  // HIDEM
    mouse_hide(run);
    mouse_read(run);
    EXPECT_FALSE(m.mouse().pointer_visible());
}

TEST_F(RunMouseTest, TextShapeMasksTheAttributeUnderThePointer) {
    m.memory().write16(0xB8000 + (3 * 80 + 10) * 2, 0x1E41);  // 'A' yellow on blue
    mouse(run);                                               // the set-up resets the driver, which centres the pointer
    move(83, 52);
    mouse_define(run, 0x700F);  // AND 0Fh, XOR 70h
    mouse_read(run);
    EXPECT_EQ(m.memory().read16(0xB8000 + (3 * 80 + 10) * 2), 0x7E41);
    mouse_hide(run);
    EXPECT_EQ(m.memory().read16(0xB8000 + (3 * 80 + 10) * 2), 0x1E41);
}

TEST_F(RunMouseTest, GraphicsShapesGoToTheDriverWithTheAreaComplemented) {
    set_mode(0x12);
    mouse_set_up(run);
    record_calls();
    // Built-in shapes by their low three bits; 100 to 108 are not the driver's.
    mouse_define(run, 9);
    mouse_define(run, 104);
    auto shape_calls = [this] {
        std::vector<machine::Registers> out;
        for (const auto& r : calls)
            if (r.ax == 0x09) out.push_back(r);
        return out;
    };
    ASSERT_EQ(shape_calls().size(), 1u);
    const machine::Registers c = shape_calls()[0];
    EXPECT_EQ(c.ax, 0x09);
    const uint8_t* ibeam = built_in_mouse_shape(1);
    EXPECT_EQ(c.bx, 7);
    EXPECT_EQ(c.cx, 7);
    FarPtr mask{c.dx, c.es};
    for (uint16_t i = 0; i < 64; ++i)
        EXPECT_EQ(m.memory().read8((mask + i).linear()), i < 32 ? static_cast<uint8_t>(~ibeam[4 + i]) : ibeam[4 + i])
            << i;

    // A shape of a program's own, by far address, with its own hot spot.
    FarPtr own = machine::allocate_block(m, kMouseShapeBytes);
    for (uint16_t i = 0; i < kMouseShapeBytes; ++i) m.memory().write8((own + i).linear(), static_cast<uint8_t>(i));
    mouse_define(run, own.as_u32());
    ASSERT_EQ(shape_calls().size(), 2u);
    const machine::Registers own_call = shape_calls()[1];
    EXPECT_EQ(own_call.bx, 0x0100);
    EXPECT_EQ(own_call.cx, 0x0302);
    EXPECT_EQ(m.memory().read8((FarPtr{own_call.dx, own_call.es} + 40).linear()), 44);
    // After a mode change the kept shape is applied again as a number only.
    calls.clear();
    mouse_set_up(run);
    bool reapplied = false;
    for (const auto& r : calls) reapplied |= r.ax == 0x09 && r.bx == built_in_mouse_shape(own.offset & 7)[0];
    EXPECT_TRUE(reapplied);
}

TEST_F(RunMouseTest, BuiltInShapesHaveTheirHotSpotsInsideTheirArea) {
    const int hot[8][2] = {{0, 0}, {7, 7}, {8, 8}, {0, 0}, {8, 8}, {7, 7}, {7, 7}, {7, 7}};
    for (unsigned n = 0; n < 8; ++n) {
        const uint8_t* s = built_in_mouse_shape(n);
        EXPECT_EQ(s[0], hot[n][0]) << n;
        EXPECT_EQ(s[2], hot[n][1]) << n;
        for (int row = 0; row < 16; ++row) {
            uint16_t area = static_cast<uint16_t>(s[4 + row * 2] | s[5 + row * 2] << 8);
            uint16_t image = static_cast<uint16_t>(s[36 + row * 2] | s[37 + row * 2] << 8);
            EXPECT_EQ(image & ~area, 0) << "shape " << n << " row " << row;  // light only inside the pointer
        }
    }
    EXPECT_EQ(built_in_mouse_shape(9), built_in_mouse_shape(1));
}

}  // namespace

namespace {

TEST(DragStep, TheBoxKeepsItsSizeInsideItsBounds) {
    struct Case {
        int dx, dy;
        DragBox expected;
    };
    const DragBounds bounds{10, 20, 100, 50};  // x 10-109, y 20-69
                                               // clang-format off
    for (const Case& c : {
             Case{  5,   5, {35, 35, 54, 44}},
             Case{-50, -50, {10, 20, 29, 29}},   // stopped at the low edges
             Case{ 90,  90, {90, 60, 109, 69}},  // the high edges push it back
             Case{  0,   0, {30, 30, 49, 39}},
         }) {
        // clang-format on
        DragBox box{30, 30, 49, 39};
        drag_step(box, bounds, c.dx, c.dy);
        EXPECT_EQ(box.left, c.expected.left) << c.dx;
        EXPECT_EQ(box.top, c.expected.top) << c.dy;
        EXPECT_EQ(box.right, c.expected.right) << c.dx;
        EXPECT_EQ(box.bottom, c.expected.bottom) << c.dy;
    }
}

}  // namespace

namespace {

TEST_F(RunMouseTest, DragOutlineIsDottedAndGoesAwayWhenDrawnAgain) {
    graphics::set_screen_mode(run, 18);
    graphics::GraphicsState& g = graphics::graphics(run);
    g.colour = 3;
    graphics::set_write_mode(g, graphics::kExclusiveOr);
    draw_drag_outline(run, 10, 10, 20, 15);
    // Dots from each line's start; no corner is drawn twice.
    EXPECT_EQ(graphics::point(g, 10, 10), 15);
    EXPECT_EQ(graphics::point(g, 11, 10), 0);
    EXPECT_EQ(graphics::point(g, 20, 10), 15);
    EXPECT_EQ(graphics::point(g, 10, 15), 15);
    EXPECT_EQ(graphics::point(g, 10, 11), 15);
    EXPECT_EQ(graphics::point(g, 10, 12), 0);
    EXPECT_EQ(graphics::point(g, 15, 12), 0);
    EXPECT_EQ(g.colour, 3);
    EXPECT_EQ(g.write_mode, graphics::kReplace);
    draw_drag_outline(run, 10, 10, 20, 15);
    for (int y = 10; y <= 15; ++y)
        for (int x = 10; x <= 20; ++x) EXPECT_EQ(graphics::point(g, x, y), 0) << x << "," << y;
}

}  // namespace

namespace {

TEST_F(RunMouseTest, SystemPointerIsDrawnFollowsTheMouseAndGoesAway) {
    graphics::set_screen_mode(run, 18);
    graphics::GraphicsState& g = graphics::graphics(run);
    const FarPtr driver = m.interrupts().vector(0x33);
    move(320, 240);
    mouse_define(run, 104);  // the small cross
    EXPECT_NE(m.interrupts().vector(0x33), driver);
    mouse_read(run);  // shows it
    EXPECT_EQ(graphics::point(g, 320, 240), 15);
    EXPECT_EQ(graphics::point(g, 328, 240), 15);
    EXPECT_EQ(graphics::point(g, 320, 232), 15);
    EXPECT_EQ(graphics::point(g, 329, 240), 0);
    EXPECT_FALSE(m.mouse().pointer_visible());  // the driver's own stays hidden

    move(100, 50, 1);  // the driver's event handler moves it
    EXPECT_EQ(graphics::point(g, 320, 240), 0);
    EXPECT_EQ(graphics::point(g, 100, 50), 15);
    const MouseState& s = mouse_read(run);  // answered by the filter
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.buttons, 1);

    mouse_hide(run);
    EXPECT_EQ(graphics::point(g, 100, 50), 0);
    mouse_read(run);
    EXPECT_EQ(graphics::point(g, 100, 50), 15);
    // Removal takes it away and hands the pointer back to the driver.
    mouse_remove(run);
    EXPECT_EQ(m.interrupts().vector(0x33), driver);
    EXPECT_EQ(graphics::point(g, 100, 50), 0);
    EXPECT_TRUE(m.mouse().pointer_visible());
}

// A run that ends in an error takes the drawn pointer away and gives the driver its vector back.
TEST_F(RunMouseTest, ARunEndingInAnErrorRemovesTheSystemPointer) {
    graphics::set_screen_mode(run, 18);
    graphics::GraphicsState& g = graphics::graphics(run);
    const FarPtr driver = m.interrupts().vector(0x33);
    move(320, 240);
    mouse_define(run, 104);
    mouse_read(run);
    ASSERT_EQ(graphics::point(g, 320, 240), 15);
    // ERROR 5 as threaded code
    const FarPtr code = machine::allocate_block(m, 64);
    const uint16_t words[] = {lyn::program::primitive_address(tokens::tok::line_start),
                              lyn::program::primitive_address(tokens::tok::push_int),
                              5,
                              0,
                              lyn::program::primitive_address(tokens::tok::error_stmt),
                              lyn::program::primitive_address(0)};
    for (size_t k = 0; k < std::size(words); ++k) m.memory().write16(code + static_cast<uint16_t>(k * 2), words[k]);
    start_run(run, code);
    EXPECT_EQ(execute(run).end, RunEnd::Error);
    EXPECT_EQ(m.interrupts().vector(0x33), driver);
    EXPECT_EQ(graphics::point(g, 320, 240), 0);
}

TEST_F(RunMouseTest, SystemPointerShapesEachPixelOnceAndClipped) {
    for (int shape = 100; shape <= 108; ++shape) {
        std::vector<int> seen(64 * 48, 0);
        system_pointer_pixels(shape, 3, 44, 64, 48, [&](int x, int y) { ++seen[static_cast<size_t>(y * 64 + x)]; });
        int drawn = 0;
        for (int n : seen) {
            EXPECT_LE(n, 1) << shape;  // twice would take the pixel away again
            drawn += n;
        }
        EXPECT_GT(drawn, 0) << shape;
    }
    int diamond = 0;
    system_pointer_pixels(100, 20, 20, 64, 48, [&](int, int) { ++diamond; });
    EXPECT_EQ(diamond, 2 * 8 * 8 + 2 * 8 + 1);  // rows of 1, 3, ..., 17, ..., 1 pixels
}

TEST_F(RunMouseTest, TheFilterStandsAsideOnATextScreen) {
    graphics::set_screen_mode(run, 18);
    mouse_define(run, 100);
    set_mode(0x03);  // the editor's screen, set behind the run's back
    machine::Registers regs;
    regs.ax = 0x01;
    m.interrupts().raise(0x33, regs);
    EXPECT_TRUE(m.mouse().pointer_visible());
}

}  // namespace
