// The graphics alert box: measuring in pixels, drawing through the driver
// entries, and the key and mouse loop of the text form.
#include "gui/graphics_alert.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/alert.h"
#include "gui/dialog_input.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::gui {

namespace {

namespace gfx = runtime::graphics;

// Shows a message box with optional icon and buttons on the graphics screen and returns the number
// of the chosen button, from 1, or 0. graphics_alert() splits the texts, computes a Layout in
// pixels and gives up before drawing if the box does not fit. Two scope objects then keep the
// program's drawing state and the covered pixels while the helpers draw through the driver. These
// helpers set the colours in the shared GraphicsState without putting them back, so they have to
// run inside a DrawingScope.
constexpr int kMargin = 8;      // frame to contents
constexpr int kIconWidth = 40;  // the icon column left of the text
constexpr int kButtonGap = 8;
constexpr int kCharWidth = 8;

// Which element colour pair colours what (values taken modulo the mode's colours).
// clang-format off
constexpr size_t kBoxPair       = 0;  // first: text, second: background
constexpr size_t kHighlightPair = 2;  // first: the highlight frame
constexpr size_t kFramePair     = 4;  // first: light edge, second: dark edge
// clang-format on

// The icons' characters: none, exclamation, question, information.
constexpr uint8_t kIconChars[4] = {0, '!', '?', 'i'};

struct Colours {
    int text = 0, background = 7, highlight = 7, light = 15, dark = 0;
};

// Screen coordinates in pixels, with inclusive corners: a button 64 wide that starts at x 100 ends
// at 163. draw_button() and button_at() both use button(), so the drawn and the clickable areas
// agree.
struct Layout {
    gfx::Rect box;
    int line_height = 8;
    int text_left = 0, text_top = 0;
    int button_top = 0, button_height = 0, button_width = 0, first_button_left = 0;
    gfx::Rect button(int index) const {
        const int x = first_button_left + index * (button_width + kButtonGap);
        return {x, button_top, x + button_width - 1, button_top + button_height - 1};
    }
};

// The drawing state the box changes, put back when it closes.
class DrawingScope {
public:
    explicit DrawingScope(gfx::GraphicsState& g)
        : m_g(g),
          m_clip(g.clip),
          m_clip8(g.clip8),
          m_x(g.origin_x),
          m_y(g.origin_y),
          m_colour(g.colour),
          m_second(g.second_colour),
          m_pattern(g.line_pattern),
          m_style(g.text_style),
          m_write_mode(g.write_mode),
          m_skip(g.skip_last_pixel) {
        // The members have copied the state by now, so it may change. Without clipping and with
        // the origin at 0, the Layout's coordinates are true screen positions wherever the program
        // had moved them.
        gfx::clip_off(g);
        g.origin_x = g.origin_y = 0;
        g.line_pattern = 0xFFFF;
        g.text_style = 0;
        g.skip_last_pixel = false;
        gfx::set_write_mode(g, gfx::kReplace);
    }
    ~DrawingScope() {
        m_g.clip = m_clip;
        m_g.clip8 = m_clip8;
        m_g.origin_x = m_x;
        m_g.origin_y = m_y;
        m_g.colour = m_colour;
        m_g.second_colour = m_second;
        m_g.line_pattern = m_pattern;
        m_g.text_style = m_style;
        m_g.skip_last_pixel = m_skip;
        // The write mode goes back through set_write_mode(), as it was set, and not by assigning
        // the field as for the others.
        gfx::set_write_mode(m_g, m_write_mode);
    }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

private:
    gfx::GraphicsState& m_g;
    gfx::Rect m_clip, m_clip8;
    int m_x, m_y;
    uint8_t m_colour, m_second;
    uint16_t m_pattern;
    uint16_t m_style;
    uint8_t m_write_mode;
    bool m_skip;
};

// The saved background goes back however the box closes.
class SavedArea {
public:
    // Saves the pixels on construction, so it has to exist before the first fill(). The destructor
    // covers each return from the key loop.
    SavedArea(gfx::GraphicsState& g, const gfx::Rect& r) : m_g(g), m_handle(g.driver.save_rect(g, r)) {}
    ~SavedArea() { m_g.driver.restore_rect(m_g, m_handle); }
    SavedArea(const SavedArea&) = delete;
    SavedArea& operator=(const SavedArea&) = delete;

private:
    gfx::GraphicsState& m_g;
    int m_handle;
};

void fill(gfx::GraphicsState& g, const gfx::Rect& r, int colour) {
    g.colour = static_cast<uint8_t>(colour);
    // The span's right end is exclusive while the Rect's is inclusive, hence the + 1: x 10 to 19
    // is passed as 10 and 20.
    for (int y = r.y1; y <= r.y2; ++y) g.driver.span(g, r.x1, r.x2 + 1, y, 0xFF);
}

void line(gfx::GraphicsState& g, int x1, int y1, int x2, int y2, int colour) {
    g.colour = static_cast<uint8_t>(colour);
    g.driver.line(g, x1, y1, x2, y2);
}

// The bottom and right lines are drawn last, so the bottom left and top right corners take the
// bottom_right colour. Two different colours give a raised look, equal ones a plain frame.
void outline(gfx::GraphicsState& g, const gfx::Rect& r, int top_left, int bottom_right) {
    line(g, r.x1, r.y1, r.x2, r.y1, top_left);
    line(g, r.x1, r.y1, r.x1, r.y2, top_left);
    line(g, r.x1, r.y2, r.x2, r.y2, bottom_right);
    line(g, r.x2, r.y1, r.x2, r.y2, bottom_right);
}

// Text in `colour` on the box's background (the 0-bits of a glyph take the second colour).
void text(gfx::GraphicsState& g, int x, int top, std::string_view s, int colour, int background) {
    g.colour = static_cast<uint8_t>(colour);
    g.second_colour = static_cast<uint8_t>(background);
    // draw_text() is given the glyphs' bottom row: with a 16-pixel font, text whose top is 100 is
    // drawn at 115.
    gfx::draw_text(g, x, top + g.font_height - 1, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void draw_icon(gfx::GraphicsState& g, const Layout& l, int icon, const Colours& c) {
    // The same formula gives icon_height in graphics_alert(); the two have to change together or
    // the icon may run into the buttons. A 16-pixel font gives 24, with the character 8 pixels in
    // and 4 down.
    const int size = std::max(24, g.font_height + 8);
    const gfx::Rect r{l.box.x1 + kMargin, l.text_top, l.box.x1 + kMargin + size - 1, l.text_top + size - 1};
    outline(g, r, c.text, c.text);
    const char ch = static_cast<char>(kIconChars[icon & 3]);
    text(g, r.x1 + (size - kCharWidth) / 2, r.y1 + (size - g.font_height) / 2, std::string_view(&ch, 1), c.text,
         c.background);
}

void draw_button(gfx::GraphicsState& g, const Layout& l, const AlertButton& b, int index, bool highlighted,
                 const Colours& c) {
    const gfx::Rect r = l.button(index);
    fill(g, r, c.background);
    outline(g, r, c.dark, c.dark);
    const int label_width = static_cast<int>(b.label.size()) * kCharWidth;
    const int x = r.x1 + (r.width() - label_width) / 2;
    const int top = r.y1 + (r.height() - g.font_height) / 2;
    text(g, x, top, b.label, c.text, c.background);
    // A negative hotkey_at means that no character is underlined. The line goes on the row just
    // below the glyphs, which the 6 pixels of extra button height leave free.
    if (b.hotkey_at >= 0) {
        const int hx = x + b.hotkey_at * kCharWidth;
        line(g, hx, top + g.font_height, hx + kCharWidth - 1, top + g.font_height, c.text);
    }
    // The highlight lies 2 pixels outside the button and is removed by drawing it in the
    // background colour. Neighbouring frames stay apart because the gap between buttons is 8.
    const gfx::Rect around{r.x1 - 2, r.y1 - 2, r.x2 + 2, r.y2 + 2};
    const int frame = highlighted ? c.highlight : c.background;
    outline(g, around, frame, frame);
}

// The button under a click (a text cell of 8 x 8 pixels), or 0.
int button_at(const Layout& l, int count, int row, int col) {
    const int x = col * 8, y = row * 8;
    for (int i = 0; i < count; ++i) {
        const gfx::Rect r = l.button(i);
        // Any overlap of the cell with the button counts, as the click is no finer than a cell: a
        // button starting at x 84 is hit from column 10, which covers 80 to 87. The gap of 8 is
        // too wide for one cell to touch two buttons.
        if (x + 7 >= r.x1 && x <= r.x2 && y + 7 >= r.y1 && y <= r.y2) return i + 1;
    }
    return 0;
}

}  // namespace

int graphics_alert(gfx::GraphicsState& g, const DialogContext& context, int icon, std::string_view message,
                   int default_button, std::string_view buttons) {
    // This return, the one for a message that cannot be split and the one for a box that is too
    // big come before any drawing and give 0, the same value as Esc.
    if (g.text_mode) return 0;
    std::vector<std::string> lines;
    if (!split_alert_text(message, lines)) return 0;
    const std::vector<AlertButton> labels = split_alert_buttons(buttons);
    const int count = static_cast<int>(labels.size());
    icon &= 3;

    size_t longest_line = 0, longest_label = 0;
    for (const auto& l : lines) longest_line = std::max(longest_line, l.size());
    for (const auto& b : labels) longest_label = std::max(longest_label, b.label.size());
    Layout l;
    l.line_height = g.font_height;
    // Buttons share the width of the longest label plus a character on either side: 6 characters
    // give 8 * 8 = 64 pixels. Two such buttons take 2 * 72 - 8 = 136, the last one having no gap
    // after it.
    l.button_width = kCharWidth * (static_cast<int>(longest_label) + 2);
    l.button_height = g.font_height + 6;
    const int icon_height = icon ? std::max(24, g.font_height + 8) : 0;
    const int text_width = kCharWidth * static_cast<int>(longest_line) + (icon ? kIconWidth : 0);
    const int buttons_width = count ? count * (l.button_width + kButtonGap) - kButtonGap : 0;
    const int inner_width = std::max(text_width, buttons_width) + 2 * kMargin;
    const int text_height = std::max(static_cast<int>(lines.size()) * l.line_height, icon_height);
    const int inner_height = text_height + 2 * kMargin + (count ? l.button_height + kMargin : 0);
    // The 2 extra pixels are the frame. One line of 20 characters in a 16-pixel font, no icon and
    // those two buttons give 160 + 16 + 2 = 178 wide and 16 + 16 + 30 + 2 = 64 high.
    const int width = inner_width + 2, height = inner_height + 2;
    if (width > g.width - 8 || height > g.height) return 0;
    l.box = {(g.width - width) / 2, (g.height - height) / 2, 0, 0};
    l.box.x2 = l.box.x1 + width - 1;
    l.box.y2 = l.box.y1 + height - 1;
    l.text_top = l.box.y1 + 1 + kMargin;
    l.text_left = l.box.x1 + 1 + kMargin + (icon ? kIconWidth : 0);
    l.button_top = l.text_top + text_height + kMargin;
    l.first_button_left = l.box.x1 + 1 + (inner_width - buttons_width) / 2;

    // At least 2, so the modulo in pick() cannot divide by 0 and brings the configured colours
    // into the mode's range.
    const int colours = std::max(g.colours, 2);
    auto pick = [&](size_t pair, size_t which) { return g.element_colours[pair][which] % colours; };
    Colours c;
    c.text = pick(kBoxPair, 0);
    c.background = pick(kBoxPair, 1);
    c.highlight = pick(kHighlightPair, 0);
    c.light = pick(kFramePair, 0);
    c.dark = pick(kFramePair, 1);
    // A highlight in the background colour would be invisible, and the user could not see which
    // button Enter takes.
    if (c.highlight == c.background) c.highlight = c.text;

    // Keys typed before the box are not answers to it; drawing takes long
    // enough in pixels that the ones typed while it draws already count.
    DialogInput input(context);
    if (count) input.discard_keys();
    // The order matters: the saved area is destroyed first, so the background goes back while
    // clipping is still off and the origin 0, and then the program's drawing state returns.
    DrawingScope scope(g);
    SavedArea saved(g, l.box);
    fill(g, l.box, c.background);
    outline(g, l.box, c.light, c.dark);
    if (icon) draw_icon(g, l, icon, c);
    for (size_t i = 0; i < lines.size(); ++i)
        text(g, l.text_left, l.text_top + static_cast<int>(i) * l.line_height, lines[i], c.text, c.background);

    // Without buttons, Enter or a left click anywhere closes the box; other keys, Esc included,
    // are passed over.
    if (count == 0) {
        for (;;) {
            const DialogEvent e = input.next();
            if (e.is_left_click() || (e.kind == DialogEvent::Kind::Key && e.ascii() == key::kEnter)) return 0;
        }
    }
    // Counted from 1 like the result, so the labels are indexed with current - 1. A default
    // outside 1 to count falls back to the first button.
    int current = default_button >= 1 && default_button <= count ? default_button : 1;
    for (int i = 0; i < count; ++i) draw_button(g, l, labels[static_cast<size_t>(i)], i, i + 1 == current, c);
    // Redraws just the two buttons that change. It expects a target from 1 to count; the callers
    // wrap around, so Left on the first button goes to the last.
    auto move_to = [&](int next) {
        draw_button(g, l, labels[static_cast<size_t>(current - 1)], current - 1, false, c);
        current = next;
        draw_button(g, l, labels[static_cast<size_t>(current - 1)], current - 1, true, c);
    };
    for (;;) {
        const DialogEvent e = input.next();
        if (e.is_left_click()) {
            // A click that misses the buttons gives 0 and the box stays open.
            if (int b = button_at(l, count, e.row, e.col)) return b;
            continue;
        }
        if (e.kind != DialogEvent::Kind::Key) continue;
        if (e.ascii() == key::kEnter) return current;
        if (e.ascii() == key::kEsc) return 0;
        // The arrows move the highlight, while a hotkey returns its button at once, the first one
        // if two share it. The typed character is upper-cased before comparing, so hotkeys have to
        // be stored in upper case.
        if (e.is_extended(key::kScanLeft))
            move_to(current == 1 ? count : current - 1);
        else if (e.is_extended(key::kScanRight))
            move_to(current == count ? 1 : current + 1);
        else if (e.ascii() >= ' ')
            for (int i = 0; i < count; ++i)
                if (labels[static_cast<size_t>(i)].hotkey == alert_upper(static_cast<char>(e.ascii()))) return i + 1;
    }
}

}  // namespace lyn::gui
