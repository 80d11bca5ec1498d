// The menu box: drawing, keys, hotkeys, mark digits and mouse clicks.
#include "gui/menu_box.h"

#include <algorithm>

#include "gui/dialog_input.h"
#include "gui/text_screen.h"

namespace lyn::gui {

namespace {

// clang-format off
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
// A tee is named for the side its arm points to: kTeeRight stands on the left border and kTeeLeft
// on the right one.
constexpr uint8_t kTeeRight = 0xC3, kTeeLeft = 0xB4, kTeeDown = 0xC2, kTeeUp = 0xC1, kCross = 0xC5;
// clang-format on
constexpr int kMenuBarJoinColumn = 7;  // the menu bar's "³" above a box opened at row 1

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(const std::string& item) { return item == kMenuSeparator; }

// The hotkey characters of an item: by visible column, and on which side of the divider.
struct Hotkey {
    char ch;
    int column;
};
// Columns count from 0 without the "_" marks: "Save _as" gives 'A' at column 5. Letters are folded
// to upper case here, so a typed key must be folded as well before it is compared.
std::vector<Hotkey> hotkeys_of(const std::string& item) {
    std::vector<Hotkey> out;
    int col = 0;
    for (size_t i = 0; i < item.size(); ++i) {
        if (item[i] == '_' && i + 1 < item.size()) {
            out.push_back({upper(item[i + 1]), col});
            ++i;
        }
        ++col;
    }
    return out;
}

// The box works out its place once, in the constructor, and then draws from it. It keeps
// references to the list and colours, which must outlive it, and it does not save what it covers;
// menu does that.
class Box {
public:
    Box(TextScreen& screen, const MenuList& list, const DialogColours& colours, int column, int row)
        : m_screen(screen), m_list(list), m_colours(colours) {
        int longest = 0;
        for (const auto& item : list.items)
            if (!is_separator(item)) longest = std::max(longest, TextScreen::visible_length(item));
        // The 2 are the borders: a longest item of 10 characters gives width 12, with text in box
        // columns 1 to 10 and the right border at 11. Separators are left out of the measure,
        // since they fill whatever width results.
        m_width = longest + 2;
        m_height = static_cast<int>(list.items.size()) + 2;
        // The outer max wins when the box is larger than the screen, so it then starts at 0. On 80
        // columns a box 20 wide asked for at column 70 moves to 60.
        m_left = std::max(0, std::min(column, screen.cols() - m_width));
        m_top = std::max(0, std::min(row, screen.rows() - m_height));
        // Taken from the final row, so a box moved up to row 1 joins the bar too.
        m_joined = m_top == 1;
    }

    int top() const { return m_top; }
    int left() const { return m_left; }
    bool inside(int row, int col) const {
        return row >= m_top && row < m_top + m_height && col >= m_left && col < m_left + m_width;
    }
    // The entry on a screen row, or 0 for a border or separator row.
    int entry_at(int row) const {
        int entry = row - m_top;
        if (entry < 1 || entry > static_cast<int>(m_list.items.size())) return 0;
        return is_separator(m_list.items[static_cast<size_t>(entry - 1)]) ? 0 : entry;
    }
    // The box column of the divider; -1 for none.
    int divider_column() const {
        // The list gives the divider as a text column; the left border shifts it by one. Divider
        // 10 in a box 20 wide gives 11, which lies before the right border at 19. A divider on or
        // past that border counts as none.
        return m_list.divider >= 0 && m_list.divider + 1 < m_width - 1 ? m_list.divider + 1 : -1;
    }

    void draw() {
        const uint8_t a = m_colours.text;
        int bottom = m_top + m_height - 1, right = m_left + m_width - 1;
        m_screen.put(m_top, m_left, m_joined ? kTeeRight : kTopLeft, a);
        m_screen.fill(m_top, m_left + 1, m_width - 2, kHorizontal, a);
        m_screen.put(m_top, right, kTopRight, a);
        if (m_joined && kMenuBarJoinColumn < m_width - 1) m_screen.put(m_top, m_left + kMenuBarJoinColumn, kTeeUp, a);
        m_screen.put(bottom, m_left, kBottomLeft, a);
        m_screen.fill(bottom, m_left + 1, m_width - 2, kHorizontal, a);
        m_screen.put(bottom, right, kBottomRight, a);
        // The divider's tees go in after the border lines, which would otherwise overwrite them.
        // draw_item adds the divider's part in each row between.
        if (int d = divider_column(); d >= 0) {
            m_screen.put(m_top, m_left + d, kTeeDown, a);
            m_screen.put(bottom, m_left + d, kTeeUp, a);
        }
        for (int entry = 1; entry <= static_cast<int>(m_list.items.size()); ++entry) draw_item(entry, false);
    }

