// The text-mode alert box: measuring, drawing, and its key and mouse loop.
#include "gui/alert.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/dialog_input.h"
#include "gui/text_screen.h"

namespace lyn::gui {

namespace {

// Shows a modal message box and returns the number of the button chosen. alert() splits the text
// and the buttons into lines and labels, derives the box size from the widest of each, draws over
// a saved part of the screen and then loops on DialogInput. One AlertBox serves both draw_button
// and button_at, so drawing and clicks agree on where a button lies. Callers count buttons from 1,
// because 0 means none, while the label vector counts from 0.
constexpr uint8_t kFieldLeft = '[';
constexpr uint8_t kFieldRight = ']';
constexpr uint8_t kHighlightLeft = 0x10;  // the highlight frame: arrows pointing at the label
constexpr uint8_t kHighlightRight = 0x11;

using Button = AlertButton;

}  // namespace

char alert_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool split_alert_text(std::string_view text, std::vector<std::string>& lines) {
    lines.assign(1, {});
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // The escaped character is taken here, so it never reaches the bar test; a lone
            // backslash at the end is dropped.
            if (++i < text.size()) lines.back().push_back(text[i]);
        } else if (c == '|') {
            if (static_cast<int>(lines.size()) == kAlertMaxLines) return false;
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return true;
}

std::vector<AlertButton> split_alert_buttons(std::string_view buttons) {
    std::vector<Button> out;
    if (buttons.empty()) return out;
    out.emplace_back();
    for (size_t i = 0; i < buttons.size(); ++i) {
        char c = buttons[i];
        if (c == '|') {
            out.emplace_back();
        } else if (c == '_') {
            // An underscore before "|" or at the end marks nothing.
            if (i + 1 < buttons.size() && buttons[i + 1] != '|' && out.back().hotkey == 0) {
                // The marked character is appended in the next pass, so the label's present length
                // is its index: "E_xit" gives hotkey_at 1 and hotkey 'X'. Later underscores in the
                // same label are dropped, as the first mark wins.
                out.back().hotkey_at = static_cast<int>(out.back().label.size());
                out.back().hotkey = alert_upper(buttons[i + 1]);
            }
        } else {
            out.back().label.push_back(c);
        }
    }
    return out;
}

namespace {

struct AlertBox {
    int top = 0, left = 0, height = 0, width = 0;
    int button_row = 0, first_button_col = 0, button_width = 0;
};

void draw_button(TextScreen& screen, const AlertBox& box, const Button& b, int index, bool highlighted,
                 const DialogColours& colours) {
    int col = box.first_button_col + index * (box.button_width + 1);
    uint8_t attr = highlighted ? colours.highlight : colours.text;
    uint8_t hot = highlighted ? colours.hotkey_highlighted : colours.hotkey;
    int inner = box.button_width - 2;
    // An odd spare cell goes to the right: 9 inner cells and a 4-letter label give a pad of 2,
    // with 3 cells after the label.
    int pad = (inner - static_cast<int>(b.label.size())) / 2;
    screen.put(box.button_row, col, highlighted ? kHighlightLeft : kFieldLeft, attr);
    screen.fill(box.button_row, col + 1, inner, ' ', attr);
    for (size_t i = 0; i < b.label.size(); ++i)
        screen.put(box.button_row, col + 1 + pad + static_cast<int>(i), static_cast<uint8_t>(b.label[i]),
                   static_cast<int>(i) == b.hotkey_at ? hot : attr);
    screen.put(box.button_row, col + box.button_width - 1, highlighted ? kHighlightRight : kFieldRight, attr);
}

// The button under a click, or 0.
int button_at(const AlertBox& box, int count, int row, int col) {
    // Columns left of the first button must go here: an offset of -1 divides to index 0 and would
    // pass as button 1.
    if (row != box.button_row || col < box.first_button_col) return 0;
    int offset = col - box.first_button_col;
    int index = offset / (box.button_width + 1);
    // A remainder equal to button_width is the gap between buttons: at width 6, offset 6 hits
    // nothing and offset 7 is button 2.
    if (index >= count || offset % (box.button_width + 1) >= box.button_width) return 0;
    return index + 1;
}

}  // namespace

int alert(const DialogContext& context, int icon, std::string_view text, int default_button, std::string_view buttons) {
    (void)icon;
    std::vector<std::string> lines;
    if (!split_alert_text(text, lines)) return default_button;
    std::vector<Button> labels = split_alert_buttons(buttons);
    const int count = static_cast<int>(labels.size());

    size_t text_width = 0, label_width = 0;
    for (const auto& l : lines) text_width = std::max(text_width, l.size());
    for (const auto& b : labels) label_width = std::max(label_width, b.label.size());
    AlertBox box;
    box.button_width = static_cast<int>(label_width) + 2;
    // Each button takes its width plus a gap cell: a longest line of 21 needs 23, two buttons 11
    // wide need 24, so inner is 24 and the box 26.
    int inner = std::max(static_cast<int>(text_width) + 2, count * (box.button_width + 1));
    box.width = inner + 2;
    box.height = static_cast<int>(lines.size()) + 3 + (count ? 2 : 0);

    TextScreen screen(context.machine);
    if (box.width >= screen.cols() || box.height > screen.rows()) return default_button;
    box.left = (screen.cols() - box.width) / 2;
    box.top = (screen.rows() - box.height) / 2;
    box.button_row = box.top + static_cast<int>(lines.size()) + 2;
    box.first_button_col = box.left + 1 + (inner - (count * (box.button_width + 1) - 1)) / 2;

    const DialogColours& colours = context.colours;
    SavedScreen saved(screen, box.top, box.left, box.height, box.width);
    // Built before the box is drawn; its constructor empties the click counts, so earlier clicks
    // cannot choose a button.
    DialogInput input(context);
    screen.show_cursor(false);
    screen.frame(box.top, box.left, box.height, box.width, kDoubleFrame, colours.text, true);
    for (size_t i = 0; i < lines.size(); ++i)
        screen.text(box.top + 1 + static_cast<int>(i), box.left + 2, lines[i], colours.text);

    if (count == 0) {
        for (;;) {
            DialogEvent e = input.next();
            if (e.kind == DialogEvent::Kind::Key || e.is_left_click()) return 0;
        }
    }

    int current = default_button >= 1 && default_button <= count ? default_button : 1;
    for (int i = 0; i < count; ++i)
        draw_button(screen, box, labels[static_cast<size_t>(i)], i, i + 1 == current, colours);
    input.discard_keys();
    // Redraws the old button plain before current changes; next must lie within 1 to count, so the
    // callers wrap at both ends.
    auto move_to = [&](int next) {
        draw_button(screen, box, labels[static_cast<size_t>(current - 1)], current - 1, false, colours);
        current = next;
        draw_button(screen, box, labels[static_cast<size_t>(current - 1)], current - 1, true, colours);
    };
    for (;;) {
        DialogEvent e = input.next();
        if (e.is_left_click()) {
            if (int b = button_at(box, count, e.row, e.col)) return b;
            continue;
        }
        if (e.kind != DialogEvent::Kind::Key) continue;
        if (e.ascii() == key::kEnter) return current;
        if (e.ascii() == key::kEsc) return 0;
        if (e.is_extended(key::kScanLeft))
            move_to(current == 1 ? count : current - 1);
        else if (e.is_extended(key::kScanRight))
            move_to(current == count ? 1 : current + 1);
        else if (e.ascii() >= ' ')
            for (int i = 0; i < count; ++i)
                if (labels[static_cast<size_t>(i)].hotkey == alert_upper(static_cast<char>(e.ascii()))) return i + 1;
    }
}

int alert(system::System& system, int icon, std::string_view text, int default_button, std::string_view buttons) {
    // The temporary context lives until the call returns, which covers the references that
    // DialogInput and colours keep to it.
    return alert(editor_dialogs(system), icon, text, default_button, buttons);
}

}  // namespace lyn::gui
