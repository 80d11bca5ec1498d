// Graphics primitives: SCREEN, GRAPHMODE, COLOR, SETCOLOR, CLIP, the screen
// functions (_X, _Y, _C, _MD, _TS, _ADAP), POINT, PLOT, PSET, SYSCOL, the
// fonts (LOAD FONT, FREEFONT) and graphics text (TEXT, DEFTEXT).
#include <algorithm>
#include <string>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "machine/dos_blocks.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
using graphics::GraphicsState;

// Interpreter handlers for screen, palette, clipping, pixel, font and graphics text statements. A
// handler takes its operands off the run's evaluation stack, last one first, so the pop order
// mirrors the push order and must stay that way. Most then read or change the one GraphicsState
// that gfx returns, or pass it to the graphics module, which does the drawing; palette writes go
// to the machine's ports or its video BIOS instead. The table filled at the end ties tokens to
// handlers.
constexpr uint16_t kFontBlockBytes = 8192;
// 256 characters of 32 rows fill the 8192-byte font block exactly, so the two constants must
// change together.
constexpr int kMaxLoadedFontHeight = 32;

GraphicsState& gfx(Run& r) { return graphics::graphics(r); }

// Coordinates are signed 16-bit pixels: wider values wrap, as the statements store them.
int coord(int32_t v) { return static_cast<int16_t>(v); }
// Wraps to signed 16 bits: 65535 becomes -1 and 40000 becomes -25536.
int pop_coord(Run& r) { return coord(pop_int(r)); }

