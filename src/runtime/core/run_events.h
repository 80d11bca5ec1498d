// Events of a running program: the event buffer that MENU(n) reads, the
// redraw-message queue, the menu bar built by MENU a$(), and the event poll
// of PEEKEVENT, GET EVENT and ON MENU.
//
//   event buffer word   meaning
//   0                   menu choice: array index of the chosen item; POPUP: the item
//   1                   type: 0 none, 1 key, 2 mouse button, 3-19 frame hits,
//                       20 menu choice (and POPUP), 21 redraw message
//   2, 3, 4             mouse x, y, buttons
//   5                   key code (scan code x 256 + character), type 1
//   6                   keyboard shift flags
//   7, 8                type 2: window under the mouse; type 20: title and item
//                       (from 1); type 21: x and y of the rectangle
//   9                   current window; type 21: the rectangle's width
//   10                  type 21: the rectangle's height
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gui/menu_bar.h"

namespace lyn::runtime {

struct Run;

namespace event_type {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kKey = 1;
inline constexpr uint16_t kButton = 2;
inline constexpr uint16_t kMenu = 20;
inline constexpr uint16_t kRedraw = 21;
}  // namespace event_type

struct RedrawRect {
    int16_t x = 0, y = 0, width = 0, height = 0;
};

struct EventState {
    static constexpr int kWords = 15;
    static constexpr int kQueue = 8;
    std::array<uint16_t, kWords> buffer{};
    // A ring of redraw messages; adding to a full one drops the oldest.
    std::array<RedrawRect, kQueue> queue{};
    int queue_read = 0, queue_count = 0;
    gui::MenuBar bar;
    std::vector<uint16_t> title_index;  // per title: the array index of its string
};

EventState& events(Run& r);

// Clipped to the screen; a rectangle wholly off it is not queued.
void post_redraw(Run& r, RedrawRect rect);
// One event poll into the buffer; returns the event type.
uint16_t poll_event(Run& r);
// The menu bar's title and item strings, in groups ended by an empty string.
void build_menu_bar(Run& r, const std::vector<std::string_view>& strings);
void kill_menu_bar(Run& r);

// What the window statements supply once they exist: the current window and
// the window under a point (0, the desktop, until then).
inline int (*current_window_hook)(Run&) = nullptr;
inline int (*window_at_hook)(Run&, int x, int y) = nullptr;

}  // namespace lyn::runtime
