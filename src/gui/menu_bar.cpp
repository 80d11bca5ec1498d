// The menu bar: layout of the titles, drawing in text cells or pixels, and
// the loop that moves between the drop-down lists.
#include "gui/menu_bar.h"

#include <algorithm>
#include <optional>

#include "gui/dialog_input.h"
#include "gui/graphics_box.h"
#include "gui/text_screen.h"

namespace lyn::gui {

namespace {

constexpr int kFirstTitleColumn = 2;

// One row lies above the characters and one below for the line: with 16-pixel characters the text
// takes rows 1 to 16 and the line row 17.
int bar_height(const DialogContext& context) { return context.graphics ? context.graphics->font_height + 2 : 1; }

// The background reaches 4 pixels past the text on both sides and stops above the bar's bottom
// line. A four-letter title at column 2 has its text at x 16 and fills x 12 to 51; the next title,
// at column 7, fills from 52, so neighbours meet without overlapping and lighting one leaves the
// other whole.
void draw_graphics_title(GraphicsCanvas& canvas, const MenuBarTitle& t, bool lit) {
    const ElementColours c = element_colours(canvas.state());
    const uint8_t back = lit ? c.highlight_background : c.background, fore = lit ? c.highlight_text : c.text;
    const int x = t.start_col * 8;
    canvas.fill(x - 4, 0, (t.end_col - t.start_col + 1) * 8 + 8, canvas.char_height() + 1, back);
    canvas.text(x, 1, t.title.text, fore, back);
    // The underline lies on the last pixel row of the characters, so it has to be drawn after the
    // text, whose background would cover it.
    if (t.title.hotkey_at >= 0) canvas.hline(x + 8 * t.title.hotkey_at, canvas.char_height(), 8, fore);
}

// On the graphics screen a canvas lives just for this one title, so the program's drawing settings
// are back in place before the menu waits for input.
void draw_title(TextScreen& screen, const DialogContext& context, const MenuBarTitle& t, bool lit) {
    if (context.graphics) {
        GraphicsCanvas canvas(*context.graphics);
        return draw_graphics_title(canvas, t, lit);
    }
    const DialogColours& c = context.colours;
    const uint8_t plain = lit ? c.highlight : c.text, hot = lit ? c.hotkey_highlighted : c.hotkey;
    for (size_t i = 0; i < t.title.text.size(); ++i)
        screen.put(0, t.start_col + static_cast<int>(i), static_cast<uint8_t>(t.title.text[i]),
                   static_cast<int>(i) == t.title.hotkey_at ? hot : plain);
}

// The list opens under its title, its text in line with the title's.
bool drop_down_layout(const DialogContext& context, const TextScreen& screen, const MenuBarTitle& t, PopupBox& box) {
    if (!context.graphics)
        return popup_layout(t.list, t.start_col - 2, 1, PopupPlacement::Corner, screen.cols(), screen.rows(), box);
    // Here the box is laid out in pixels: the title's column is multiplied by 8 and the inset of
    // the list's text taken off, which brings the two texts into line.
    const PopupMetrics m = graphics_metrics(context.graphics->font_height);
    return popup_layout(t.list, t.start_col * 8 - m.text_inset, bar_height(context), PopupPlacement::Corner,
                        context.graphics->width, context.graphics->height, box, m);
}

}  // namespace

// One blank column separates titles: "File" takes columns 2 to 5, so the next title starts at 7.
// An empty title still gets one column, which keeps end_col from falling before start_col.
void add_menu_title(MenuBar& bar, std::string_view title, const std::vector<std::string>& items) {
    MenuBarTitle t;
    t.title = parse_popup_item(title);
    for (const auto& item : items) t.list.items.push_back(parse_popup_item(item));
    t.start_col = bar.titles.empty() ? kFirstTitleColumn : bar.titles.back().end_col + 2;
    // The width as shown, so that quoted characters count once.
    t.end_col = t.start_col + std::max<int>(static_cast<int>(t.title.text.size()), 1) - 1;
    bar.titles.push_back(std::move(t));
}

int menu_title_at(const MenuBar& bar, int col) {
    for (size_t i = 0; i < bar.titles.size(); ++i)
        if (col >= bar.titles[i].start_col && col <= bar.titles[i].end_col) return static_cast<int>(i) + 1;
    return 0;
}

// The text screen's mouse position counts 8 to a cell in both directions, so y 0 to 7 is the bar's
// row. In graphics y is compared with the bar's height in pixels, and columns are 8 pixels wide in
// either mode.
int menu_title_at_point(const DialogContext& context, const MenuBar& bar, int x, int y) {
    if (context.graphics ? y >= bar_height(context) : y / 8 != 0) return 0;
    return menu_title_at(bar, x / 8);
}

// Draws all titles unlit. run_menu_bar redraws just the title it opens or leaves, so the bar
// should be on the screen before it runs.
void draw_menu_bar(const DialogContext& context, const MenuBar& bar) {
    if (context.graphics) {
        GraphicsCanvas canvas(*context.graphics);
        const ElementColours c = element_colours(canvas.state());
        const int h = bar_height(context);
        canvas.fill(0, 0, canvas.width(), h - 1, c.background);
        canvas.hline(0, h - 1, canvas.width(), c.text);
        for (const auto& t : bar.titles) draw_graphics_title(canvas, t, false);
        return;
    }
    TextScreen screen(context.machine);
    screen.fill(0, 0, screen.cols(), ' ', context.colours.text);
    for (const auto& t : bar.titles) draw_title(screen, context, t, false);
}

// Each pass of the outer loop opens one title; the inner loop handles input until `next` names
// another title or a return ends the menu. The saved screen or bar is declared before the list, so
// on a return the list is destroyed first and the saved contents go back last.
MenuChoice run_menu_bar(const DialogContext& context, MenuBar& bar, int start) {
    if (bar.titles.empty()) return {};
    const int count = static_cast<int>(bar.titles.size());
    TextScreen screen(context.machine);
    // What the open titles and lists cover comes back when the menu ends.
    std::optional<SavedScreen> saved;
    std::optional<SavedPixels> saved_bar;
    if (context.graphics)
        saved_bar.emplace(*context.graphics, 0, 0, context.graphics->width, bar_height(context));
    else
        saved.emplace(screen);
    DialogInput input(context);
    input.watch_moves();
    // The clamp needs at least one title, which the test for an empty bar ensures. A start of 0
    // opens title 1.
    int current = std::clamp(start, 1, count);
    for (;;) {
        MenuBarTitle& t = bar.titles[static_cast<size_t>(current - 1)];
        bar.current = current;
        draw_title(screen, context, t, true);
        std::optional<PopupMenu> list;
        PopupBox box;
        // A title without items, or whose list cannot be laid out, is still lit but has no list.
        // Left, Right, Esc and the mouse go on working, while Enter, Up, Down and hotkeys do
        // nothing.
        if (!t.list.items.empty() && drop_down_layout(context, screen, t, box)) list.emplace(context, t.list, box);
        if (!context.graphics) screen.show_cursor(list.has_value());
        int next = current;
        // Choosing the title that is already open leaves `next` unchanged, so its list stays open
        // with its highlight. This also holds for Left and Right on a bar with one title.
        while (next == current) {
            DialogEvent e = input.next();
            if (e.kind == DialogEvent::Kind::Move || e.kind == DialogEvent::Kind::Click) {
                const int item = list ? list->item_at(e) : 0;
                const int title = menu_title_at_point(context, bar, e.x, e.y);
                if (e.kind == DialogEvent::Kind::Move) {
                    // A title takes precedence over an item under the pointer. Over neither, the
                    // highlight stays where it was.
                    if (title)
                        next = title;
                    else if (item)
                        list->highlight(item);
                    continue;
                }
                // A button other than the left one closes the menu wherever the pointer is.
                if (e.button != 0) return {};
                if (item && t.list.items[static_cast<size_t>(item - 1)].selectable) return {current, item};
                // An unselectable item gets this far and, being inside the list, leaves the menu
                // open. A click on neither a title nor the list closes it.
                if (title)
                    next = title;
                else if (!(list && list->inside(e)))
                    return {};
                continue;
            }
            const uint8_t a = e.ascii();
            if (a == key::kEnter) {
                if (list) return {current, list->highlighted()};
            } else if (a == key::kEsc || e.is_extended(key::kScanDel)) {
                return {};
            } else if (e.is_extended(key::kScanLeft)) {
                next = current == 1 ? count : current - 1;
            } else if (e.is_extended(key::kScanRight)) {
                next = current == count ? 1 : current + 1;
            } else if (list && e.is_extended(key::kScanUp)) {
                list->highlight(list->step(-1));
            } else if (list && e.is_extended(key::kScanDown)) {
                list->highlight(list->step(1));
            } else if (list && a > ' ') {
                if (int item = list->item_with_hotkey(static_cast<char>(a))) return {current, item};
            }
        }
        // The list must be gone before the next pass opens another, and before its title is drawn
        // unlit.
        list.reset();
        draw_title(screen, context, t, false);
        current = next;
    }
}

}  // namespace lyn::gui
