// Windows of a running program: the records of windows 0 (the desktop) to 4,
// the stacking order, visible rectangles and the statements that open, top,
// move, size and close them. Frames are laid out and drawn by gui/window_frame.
//
//   stacking order   place 0   place 1 ... place 4
//                    window 0  bottom  ... top      (0 in empty places)
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/window_frame.h"

namespace lyn::runtime {

struct Run;

inline constexpr int kWindows = 5;

struct WindowRecord {
    gui::Box outer, work;
    gui::SliderValues sliders{};  // vertical position, size; horizontal position, size
    uint16_t kind = 0;
    uint16_t shown = 0;
    std::string title, info;
    int text_x = 0, text_y = 0;  // the graphics text cursor while another window is current
    gui::FrameLayout layout;
};

struct WindowState {
    std::array<WindowRecord, kWindows> records{};
    std::array<bool, kWindows> open{true, false, false, false, false};
    std::array<int, kWindows> places{};
    int current = 0;
    int selected = 0;
    std::vector<gui::Box> rects;  // the last visible-rectangle list (GET FIRST / NEXT)
    size_t rect_read = 0;
};

WindowState& windows(Run& r);
// The event poll's and the mode change's ways in; once, when the primitives register.
void install_window_hooks();

// What remains of `start` once each of `above` (from the lowest up) is taken
// away: pieces above, left of, right of and below each overlap, in that order.
void visible_rects(gui::Box start, std::span<const gui::Box> above, std::vector<gui::Box>& out);

// The visible rectangles of window n's work area (or whole frame) into `out`.
void window_visible_rects(Run& r, int n, bool whole_frame, std::vector<gui::Box>& out);

// The statements. Numbers are checked here (48 above 4, 50 not on top).
void open_window(Run& r, int n);  // OPENW #n
void open_window_at(Run& r, int n, gui::Box outer, uint16_t kind);
void top_window(Run& r, int n);
void close_window(Run& r, int n);
void move_window(Run& r, int n, int x, int y);
void size_window(Run& r, int n, int width, int height);
void full_window(Run& r, int n);
void clear_window(Run& r, int n);
void select_window(Run& r, int n);  // WIN #n
void set_window_text(Run& r, int n, std::string_view text, bool info);
int32_t window_field(Run& r, int k);              // WIND GET
void set_window_field(Run& r, int k, int32_t x);  // WIND SET
int window_at(Run& r, int x, int y);              // WIND_FIND
// GET FIRST #n: fills the list and returns its first rectangle; GET NEXT the
// following ones; an empty box when none are left.
gui::Box first_visible(Run& r, int n);
gui::Box next_visible(Run& r);
// Desktop set-up: window 0 takes the screen, less the menu bar strip.
void set_up_desktop(Run& r);
// Every mode change: all windows closed and forgotten.
void reset_windows(Run& r);
// The event poll's test of the top window's frame: the hit code (0 none) and,
// for drags, the new values.
int hit_top_window(Run& r, int x, int y, uint16_t& value1, uint16_t& value2);

}  // namespace lyn::runtime
