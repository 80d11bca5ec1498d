// Graphics state of a run: adapter, mode, colours, clipping, fonts, the
// graphics text cursor, and the 15-entry driver table of the current mode.
//
// A primitive reaches it with graphics(r). Coordinates given to the driver
// entries are screen pixels (the drawing origin already added) unless an entry
// says otherwise; entries 1 and 2 expect a pixel inside the screen, the
// helpers plot() and point() below add the origin and clip first.
//
// Which entries work, per class (everything is empty in the text class):
//   0 init, 1 set pixel, 2 get pixel, 3 thin line (clipped x 8 by Cohen-Sutherland,
//   Bresenham, line pattern with the second colour where the class uses it,
//   skip_last_pixel), 4 span with a fill-pattern byte (clipped), 5 text run,
//   6 scroll up, 7 text position, 11/12 save/restore rectangle, 13/14 EGA
//   bracket: all graphics classes.
//   8 put block, 9 get block, 10 block size: empty for now (their layout
//   belongs to GET/PUT, which fill these rows in graphics_drivers.cpp).
//
//   driver class    modes                  memory
//   Text            0-3, 7 (EGA/VGA), 8-12 character cells
//   Cga4            4, 5                   B800h, 2 bits/pixel, odd rows +2000h
//   Cga2            6                      B800h, 1 bit/pixel, odd rows +2000h
//   Linear2         15, 17                 A000h, 1 bit/pixel, 80 bytes a row
//   Hercules        Hercules graphics,     B000h, 90 bytes a row, banks y mod 4
//                   7 on MDA/Hercules/CGA  (its text form: text entries)
//   Planar          13, 14, 16, 18, >19    A000h, 4 planes via GC/Sequencer
//   Vga256          19                     A000h, one byte a pixel
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
}
namespace lyn::runtime {
struct Run;
}
namespace lyn::runtime::io {
struct EchoSink;
}

namespace lyn::runtime::graphics {

using machine::FarPtr;

enum class DriverClass : uint8_t { Text, Cga4, Cga2, Linear2, Hercules, Planar, Vga256 };

// GRAPHMODE values.
enum WriteMode : uint8_t { kReplace = 1, kTransparent = 2, kExclusiveOr = 3, kReverseTransparent = 4 };

// Adapter types as _ADAP reports them.
enum AdapterType : uint8_t { kMda = 0, kHerculesCard = 1, kCga = 2, kEgaVga = 3 };

inline constexpr int16_t kHerculesGraphicsMode = 255;

struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    int width() const { return x2 - x1 + 1; }
    int height() const { return y2 - y1 + 1; }
};

struct GraphicsState;

// A run of characters for entry 5, placed by entry 7.
struct TextRun {
    const uint8_t* chars = nullptr;
    size_t count = 0;
    int first_skip_px = 0;  // pixels of the first character left out (0-7)
    int last_keep_px = 8;   // pixels of the last character drawn (1-8)
    int skip_top = 0;       // font rows left out at the top
    int skip_bottom = 0;    // and at the bottom
};

// The 15 entries. Entries a class does not support do nothing (and report 0).
struct Driver {
    void (*init)(GraphicsState&);                                          // 0
    void (*set_pixel)(GraphicsState&, int x, int y, int colour);           // 1 write mode applies
    int (*get_pixel)(GraphicsState&, int x, int y);                        // 2
    void (*line)(GraphicsState&, int x1, int y1, int x2, int y2);          // 3 colour, pattern
    void (*span)(GraphicsState&, int x1, int x2, int y, uint8_t pattern);  // 4 x2 exclusive, clipped
    void (*text_run)(GraphicsState&, const TextRun&);                      // 5 at the entry 7 position
    void (*scroll_up)(GraphicsState&, const Rect& area, int lines);        // 6 pixel rows, bottom cleared
    void (*text_position)(GraphicsState&, int x, int top_y);               // 7 first visible pixel
    void (*put_block)(GraphicsState&, int x, int y, const uint8_t* block, size_t bytes, int mode);  // 8
    size_t (*get_block)(GraphicsState&, const Rect& r, uint8_t* out);                               // 9 bytes written
    size_t (*block_size)(GraphicsState&, const Rect& r);                                            // 10
    int (*save_rect)(GraphicsState&, const Rect& r);   // 11 a handle for 12
    void (*restore_rect)(GraphicsState&, int handle);  // 12 and forget it
    void (*prepare_direct)(GraphicsState&);            // 13
    void (*restore_direct)(GraphicsState&);            // 14
};

struct GraphicsState {
    explicit GraphicsState(machine::Machine& m);
    machine::Machine& machine;

