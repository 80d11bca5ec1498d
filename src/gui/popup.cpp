// The pop-up menu: item lists, the box layout, drawing and its key and mouse loop.
#include "gui/popup.h"

#include <algorithm>

#include "gui/dialog_input.h"

namespace lyn::gui {

namespace {

// Runs a modal pop-up menu, in text cells or in pixels. popup() parses the item string, has
// popup_layout size and place the box, then builds a PopupMenu that saves what lies under the box,
// draws over it and answers questions about items while the input loop runs. One layout serves
// both screens because its distances come from PopupMetrics; only the drawing splits on
// context.graphics. Item numbers start at 1, so 0 can mean no item and the lookup is items[item -
// 1]. The menu holds references to the context and the item list, so both must outlive it.
constexpr uint8_t kTeeRight = 0xC3, kTeeLeft = 0xB4, kHorizontal = 0xC4;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The cast matters where char is signed: 0xC4 would then be negative and would not match the line
// characters.
bool is_line_char(char c) {
    const auto u = static_cast<uint8_t>(c);
    return c == '-' || c == '=' || u == 0xC4 || u == 0xCD;
}

// The parts of the text between unquoted bars, quoting kept for the items.
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over the quoted character so that a quoted bar does not split: "a\|b|c" gives
        // "a\|b" and "c". The backslash stays in the part, since parse_popup_item removes it
        // later.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '|') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest is pushed even when empty, so there is at least one part and split_popup_items can
    // read parts[0] for an empty text.
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

PopupItem parse_popup_item(std::string_view text) {
    PopupItem item;
    size_t i = 0;
    if (!text.empty() && text[0] == '~') {
        item.selectable = false;
        // all_of is true for an empty range, so a lone "~" is a separator too.
        item.separator = std::all_of(text.begin() + 1, text.end(), is_line_char);
        i = 1;
    }
    // Copies the text while dropping the markup. "Save _As" becomes "Save As" with hotkey_at 5 and
    // hotkey 'A'. Only the first underscore with a character after it marks a hotkey; a later one,
    // or one at the very end, is shown as it stands.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i < text.size()) item.text.push_back(text[i]);
        } else if (c == '_' && i + 1 < text.size() && item.hotkey == 0) {
            // The marked character has not been copied yet, so the present length of the text is
            // the index it will get on the next pass.
            item.hotkey_at = static_cast<int>(item.text.size());
            // A quoted character can be a hotkey too.
            char next = text[i + 1] == '\\' && i + 2 < text.size() ? text[i + 2] : text[i + 1];
            item.hotkey = upper(next);
        } else {
            item.text.push_back(c);
        }
    }
    return item;
}

PopupItems split_popup_items(std::string_view text) {
    PopupItems out;
    auto parts = split_parts(text);
    // Only the shown text of the title is kept; hotkey and selectable flags parsed from it are
    // dropped.
    out.title = parse_popup_item(parts[0]).text;
    for (size_t i = 1; i < parts.size(); ++i) out.items.push_back(parse_popup_item(parts[i]));
    return out;
}

PopupMetrics graphics_metrics(int char_height) {
    PopupMetrics m;
    m.char_width = 8;
    m.item_height = char_height + 2;
    m.extra_width = 16;
    m.extra_height = 8;
    m.title_height = char_height + 5;  // the title, a gap, a line, a gap
    m.margin = 4;
    m.text_inset = 8;
    m.edge = 2;
    return m;
}