// Callers ask for the store before popping anything, so the error is raised with the operands
// still on the stack.
memory::StringStore& strings(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// ==== modes and colours ====

void prim_screen(Run& r) { graphics::set_screen_mode(r, pop_int(r)); }
void prim_graphmode(Run& r) { graphics::set_write_mode(gfx(r), pop_int(r)); }
// Only the low byte is kept, so 256 selects colour 0.
void prim_color(Run& r) { gfx(r).colour = static_cast<uint8_t>(pop_int(r)); }
void prim_color_background(Run& r) { gfx(r).second_colour = static_cast<uint8_t>(pop_int(r)); }

// SETCOLOR i, a, b, c: i >= 0 a DAC register (red c, green b, blue a), else an EGA palette register.
void prim_setcolor(Run& r) {
    // Declarators are evaluated left to right, which makes c, the last operand pushed, the first
    // one popped.
    const int32_t c = pop_int(r), b = pop_int(r), a = pop_int(r), i = pop_int(r);
    auto& ports = r.machine.ports();
    if (i >= 0) {
        // The DAC takes the index first and then three data writes in the fixed order red, green,
        // blue; swapping them swaps the colours.
        ports.out(0x3C8, static_cast<uint8_t>(i));
        ports.out(0x3C9, static_cast<uint8_t>(c));
        ports.out(0x3C9, static_cast<uint8_t>(b));
        ports.out(0x3C9, static_cast<uint8_t>(a));
        return;
    }
    machine::Registers regs;
    // BIOS palette call: BL carries the low byte of i and BH the low byte of a, while b and c have
    // no effect here. With a = 5 and i = -15, BX is 0x05F1.
    regs.ax = 0x1000;
    regs.bx = static_cast<uint16_t>((a & 0xFF) << 8 | (i & 0xFF));
    r.machine.interrupts().raise(0x10, regs);
}

void prim_syscol(Run& r) {
    const int32_t b = pop_int(r), a = pop_int(r), i = pop_int(r);
    // An index outside 0 to 8 is ignored without an error, after all three operands have left the
    // stack.
    if (i < 0 || i > 8) return;
    gfx(r).element_colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
}

// ==== clipping ====

void prim_clip(Run& r) {
    const int y2 = pop_coord(r), x2 = pop_coord(r), y1 = pop_coord(r), x1 = pop_coord(r);
    graphics::set_clip(gfx(r), x1, y1, x2, y2);
}
void prim_clip_rect(Run& r) {
    const int h = pop_coord(r), w = pop_coord(r), y = pop_coord(r), x = pop_coord(r);
    // Corners are inclusive, hence the -1: x = 10 and w = 20 clip columns 10 to 29.
    graphics::set_clip(gfx(r), x, y, x + w - 1, y + h - 1);
}
void prim_clip_offset(Run& r) {
    const int y = pop_coord(r), x = pop_coord(r);
    GraphicsState& g = gfx(r);
    // Moves the origin alone; the clip rectangle stays as it was.
    g.origin_x = x;
    g.origin_y = y;
}
void prim_clip_off(Run& r) { graphics::clip_off(gfx(r)); }
void prim_clip_window(Run& r) {
    const int32_t n = pop_int(r);
    // Checked before the state is touched, so a bad number leaves origin and clip unchanged.
    if (n < 0 || n > 4) raise_error(err::wrong_window);
    GraphicsState& g = gfx(r);
    const graphics::Rect& area = g.window_areas[static_cast<size_t>(n)];
    g.origin_x = area.x1;
    g.origin_y = area.y1;
    graphics::set_clip(g, area.x1, area.y1, area.x2, area.y2);
}

// ==== screen functions ====

// Text modes answer the screen as the BIOS has it now (the editor may have changed the rows).
void prim_sys_x(Run& r) {
    GraphicsState& g = gfx(r);
    // A column count of 0 in the BIOS data area is answered as 1.
    push_int(r,
             g.text_mode ? std::max<int>(r.machine.memory().read16(machine::bda::kColumns), 1) : g.text_window.width());
}
void prim_sys_y(Run& r) {
    GraphicsState& g = gfx(r);
    // The BIOS byte holds the rows less one, so 24 means 25 rows. It is read only for the EGA/VGA
    // adapter value; other adapters count as 25 rows.
    const int rows = g.adapter == graphics::kEgaVga ? r.machine.memory().read8(machine::bda::kRowsMinus1) + 1 : 25;
    push_int(r, g.text_mode ? rows : g.text_window.height());
}
void prim_sys_c(Run& r) { push_int(r, gfx(r).colours); }
void prim_sys_md(Run& r) { push_int(r, graphics::attach_current_mode(r)); }
void prim_sys_ts(Run& r) { push_int(r, gfx(r).text_segment); }
void prim_sys_adap(Run& r) { push_int(r, gfx(r).adapter); }

// ==== pixels ====

void prim_point(Run& r) {
    const int y = pop_coord(r), x = pop_coord(r);
    push_int(r, graphics::point(gfx(r), x, y));
}
void prim_plot(Run& r) {
    const int y = pop_coord(r), x = pop_coord(r);
    GraphicsState& g = gfx(r);
    graphics::plot(g, x, y, g.colour);
    // PLOT and PSET both leave their point behind as the last position.
    g.last_x = x;
    g.last_y = y;
}
void prim_pset(Run& r) {
    // The colour lies on top of the coordinates. It serves this pixel only, leaving the current
    // colour alone, and 257 plots as 1.
    const int32_t c = pop_int(r);
    const int y = pop_coord(r), x = pop_coord(r);
    GraphicsState& g = gfx(r);
    graphics::plot(g, x, y, c & 0xFF);
    g.last_x = x;
    g.last_y = y;
}

// ==== fonts ====

void free_loaded_font(Run& r, GraphicsState& g) {
    // Clearing the pointer after the release makes a second call do nothing, so the block is not
    // released twice.
    if (g.loaded_font.is_null()) return;
    machine::release_block(r.machine, g.loaded_font);
    g.loaded_font = {};
    g.loaded_font_height = 0;
}

// LOAD FONT f$: 256 characters of h bytes, h the whole 256-byte records the file gives (at most 32).
void prim_load_font(Run& r) {
    memory::StringStore& s = strings(r);
    const FarPtr descriptor = pop_far(r);
    const memory::StringValue v = s.value(descriptor);
    // The name is copied because the descriptor is released before the file is opened.
    const std::string name(reinterpret_cast<const char*>(v.chars), v.length);
    s.release_temporary(descriptor);
    auto& dos = r.machine.dos();
    machine::DosResult opened = dos.open(name, 0);
    // DOS error codes are raised negated: file not found, code 2, becomes error -2.
    if (!opened.ok()) raise_error(-static_cast<int>(opened.error));
    const auto handle = static_cast<uint16_t>(opened.value);
    GraphicsState& g = gfx(r);
    // Runs only once the file has opened, so a name that cannot be opened leaves the loaded font
    // in place.
    free_loaded_font(r, g);
    FarPtr block = machine::allocate_block(r.machine, kFontBlockBytes);
    if (block.is_null()) {
        // raise_error does not come back here, so the handle has to be closed first.
        dos.close(handle);
        raise_error(err::out_of_memory);
    }
    machine::DosResult read = dos.read(handle, r.host(block), kFontBlockBytes);
    dos.close(handle);
    // Integer division drops a partial record: 3700 bytes give height 14, and the last 116 bytes
    // are unused.
    const int height = read.ok() ? std::min<int>(read.value / 256, kMaxLoadedFontHeight) : 0;
    if (!read.ok() || height == 0) {
        // A file too short for one row of every character keeps the font there was.
        machine::release_block(r.machine, block);
        graphics::select_font(g);
        // Raised after the block is released, so a failed read leaves no allocation behind; a
        // short file ends without an error.
        if (!read.ok()) raise_error(-static_cast<int>(read.error));
        return;
    }
    // Gives back the unused tail of the block: height 16 keeps 4096 of the 8192 bytes.
    FarPtr kept = machine::resize_block(r.machine, block, static_cast<uint16_t>(height * 256));
    if (kept.is_null()) raise_error(err::out_of_memory);
    // Pointer and height go in before select_font, which is handed nothing but the state.
    g.loaded_font = kept;
    g.loaded_font_height = height;
    graphics::select_font(g);
}

void prim_freefont(Run& r) {
    GraphicsState& g = gfx(r);
    free_loaded_font(r, g);
    graphics::select_font(g);
}

// ==== graphics text ====

void prim_text(Run& r) {
    memory::StringStore& s = strings(r);
    const FarPtr descriptor = pop_far(r);
    const int y = pop_coord(r), x = pop_coord(r);
    const memory::StringValue v = s.value(descriptor);
    graphics::draw_text(gfx(r), x, y, v.chars, v.length);
    // Released only after drawing, since draw_text reads the characters through v.
    s.release_temporary(descriptor);
}
void prim_deftext_style(Run& r) { gfx(r).text_style = static_cast<uint16_t>(pop_int(r)); }

}  // namespace