    // Draws the full row including borders and divider, so a change of selection needs just the
    // old and the new entry redrawn. A separator looks the same whether selected or not.
    void draw_item(int entry, bool selected) {
        const std::string& item = m_list.items[static_cast<size_t>(entry - 1)];
        const uint8_t a = m_colours.text;
        int row = m_top + entry, right = m_left + m_width - 1;
        int d = divider_column();
        if (is_separator(item)) {
            m_screen.put(row, m_left, kTeeRight, a);
            m_screen.fill(row, m_left + 1, m_width - 2, kHorizontal, a);
            m_screen.put(row, right, kTeeLeft, a);
            if (d >= 0) m_screen.put(row, m_left + d, kCross, a);
            return;
        }
        m_screen.put(row, m_left, kVertical, a);
        m_screen.put(row, right, kVertical, a);
        // With a divider only the part left of it shows the selection.
        int highlight_end = d >= 0 ? d : m_width - 1;
        int col = 1;
        bool hot = false;
        for (size_t i = 0; i < item.size() && col < m_width - 1; ++i) {
            // The mark takes no column; it colours the character after it. A second "_" straight
            // after the first is drawn as the hotkey itself.
            if (item[i] == '_' && !hot) {
                hot = true;
                continue;
            }
            bool lit = selected && col < highlight_end;
            uint8_t attr =
                hot ? (lit ? m_colours.hotkey_highlighted : m_colours.hotkey) : (lit ? m_colours.highlight : a);
            m_screen.put(row, m_left + col++, static_cast<uint8_t>(item[i]), attr);
            hot = false;
        }
        // The padding carries the highlight to the end of the selectable part, not just to the end
        // of the text.
        for (; col < m_width - 1; ++col)
            m_screen.put(row, m_left + col, ' ', selected && col < highlight_end ? m_colours.highlight : a);
        // Drawn last because the text and padding run through this column; an item character that
        // falls on the divider is hidden by it.
        if (d >= 0) m_screen.put(row, m_left + d, kVertical, a);
    }

private:
    TextScreen& m_screen;
    const MenuList& m_list;
    const DialogColours& m_colours;
    int m_top = 0, m_left = 0, m_width = 0, m_height = 0;
    bool m_joined = false;
};

// The next selectable entry after (step 1) or before (step -1) current, wrapping.
int step_entry(const MenuList& list, int current, int step) {
    int n = static_cast<int>(list.items.size());
    for (int i = 0; i < n; ++i) {
        current = (current - 1 + step + n) % n + 1;
        if (!is_separator(list.items[static_cast<size_t>(current - 1)])) return current;
    }
    return current;
}

}  // namespace

int menu(const DialogContext& context, const MenuList& list, int column, int row) {
    TextScreen screen(context.machine);
    // Must come before the box is drawn. Its scope is the whole function, so every return puts the
    // screen back.
    SavedScreen saved(screen);
    if (list.items.empty()) return menu_result::kNone;
    Box box(screen, list, context.colours, column, row);
    DialogInput input(context);
    box.draw();
    // Stepping forward from the last entry wraps to entry 1, or to the first entry after it that
    // is not a separator.
    int current = step_entry(list, static_cast<int>(list.items.size()), 1);
    if (is_separator(list.items[static_cast<size_t>(current - 1)])) return menu_result::kNone;
    box.draw_item(current, true);
    screen.show_cursor(true);

    // Hotkey columns are text columns, so they are compared with this value and not with
    // divider_column(), which is one higher.
    const int divider_text_col = list.divider;
    // The mark digit on an item's row, right of the divider; 0 for none.
    auto mark_digit = [&](int entry) -> int {
        // The result is the character code, so a mark '3' gives 51 and not 3.
        for (const Hotkey& h : hotkeys_of(list.items[static_cast<size_t>(entry - 1)]))
            if (divider_text_col >= 0 && h.column > divider_text_col && h.ch >= '0' && h.ch <= '9') return h.ch;
        return 0;
    };
    for (;;) {
        screen.set_cursor(box.top() + current, box.left() + 1);
        DialogEvent e = input.next();
        if (e.kind == DialogEvent::Kind::Click) {
            if (e.button != 0) continue;
            // Outside the box a left click closes the menu; on its border or a separator it is
            // ignored.
            if (!box.inside(e.row, e.col)) return menu_result::kNone;
            int entry = box.entry_at(e.row);
            if (entry == 0) continue;
            // A click on the divider itself still chooses the entry. Right of it a click counts
            // just when the row has a mark digit.
            if (box.divider_column() >= 0 && e.col - box.left() > box.divider_column()) {
                if (int digit = mark_digit(entry)) return digit;
                continue;
            }
            return entry;
        }
        uint16_t k = e.key;
        uint8_t a = e.ascii();
        // Control codes stand for their letters (Ctrl-B for B), except Enter and Tab.
        if (a >= 1 && a < 27 && k != 0x1C0D && k != 0x0F09) a = static_cast<uint8_t>(a + 'A' - 1);
        // The whole key word is compared, scan code included, because Ctrl-M has the same
        // character code as Enter but stands for the letter M here.
        if (k == 0x1C0D) return current;
        if (a == key::kEsc) return menu_result::kNone;
        int next = current;
        if (e.is_extended(key::kScanDown) || k == 0x0F09)
            next = step_entry(list, current, 1);
        else if (e.is_extended(key::kScanUp))
            next = step_entry(list, current, -1);
        else if (e.is_extended(key::kScanLeft))
            return menu_result::kLeft;
        else if (e.is_extended(key::kScanRight))
            return menu_result::kRight;
        else if (e.is_extended(key::kScanF1))
            return menu_result::kF1;
        else if (e.is_extended(key::kScanF2))
            return menu_result::kF2;
        else if (e.is_extended(key::kScanF3))
            return menu_result::kF3;
        else if (a >= ' ') {
            // The first match in list order wins. Left of the divider a hotkey returns its entry
            // number, digits included; right of it a digit returns its character code and other
            // characters are passed over.
            char c = upper(static_cast<char>(a));
            for (int entry = 1; entry <= static_cast<int>(list.items.size()); ++entry) {
                for (const Hotkey& h : hotkeys_of(list.items[static_cast<size_t>(entry - 1)])) {
                    if (h.ch != c) continue;
                    bool mark = divider_text_col >= 0 && h.column > divider_text_col;
                    if (mark) {
                        if (c >= '0' && c <= '9') return c;
                        continue;
                    }
                    return entry;
                }
            }
        }
        // With a single selectable entry a step comes back to the same one, and nothing is
        // redrawn.
        if (next != current) {
            box.draw_item(current, false);
            current = next;
            box.draw_item(current, true);
        }
    }
}

}  // namespace lyn::gui