// Computes the size first and the position second. In text cells, a title "Colour" with items
// "Red" and "Green" has a longest text of 6, so the width is 6 + 4 = 10 and the height 2 + 2 + 2 =
// 6. On false the position fields of box have not been set.
bool popup_layout(const PopupItems& items, int col, int row, PopupPlacement placement, int cols, int rows,
                  PopupBox& box, const PopupMetrics& metrics) {
    int longest = static_cast<int>(items.title.size());
    // Separators do not widen the box, because they are drawn as a line across whatever width the
    // other items need.
    for (const auto& item : items.items)
        if (!item.separator) longest = std::max(longest, static_cast<int>(item.text.size()));
    const int title_rows = items.title.empty() ? 0 : metrics.title_height;
    box.metrics = metrics;
    box.width = longest * metrics.char_width + metrics.extra_width;
    box.height = static_cast<int>(items.items.size()) * metrics.item_height + title_rows + metrics.extra_height;
    // Besides refusing a small screen, this keeps the lower bound of both clamps below from
    // exceeding the upper one, which std::clamp requires.
    if (box.width + metrics.margin > cols || box.height > rows) return false;
    switch (placement) {
        case PopupPlacement::Centred:
            col -= box.width / 2;
            row -= box.height / 2;
            break;
        case PopupPlacement::ScreenCentre:
            col = (cols - box.width) / 2;
            row = (rows - box.height) / 2;
            break;
        // Corner and Chained both take (col, row) as the top left corner; Chained differs only in
        // the keys popup() accepts.
        default: break;
    }
    box.left = std::clamp(col, metrics.margin, cols - box.width);
    box.top = std::clamp(row, 0, rows - box.height);
    box.first_item_row = box.top + metrics.extra_height / 2 + title_rows;
    return true;
}

// ---- the open box ----

PopupMenu::PopupMenu(const DialogContext& context, const PopupItems& items, const PopupBox& box)
    : m_context(context), m_items(items), m_box(box), m_screen(context.machine) {
    // The area must be saved before draw() covers it. In text mode this also records the cursor
    // before draw_item moves it.
    if (context.graphics)
        m_pixels.emplace(*context.graphics, box.left, box.top, box.width, box.height);
    else
        m_saved.emplace(m_screen, box.top, box.left, box.height, box.width);
    draw();
    // The first selectable item; with none the highlight starts on item 1
    // and shows nothing.
    m_current = 1;
    for (int i = 1; i <= static_cast<int>(items.items.size()); ++i)
        if (items.items[static_cast<size_t>(i - 1)].selectable) {
            m_current = i;
            draw_item(i, true);
            break;
        }
}

bool PopupMenu::inside_point(int y, int x) const {
    return y >= m_box.top && y < m_box.top + m_box.height && x >= m_box.left && x < m_box.left + m_box.width;
}

// Points on the side frames, the title or the bottom margin give 0. The number is found by
// division, so a click 40 pixels below the first item's top, with items 18 high, is item 40 / 18 +
// 1 = 3.
int PopupMenu::item_at_point(int y, int x) const {
    const int edge = m_box.metrics.edge;
    if (!inside_point(y, x) || x < m_box.left + edge || x >= m_box.left + m_box.width - edge) return 0;
    // Must come before the division, which rounds toward zero: one pixel above the items, -1 / 18
    // + 1 would give item 1.
    if (y < m_box.first_item_row) return 0;
    int item = (y - m_box.first_item_row) / m_box.metrics.item_height + 1;
    return item <= static_cast<int>(m_items.items.size()) ? item : 0;
}

bool PopupMenu::inside(const DialogEvent& e) const {
    return m_context.graphics ? inside_point(e.y, e.x) : inside_point(e.row, e.col);
}

int PopupMenu::item_at(const DialogEvent& e) const {
    return m_context.graphics ? item_at_point(e.y, e.x) : item_at_point(e.row, e.col);
}

// Ignores out-of-range numbers, separators and unselectable items, so callers can pass on whatever
// the pointer or step() yields. Repainting just the two items concerned is enough.
void PopupMenu::highlight(int item) {
    if (item == m_current || item < 1 || item > static_cast<int>(m_items.items.size())) return;
    if (!m_items.items[static_cast<size_t>(item - 1)].selectable) return;
    draw_item(m_current, false);
    m_current = item;
    draw_item(m_current, true);
}

int PopupMenu::step(int direction) const {
    const int n = static_cast<int>(m_items.items.size());
    int item = m_current;
    for (int i = 0; i < n; ++i) {
        // Adding n keeps the left side of % from going negative. With 4 items, going up from item
        // 1 gives (0 - 1 + 4) % 4 + 1 = 4. After n tries each item has been looked at once, the
        // current one last.
        item = (item - 1 + direction + n) % n + 1;
        if (m_items.items[static_cast<size_t>(item - 1)].selectable) return item;
    }
    return m_current;
}

