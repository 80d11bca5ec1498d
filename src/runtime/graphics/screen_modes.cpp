// SCREEN: the mode switch, the class initialisers and their common set-up,
// the mode defaults, and the font chosen for the mode.
#include <algorithm>
#include <vector>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_internal.h"
#include "runtime/io/channels.h"

namespace lyn::runtime::graphics {

namespace {

// clang-format off
constexpr uint8_t kDefaultEgaPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
//                                              R0    R1    R2    R3    R4    R5    R6    R7    R8    R9    R10   R11
constexpr uint8_t kHerculesGraphicsCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
// An entry's position is the number of the CRTC register it is written to, so the order must not
// change.
constexpr uint8_t kHerculesTextCrtc[12]     = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
// Element colour pairs after a graphics mode is set; the ninth pair keeps its value.
constexpr uint8_t kElementColours[8][2] = {{0x00, 0x07}, {0x00, 0x07}, {0x07, 0x38}, {0x38, 0x07},
                                           {0x3F, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}};
// clang-format on

machine::Registers video_call(GraphicsState& g, uint16_t ax, uint16_t bx = 0) {
    machine::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    // The handler answers in the same registers, which is how callers get the current mode or the
    // adapter details back.
    g.machine.interrupts().raise(0x10, regs);
    return regs;
}

uint8_t bda8(GraphicsState& g, uint32_t at) { return g.machine.memory().read8(at); }

// Step 4's common set-up: geometry known, origin and clipping to the whole screen.
void common_setup(GraphicsState& g) {
    g.origin_x = g.origin_y = 0;
    // Corners are inclusive: a width of 640 ends at x 639.
    g.screen = {0, 0, g.width - 1, g.height - 1};
    g.clip = g.screen;
    // The same clipping rectangle in eighths of a pixel, so 639 becomes 5112; it has to be
    // refreshed whenever the clip changes.
    g.clip8 = {g.clip.x1 * 8, g.clip.y1 * 8, g.clip.x2 * 8, g.clip.y2 * 8};
    g.text_window = g.screen;
    g.window_areas.fill(g.screen);
}

void hercules_crtc(GraphicsState& g, const uint8_t (&table)[12]) {
    auto& ports = g.machine.ports();
    for (uint8_t reg = 0; reg < 12; ++reg) {
        // The register number goes to the index port first, then its value to the data port;
        // swapping the two would load the wrong register.
        ports.out(0x3B4, reg);
        ports.out(0x3B5, table[reg]);
    }
}

void mode_defaults(GraphicsState& g) {
    if (g.text_mode) return;
    for (size_t i = 0; i < 8; ++i) g.element_colours[i] = {kElementColours[i][0], kElementColours[i][1]};
    g.colour = 15;
    g.second_colour = 0;
    g.line_pattern = 0xFFFF;
    g.line_width = 1;
    g.cap_style = g.join_style = 0;
    g.write_mode = kReplace;
    select_gc_function(g);
    g.fill_pattern.fill(0xFF);
    g.skip_last_pixel = false;
    select_font(g);
    // The text cursor stays on its line, measured in the new font.
    g.text_y = std::max(g.text_y / std::max(g.font_height, 1), 0) * g.font_height + g.font_height - 1;
}

// Copies the class's entries, initialises, and applies the defaults.
void attach_mode(GraphicsState& g, int mode) {
    // Stored before the initialiser runs, because the CGA and Hercules ones choose their geometry
    // from it; the Hercules one also rewrites 127 to its own graphics mode number.
    g.mode = static_cast<int16_t>(mode);
    g.driver_class = class_of_mode(mode, g.adapter);
    g.driver = class_driver(g.driver_class);
    g.driver.init(g);
    // A class's text form (Hercules text) draws nothing, like the text class.
    if (g.text_mode) {
        // The class's own initialiser is saved and put back, so the driver keeps it while the
        // other entries come from the text class.
        auto init = g.driver.init;
        g.driver = class_driver(DriverClass::Text);
        g.driver.init = init;
    }
    // Needs the width and height set by the initialiser; the defaults after it need the text flag
    // and the height to pick a font.
    common_setup(g);
    mode_defaults(g);
}

// The text screen driver follows the mode: size, whole-screen window, cursor home, wrap and scroll on.
void reset_text_screen(Run& r, const GraphicsState& g) {
    io::TextIo& io = io::text_io(r);
    io.screen.attach();
    io.screen.set_window(0, 0, io.screen.columns(), io.screen.rows());
    io.screen.set_wrap(true);
    io.screen.set_scroll(true);
    if (!g.text_mode) io.screen.set_attribute(7);
    io.screen.set_column(1);
    io.screen.set_row(1);
    // Brings the screen channel's column count in line with the cursor, which has just gone home.
    io.columns[io::TextIo::counter_index(io::kScreenChannel)] = 0;
    io.screen.update_cursor();
}

void switch_mode(Run& r, int m, bool keep_memory);
// The planar and 256-colour geometry and colours, without programming the palette.
void measure_planar(GraphicsState& g);

}  // namespace

// ==== initialisers ====

void init_text(GraphicsState& g) {
    auto& m = g.machine.memory();
    g.text_mode = true;
    g.segment = g.machine.video().mode().segment;
    // The lower limit of 1 keeps a zero column count in the BIOS data from giving an empty screen.
    g.width = std::max<int>(m.read16(machine::bda::kColumns), 1);
    // The BIOS stores the row count less one, so 24 means 25 rows; other adapters are taken to
    // have 25.
    g.height = g.adapter == kEgaVga ? m.read8(machine::bda::kRowsMinus1) + 1 : 25;
    g.bytes_per_row = 2 * g.width;
    g.colours = 16;
    g.planes = 1;
}

void init_cga(GraphicsState& g) {
    g.text_mode = false;
    g.bytes_per_row = 80;
    g.planes = 1;
    // Modes 15 and 17 are two-colour modes at segment A000 with 80 bytes to a row, hence 640
    // pixels across.
    if (g.mode == 15 || g.mode == 17) {
        g.segment = 0xA000;
        g.height = g.mode == 15 ? 350 : 480;
        g.colours = 2;
        g.width = g.bytes_per_row * 8;
        return;
    }
    g.segment = 0xB800;
    g.height = 200;
    g.colours = g.mode == 6 ? 2 : 4;
    // Mode 6 packs 8 pixels in a byte (640 across); the other modes reaching here pack 4 (320
    // across).
    g.width = g.mode == 6 ? g.bytes_per_row * 8 : g.bytes_per_row * 4;
}

void init_hercules(GraphicsState& g) {
    auto& ports = g.machine.ports();
    auto& m = g.machine.memory();
    const bool graphics_form = g.mode == kHerculesGraphicsMode || g.mode == 127;
    if (graphics_form) g.mode = kHerculesGraphicsMode;
    // Hercules graphics is recorded as mode 6, so this byte alone cannot tell it from CGA mode 6;
    // the attach functions ask the video hardware instead.
    m.write8(machine::bda::kVideoMode, graphics_form ? 6 : 7);
    ports.out(0x3B8, graphics_form ? 0x02 : 0x20);
    hercules_crtc(g, graphics_form ? kHerculesGraphicsCrtc : kHerculesTextCrtc);
    ports.out(0x3BF, graphics_form ? 0x03 : 0x01);
    // Skipped when memory is to be kept, which is how attaching to the current mode preserves the
    // picture.
    if (!g.keep_memory) m.fill(0xB0000, 0, graphics_form ? 64000 : 4000);
    // Differs from the first write to this port by bit 3 alone (0x02 to 0x0A, 0x20 to 0x28), and
    // comes last, after the CRTC registers and the memory are ready.
    ports.out(0x3B8, graphics_form ? 0x0A : 0x28);
    g.segment = 0xB000;
    if (graphics_form) {
        g.text_mode = false;
        g.bytes_per_row = 90;
        g.height = 348;
        g.width = 720;
        g.colours = 2;
    } else {
        g.text_mode = true;
        g.bytes_per_row = 160;
        g.width = 80;
        g.height = 25;
        g.colours = 2;
    }
    g.planes = 1;
}

void init_planar(GraphicsState& g) {
    // Measuring comes first because the palette loop is bounded by the colour count it finds.
    measure_planar(g);
    // Capped at the 16 table entries, even in the 256-colour mode. BX carries the palette value in
    // its high byte and the index in its low byte: entry 6 is sent as 0x1406.
    for (int i = 0; i < std::min(g.colours, 16); ++i)
        video_call(g, 0x1000, static_cast<uint16_t>(kDefaultEgaPalette[i] << 8 | i));
}

namespace {

void measure_planar(GraphicsState& g) {
    auto& m = g.machine.memory();
    g.text_mode = false;
    machine::Registers info = video_call(g, 0x1200, 0x0010);
    bool mono = info.bh() == 1;
    // The tests are ordered: mode 19 wins outright, then a monochrome display gives 2 colours,
    // then a zero BL gives 4, and the rest have 16.
    g.colours = g.mode == 19 ? 256 : mono ? 2 : info.bl() == 0 ? 4 : 16;
    // Height is text rows times character height, so 25 rows of 14 give 350; a product of 348 is
    // taken as 350.
    int height = (m.read8(machine::bda::kRowsMinus1) + 1) * std::max<int>(m.read16(machine::bda::kCharHeight), 1);
    if (height == 348) height = 350;
    g.height = height;
    g.segment = 0xA000;
    if (g.mode == 19) {
        g.bytes_per_row = 320;
        g.width = 320;
        g.planes = 1;
    } else {
        // One byte covers 8 pixels in each plane, so 80 columns give a width of 640.
        g.bytes_per_row = std::max<int>(m.read16(machine::bda::kColumns), 1);
        g.width = g.bytes_per_row * 8;
        g.planes = 4;
    }
}

}  // namespace

// ==== fonts ====

void select_font(GraphicsState& g) {
    // A loaded font takes precedence in every mode and on every adapter, whatever the screen
    // height.
    if (!g.loaded_font.is_null()) {
        g.font = g.loaded_font;
        g.font_height = g.loaded_font_height;
        return;
    }
    g.font = g.font_8x8;
    g.font_height = 8;
    if (g.adapter != kEgaVga || g.text_mode) return;
    // If the 8x16 font is missing, a 480-line screen falls through to the 8x14 test, and to 8x8 if
    // that is missing too.
    if (g.height >= 480 && !g.font_8x16.is_null()) {
        g.font = g.font_8x16;
        g.font_height = 16;
    } else if (g.height >= 350 && !g.font_8x14.is_null()) {
        g.font = g.font_8x14;
        g.font_height = 14;
    }
}

// ==== SCREEN and _MD ====

std::vector<ModeChangeHook>& mode_change_hooks() {
    // Being a local static, the list is built on first use, so hooks can be added even during
    // static initialisation of other source files.
    static std::vector<ModeChangeHook> hooks;
    return hooks;
}

void add_mode_change_hook(ModeChangeHook hook) {
    auto& hooks = mode_change_hooks();
    // Adding the same hook twice has no further effect, so it runs once per mode switch.
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void set_screen_mode_keeping_memory(Run& r, int m) { switch_mode(r, m, true); }
void set_screen_mode(Run& r, int m) { switch_mode(r, m, false); }

namespace {

void switch_mode(Run& r, int m, bool keep_memory) {
    GraphicsState& g = graphics(r);
    int mode;
    if (g.adapter == kHerculesCard) {
        // Only the low byte counts; 255 is 127 with the keep-memory bit set. Any other request
        // selects text mode 7.
        mode = (m & 0xFF) == 127 || (m & 0xFF) == 255 ? kHerculesGraphicsMode : 7;
    } else {
        // Drops everything above the low byte, so 275 requests mode 19.
        auto requested = static_cast<uint8_t>(m);
        if (keep_memory) requested |= 0x80;
        if (g.adapter == kCga) requested &= 0x7F;  // the CGA BIOS has no keep-memory bit
        // Colour text mode 3 is turned into mode 7 when the text segment is the monochrome one;
        // the keep-memory bit survives, so 0x83 becomes 0x87.
        if ((requested & 0x7F) == 3 && g.text_segment == 0xB000)
            requested = static_cast<uint8_t>((requested & 0x80) | 7);
        video_call(g, requested);
        const uint8_t now = bda8(g, machine::bda::kVideoMode) & 0x7F;
        mode = requested & 0x7F;
        // The BIOS mode byte shows whether the request took effect. Modes up to 7 are accepted
        // without this check, and the error is raised before any graphics state changes.
        if (mode > 7 && now != mode) raise_error(err::screen_error);
    }
    // Set just for the attach, where the Hercules initialiser reads it, and cleared straight
    // afterwards.
    g.keep_memory = keep_memory;
    attach_mode(g, mode);
    g.keep_memory = false;
    g.text_x = 0;
    // Overrides the cursor line that the defaults worked out: a switch starts on the top line, at
    // the bottom row of its characters (7 for an 8-row font).
    g.text_y = g.font_height - 1;
    g.scroll_count = 0;
    reset_text_screen(r, g);
    // Hooks run last, once geometry, font and text screen all describe the new mode.
    for (ModeChangeHook hook : mode_change_hooks()) hook(r);
    // Give the processor away once, as a DOS program does after a long operation.
    machine::Registers idle;
    g.machine.interrupts().raise(0x28, idle);
    idle.ax = 0x1680;
    g.machine.interrupts().raise(0x2F, idle);
}

}  // namespace

int attach_current_mode(Run& r) {
    GraphicsState& g = graphics(r);
    int mode;
    if (g.adapter == kHerculesCard) {
        // The BIOS knows nothing of Hercules graphics (its mode byte says 6 then).
        mode = g.machine.video().hercules_graphics() ? kHerculesGraphicsMode : 7;
    } else {
        // BIOS function 0x0F returns the current mode in AL; the top bit is masked off to leave
        // the plain mode number.
        machine::Registers regs = video_call(g, 0x0F00);
        mode = regs.al() & 0x7F;
    }
    // Reading the mode must not wipe the picture.
    const bool keep = g.keep_memory;
    g.keep_memory = true;
    attach_mode(g, mode);
    g.keep_memory = keep;
    return mode;
}

// Picks the driver and measures the screen but leaves colours, line style, fill pattern and
// palette as they are, unlike the other attach path.
void attach_without_defaults(GraphicsState& g) {
    int mode = g.machine.memory().read8(machine::bda::kVideoMode) & 0x7F;
    if (g.adapter == kHerculesCard) mode = g.machine.video().hercules_graphics() ? kHerculesGraphicsMode : 7;
    g.mode = static_cast<int16_t>(mode);
    g.driver_class = class_of_mode(mode, g.adapter);
    g.driver = class_driver(g.driver_class);
    // The initialisers only measure, except Hercules, whose measuring is fixed.
    if (g.driver_class == DriverClass::Hercules) {
        g.text_mode = mode != kHerculesGraphicsMode;
        g.segment = 0xB000;
        g.width = g.text_mode ? 80 : 720;
        g.height = g.text_mode ? 25 : 348;
        g.bytes_per_row = g.text_mode ? 160 : 90;
        g.colours = 2;
    } else if (g.driver_class == DriverClass::Planar || g.driver_class == DriverClass::Vga256) {
        // Calls the measuring half directly, since the full planar initialiser would also
        // reprogram the palette.
        measure_planar(g);
    } else {
        g.driver.init(g);
    }
    if (g.text_mode) g.driver = class_driver(DriverClass::Text);
    common_setup(g);
    // Has to follow the measuring, as the choice depends on the height and the text flag, and
    // precede the cursor line, which uses the font height.
    select_font(g);
    g.text_y = g.font_height - 1;
}

}  // namespace lyn::runtime::graphics
