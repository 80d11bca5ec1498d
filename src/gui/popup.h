// The pop-up menu: a framed list of choices at a position, modal until one
// is chosen, in text cells or on the graphics screen in pixels, and the item
// list and box layout it is built on (which the menu bar's drop-down lists
// share).
//
//   text       "title|item|item|..."; an empty title shows none; "~" first
//              makes an item unselectable, "~" and line characters alone a
//              separator; "_" marks the hotkey letter; "\" quotes the next
//              character
//
//   +--------+   rows: frame, the title and a line under it (when there is
//   | Colour |   a title), one row per item, frame; the box is as wide as the
//   |--------|   longest item plus a blank column on each side and the frame
//   | Red    |
//   | Green  |   graphics: items are the character height + 2 pixels high,
//   +--------+   the box 8 x the longest item + 16 pixels wide, a raised
//                frame 2 pixels thick, 4 pixels from the left edge at least
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "gui/dialog_context.h"
#include "gui/dialog_input.h"
#include "gui/graphics_box.h"
#include "gui/text_screen.h"

namespace lyn::gui {

struct PopupItem {
    std::string text;    // as shown
    int hotkey_at = -1;  // index into text
    char hotkey = 0;     // upper-cased; 0 none
    bool selectable = true;
    bool separator = false;
};

struct PopupItems {
    std::string title;
    std::vector<PopupItem> items;  // item 1 is items[0]
};

PopupItems split_popup_items(std::string_view text);
// A menu bar title as shown (underscores and quoting backslashes removed).
PopupItem parse_popup_item(std::string_view text);

// How the box is placed about (col, row).
enum class PopupPlacement : int { Corner = 0, Centred = 1, ScreenCentre = 2, Chained = 3 };

// The units a box is laid out in: text cells, or pixels on the graphics screen.
struct PopupMetrics {
    int char_width = 1;  // of one character of an item
    int item_height = 1;
    int extra_width = 4;   // frame and margins beside the longest item
    int extra_height = 2;  // frame and margins above and below the rows
    int title_height = 2;  // the title and the line under it
    int margin = 0;        // the least distance from the screen's left edge
    int text_inset = 2;    // from the box's left edge to the items' text
    int edge = 1;          // the frame's width: no item lies there
};
inline constexpr PopupMetrics kTextMetrics{};
PopupMetrics graphics_metrics(int char_height);

struct PopupBox {
    int top = 0, left = 0, height = 0, width = 0;
    int first_item_row = 0;  // screen row (graphics: pixel row) of item 1
    PopupMetrics metrics{};
};

// The box for the items on a cols x rows screen (in the metrics' units),
// moved inside it; false when the screen is too small for it.
bool popup_layout(const PopupItems& items, int col, int row, PopupPlacement placement, int cols, int rows,
                  PopupBox& box, const PopupMetrics& metrics = kTextMetrics);

// Results besides the item number (1 and up).
namespace popup_result {
inline constexpr int kNone = 0;  // Esc, Del or a right click
inline constexpr int kDoesNotFit = -1;
inline constexpr int kTooFewItems = -2;
inline constexpr int kLeft = -3;  // Chained placement only
inline constexpr int kRight = -4;
}  // namespace popup_result

// POPUP: x and y count 8 to a character cell, as the mouse reports them in
// text modes; pixels on the graphics screen (context.graphics set).
int popup(const DialogContext& context, std::string_view text, int x, int y, int placement);

// ---- shared with the menu bar ----

// An open pop-up box: drawn over a saved part of the screen, put back when it goes.
class PopupMenu {
public:
    PopupMenu(const DialogContext& context, const PopupItems& items, const PopupBox& box);
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // The item under the pointer of a click or move, or 0.
    int item_at(const DialogEvent& e) const;
    bool inside(const DialogEvent& e) const;
    int highlighted() const { return m_current; }
    void highlight(int item);
    // The next selectable item after (step 1) or before (step -1) the
    // highlighted one, wrapping; the highlighted one when there is none.
    int step(int direction) const;
    // The selectable item with this hotkey (any case), or 0.
    int item_with_hotkey(char c) const;

private:
    void draw();
    void draw_item(int item, bool lit);
    void draw_graphics();
    void draw_graphics_item(GraphicsCanvas& canvas, int item, bool lit);
    // In the box's units.
    int item_at_point(int y, int x) const;
    bool inside_point(int y, int x) const;

    const DialogContext& m_context;
    const PopupItems& m_items;
    PopupBox m_box;
    TextScreen m_screen;
    std::optional<SavedScreen> m_saved;
    std::optional<SavedPixels> m_pixels;
    int m_current = 0;
};

}  // namespace lyn::gui