// Hotkeys were upper-cased when parsed, so upper-casing c makes the match ignore case for a to z.
// When two items share a hotkey the first one wins.
int PopupMenu::item_with_hotkey(char c) const {
    c = upper(c);
    for (int i = 1; i <= static_cast<int>(m_items.items.size()); ++i) {
        const PopupItem& item = m_items.items[static_cast<size_t>(i - 1)];
        if (item.selectable && item.hotkey != 0 && item.hotkey == c) return i;
    }
    return 0;
}

void PopupMenu::draw() {
    if (m_context.graphics) return draw_graphics();
    const uint8_t a = m_context.colours.text;
    const int right = m_box.left + m_box.width - 1;
    m_screen.frame(m_box.top, m_box.left, m_box.height, m_box.width, kSingleFrame, a, true);
    if (!m_items.title.empty()) {
        m_screen.text(m_box.top + 1, m_box.left + 2, m_items.title, a);
        // The tees overwrite the frame's side characters so that the line under the title joins
        // it.
        m_screen.put(m_box.top + 2, m_box.left, kTeeRight, a);
        m_screen.fill(m_box.top + 2, m_box.left + 1, m_box.width - 2, kHorizontal, a);
        m_screen.put(m_box.top + 2, right, kTeeLeft, a);
    }
    for (int i = 1; i <= static_cast<int>(m_items.items.size()); ++i) draw_item(i, false);
}

// Repaints the whole row in either state, so the same call puts a highlight on or takes it off.
// Separators look the same whether lit or not.
void PopupMenu::draw_item(int item, bool lit) {
    if (m_context.graphics) {
        GraphicsCanvas canvas(*m_context.graphics);
        return draw_graphics_item(canvas, item, lit);
    }
    const PopupItem& it = m_items.items[static_cast<size_t>(item - 1)];
    const DialogColours& c = m_context.colours;
    const int row = m_box.first_item_row + item - 1;
    if (it.separator) {
        m_screen.put(row, m_box.left, kTeeRight, c.text);
        m_screen.fill(row, m_box.left + 1, m_box.width - 2, kHorizontal, c.text);
        m_screen.put(row, m_box.left + m_box.width - 1, kTeeLeft, c.text);
        return;
    }
    // Unselectable items in dark grey on the box's background.
    const uint8_t plain = it.selectable ? (lit ? c.highlight : c.text) : static_cast<uint8_t>((c.text & 0xF0) | 0x08);
    const uint8_t hot = lit ? c.hotkey_highlighted : c.hotkey;
    // Blanks the row between the frame sides first, so the highlight also covers the columns
    // beside and after the text.
    m_screen.fill(row, m_box.left + 1, m_box.width - 2, ' ', plain);
    for (size_t i = 0; i < it.text.size(); ++i)
        m_screen.put(row, m_box.left + 2 + static_cast<int>(i), static_cast<uint8_t>(it.text[i]),
                     it.selectable && static_cast<int>(i) == it.hotkey_at ? hot : plain);
    // The cursor follows the highlight, resting on the blank column before the text.
    if (lit) m_screen.set_cursor(row, m_box.left + 1);
}

void PopupMenu::draw_graphics() {
    GraphicsCanvas canvas(*m_context.graphics);
    const ElementColours c = element_colours(canvas.state());
    const PopupBox& b = m_box;
    canvas.fill(b.left, b.top, b.width, b.height, c.background);
    canvas.raised_frame(b.left, b.top, b.width, b.height, c.light_edge, c.dark_edge);
    if (!m_items.title.empty()) {
        // Half of extra_height lies above the title, the same offset popup_layout used for
        // first_item_row, so the two must change together.
        const int y = b.top + b.metrics.extra_height / 2;
        canvas.text(b.left + b.metrics.text_inset, y + 1, m_items.title, c.text, c.background);
        canvas.hline(b.left + b.metrics.edge, y + b.metrics.item_height + 1, b.width - 2 * b.metrics.edge, c.text);
    }
    for (int i = 1; i <= static_cast<int>(m_items.items.size()); ++i) draw_graphics_item(canvas, i, false);
}