// The handlers have internal linkage, so this table is the way to reach them: a new one needs its
// own entry here.
void register_graphics_primitives(PrimitiveTable& t) {
    t.set(tok::screen, prim_screen);
    t.set(tok::graphmode, prim_graphmode);
    t.set(tok::color, prim_color);
    t.set(tok::color_background, prim_color_background);
    t.set(tok::setcolor, prim_setcolor);
    t.set(tok::syscol, prim_syscol);
    t.set(tok::clip, prim_clip);
    t.set(tok::clip_rect, prim_clip_rect);
    t.set(tok::clip_offset, prim_clip_offset);
    t.set(tok::clip_off, prim_clip_off);
    t.set(tok::clip_window, prim_clip_window);
    t.set(tok::sys_x, prim_sys_x);
    t.set(tok::sys_y, prim_sys_y);
    t.set(tok::sys_c, prim_sys_c);
    t.set(tok::sys_md, prim_sys_md);
    t.set(tok::sys_ts, prim_sys_ts);
    t.set(tok::sys_adap, prim_sys_adap);
    t.set(tok::point, prim_point);
    t.set(tok::plot, prim_plot);
    t.set(tok::pset, prim_pset);
    t.set(tok::load_font, prim_load_font);
    t.set(tok::freefont, prim_freefont);
    t.set(tok::text, prim_text);
    t.set(tok::deftext_style, prim_deftext_style);
}

}  // namespace lyn::runtime