    // ---- the adapter, found once ----
    uint8_t adapter = kEgaVga;
    uint16_t text_segment = 0xB800;
    bool vga = false;
    bool mono_display = false;
    FarPtr font_8x8, font_8x14, font_8x16;  // null when the adapter has none
    FarPtr loaded_font;                     // LOAD FONT's DOS block, null when none
    int loaded_font_height = 0;

    // ---- the mode ----
    int16_t mode = 3;
    bool text_mode = true;
    bool keep_memory = false;
    DriverClass driver_class = DriverClass::Text;
    Driver driver{};
    uint16_t segment = 0xB800;
    int bytes_per_row = 160;
    int width = 80, height = 25;  // pixels; text modes: columns and rows
    int colours = 16;
    int planes = 1;

    // ---- clipping and origin ----
    Rect clip;
    Rect clip8;   // clip x 8 for sub-pixel work
    Rect screen;  // what clip is clamped to
    int origin_x = 0, origin_y = 0;
    // The drawing rectangles the window statements keep for windows 0-4 (CLIP #n).
    std::array<Rect, 5> window_areas{};

    // ---- drawing state ----
    uint8_t colour = 255;
    uint8_t second_colour = 0;
    uint8_t write_mode = kReplace;
    uint8_t gc_function = 0x00;  // Graphics Controller function of the write mode
    uint16_t line_pattern = 0xFFFF;
    std::array<uint8_t, 8> fill_pattern{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int line_width = 1, cap_style = 0, join_style = 0;
    bool skip_last_pixel = false;  // entry 3 leaves out the final pixel
    int last_x = 0, last_y = 0;    // the last point drawn (program coordinates), for DRAW TO

    // ---- graphics text ----
    int text_x = 0;  // multiple of 8
    int text_y = 7;  // bottom pixel row of the character cell
    FarPtr font;
    int font_height = 8;
    uint16_t text_style = 0;  // bit 0 bold, bit 2 light
    Rect text_window;         // where PRINT writes in graphics modes (pixels)
    uint32_t scroll_count = 0;
    int run_x = 0, run_y = 0;  // entry 7's position

    // ---- colours of alerts, menus and window frames ----
    std::array<std::array<uint8_t, 2>, 9> element_colours{};

    // ---- rectangles saved by entry 11 ----
    struct SavedRect {
        Rect area;
        std::vector<uint8_t> pixels;  // one byte a pixel
        bool used = false;
    };
    std::vector<SavedRect> saved;
};

// The run's graphics state, made at first use.
GraphicsState& graphics(Run& r);

// ---- helpers over the driver table ----
// A pixel at program coordinates: origin added, clipped, write mode applied.
void plot(GraphicsState& g, int x, int y, int colour);
// A pixel at screen coordinates (origin already added): clipped, write mode applied.
inline void put_pixel(GraphicsState& g, int x, int y, int colour) {
    if (g.clip.contains(x, y)) g.driver.set_pixel(g, x, y, colour);
}
// The pixel's colour at program coordinates, -1 outside the clipping rectangle.
int point(GraphicsState& g, int x, int y);

// Switches to mode m as SCREEN does (raises 61 when the BIOS refuses a mode above 7).
void set_screen_mode(Run& r, int m);
// The same for a screen whose contents the caller restores itself: video memory
// is kept where the adapter allows it (EGA/VGA, Hercules).
void set_screen_mode_keeping_memory(Run& r, int m);
// Called after every SCREEN, for the window, menu and GUI state that a mode change resets.
using ModeChangeHook = void (*)(Run&);
void add_mode_change_hook(ModeChangeHook hook);
// Re-attaches the driver of the BIOS's current mode (_MD); returns that mode.
int attach_current_mode(Run& r);
// The clipping rectangle, corners in any order, clamped to the screen (CLIP ... TO).
void set_clip(GraphicsState& g, int x1, int y1, int x2, int y2);
void clip_off(GraphicsState& g);
// GRAPHMODE n: 0 counts as 1, values outside 0-4 are ignored.
void set_write_mode(GraphicsState& g, int n);
// Chooses the font after a mode change or LOAD FONT / FREEFONT.
void select_font(GraphicsState& g);
// The row pattern of a character row under the text style (bold, light with its mask).
uint8_t styled_row(const GraphicsState& g, uint8_t row, uint8_t& light_mask);
// TEXT x, y, a$ at program coordinates (the PRINT cursor does not move).
void draw_text(GraphicsState& g, int x, int y, const uint8_t* chars, size_t count);
// PRINT in graphics modes: control characters, wrapping and scrolling.
void write_graphics_text(GraphicsState& g, const uint8_t* chars, size_t count, uint8_t threshold, uint16_t& column,
                         bool wrap, bool scroll, io::EchoSink* echo);
// The whole screen to colour 0; the text cursor home.
void clear_graphics_screen(GraphicsState& g);

}  // namespace lyn::runtime::graphics
