// What the graphics files share among themselves: the class initialisers,
// the text-run writers and the tables of the driver classes.
#pragma once
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime::graphics {

// ---- entry 0 per class (screen_modes.cpp) ----
void init_text(GraphicsState& g);
void init_cga(GraphicsState& g);
void init_hercules(GraphicsState& g);
void init_planar(GraphicsState& g);
// Takes the mode the machine is in, measuring it without touching the screen or the defaults.
void attach_without_defaults(GraphicsState& g);

// ---- entries 5 and 7 (graphics_text.cpp) ----
void text_position(GraphicsState& g, int x, int top_y);
void text_run_planar(GraphicsState& g, const TextRun& run);
void text_run_one_bit(GraphicsState& g, const TextRun& run);
void text_run_cga4(GraphicsState& g, const TextRun& run);
void text_run_256(GraphicsState& g, const TextRun& run);

// One 8-pixel cell row whose bit 7 is at x; draw_mask picks the pixels written.
void write_one_bit_cell_row(GraphicsState& g, int x, int y, uint8_t pattern, uint8_t draw_mask);
void write_planar_cell_row(GraphicsState& g, int x, int y, uint8_t pattern, uint8_t draw_mask);
void write_pixel_cell_row(GraphicsState& g, int x, int y, uint8_t pattern, uint8_t draw_mask);

// ---- the class tables (graphics_drivers.cpp) ----
DriverClass class_of_mode(int mode, uint8_t adapter);
const Driver& class_driver(DriverClass c);
// The Graphics Controller function of the write mode.
void select_gc_function(GraphicsState& g);

}  // namespace lyn::runtime::graphics