void PopupMenu::draw_graphics_item(GraphicsCanvas& canvas, int item, bool lit) {
    const PopupItem& it = m_items.items[static_cast<size_t>(item - 1)];
    const ElementColours c = element_colours(canvas.state());
    const PopupBox& b = m_box;
    const int y = b.first_item_row + (item - 1) * b.metrics.item_height;
    // Leaves one pixel free inside the frame on each side, so repainting an item does not touch
    // the raised edge.
    const int x = b.left + b.metrics.edge + 1, w = b.width - 2 * b.metrics.edge - 2;
    if (it.separator) {
        canvas.fill(x, y, w, b.metrics.item_height, c.background);
        canvas.hline(x, y + b.metrics.item_height / 2, w, c.text);
        return;
    }
    const uint8_t back = lit && it.selectable ? c.highlight_background : c.background;
    const uint8_t fore = !it.selectable ? c.disabled : lit ? c.highlight_text : c.text;
    canvas.fill(x, y, w, b.metrics.item_height, back);
    canvas.text(b.left + b.metrics.text_inset, y + 1, it.text, fore, back);
    // The hotkey letter underlined.
    if (it.selectable && it.hotkey_at >= 0)
        canvas.hline(b.left + b.metrics.text_inset + 8 * it.hotkey_at, y + b.metrics.item_height - 2, 8, fore);
}

// ---- POPUP ----

int popup(const DialogContext& context, std::string_view text, int x, int y, int placement) {
    PopupItems items = split_popup_items(text);
    if (items.items.empty()) return popup_result::kTooFewItems;
    TextScreen screen(context.machine);
    PopupBox box;
    // An out-of-range placement goes to the nearest valid one: -1 acts as Corner and 9 as Chained.
    auto place = static_cast<PopupPlacement>(std::clamp(placement, 0, 3));
    if (context.graphics) {
        const auto& g = *context.graphics;
        if (!popup_layout(items, x, y, place, g.width, g.height, box, graphics_metrics(g.font_height)))
            return popup_result::kDoesNotFit;
    } else if (!popup_layout(items, x / 8, y / 8, place, screen.cols(), screen.rows(), box)) {
        return popup_result::kDoesNotFit;
    }
    const bool chained = place == PopupPlacement::Chained;

    // The cursor comes back as it was; the graphics screen has none.
    std::optional<SavedScreen> cursor;
    // An empty rectangle saves no cells, just the cursor's position and shape. It is declared
    // before the menu, so it is put back after the menu has restored its own area.
    if (!context.graphics) cursor.emplace(screen, 0, 0, 0, 0);
    PopupMenu menu(context, items, box);
    DialogInput input(context);
    input.watch_moves();
    if (!context.graphics) screen.show_cursor(true);
    for (;;) {
        DialogEvent e = input.next();
        if (e.kind == DialogEvent::Kind::Move) {
            // A pointer off the items leaves the highlight where it was, so Enter still has an
            // item to return.
            if (int item = menu.item_at(e)) menu.highlight(item);
            continue;
        }
        if (e.kind == DialogEvent::Kind::Click) {
            // A button other than 0 cancels wherever the pointer is. A click with button 0 outside
            // the box or on an unselectable item does nothing and the menu stays open.
            if (e.button != 0) return popup_result::kNone;
            int item = menu.item_at(e);
            if (item && items.items[static_cast<size_t>(item - 1)].selectable) return item;
            continue;
        }
        const uint8_t a = e.ascii();
        if (a == key::kEnter) return menu.highlighted();
        if (a == key::kEsc || e.is_extended(key::kScanDel)) return popup_result::kNone;
        if (e.is_extended(key::kScanUp))
            menu.highlight(menu.step(-1));
        else if (e.is_extended(key::kScanDown))
            menu.highlight(menu.step(1));
        else if (e.is_extended(key::kScanLeft)) {
            // Left and right end only a chained menu, telling the caller which way to go;
            // elsewhere the keys are swallowed.
            if (chained) return popup_result::kLeft;
        } else if (e.is_extended(key::kScanRight)) {
            if (chained) return popup_result::kRight;
        } else if (a > ' ') {
            // A hotkey chooses its item at once, without moving the highlight or waiting for
            // Enter.
            if (int item = menu.item_with_hotkey(static_cast<char>(a))) return item;
        }
    }
}

}  // namespace lyn::gui
