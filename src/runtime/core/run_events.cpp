// The event poll, the redraw-message queue and the menu bar of a running program.
#include "runtime/core/run_events.h"

#include <algorithm>
#include <string>

#include "machine/machine.h"
#include "runtime/core/run_dialogs.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"
#include "runtime/io/keyboard_input.h"

namespace lyn::runtime {

namespace {

// Turns mouse, keyboard, menu and window activity into the event words a program reads. A poll
// clears the buffer, records the mouse, then reports the first source with something to say: a
// queued redraw, a key, a button on a menu title, a window hit, or a plain button press. Buffer,
// redraw queue and menu bar share one EventState per run, created on first use, so posting a
// redraw or building a menu needs no set-up call.
constexpr uint16_t kF1 = 0x3B00;

int current_window(Run& r) { return current_window_hook ? current_window_hook(r) : 0; }

// Screen size in the units the mouse reports: pixels, or 8 per text cell.
void screen_size(Run& r, int& width, int& height) {
    const auto& video = r.machine.video();
    if (video.is_text_mode()) {
        width = video.cols() * 8;
        height = video.rows() * 8;
    } else {
        width = video.mode().width_px;
        height = video.mode().height_px;
    }
}

// Tells DOS (INT 28h) and a multitasking host (INT 2Fh, AX=1680h) that the program is idle, so a
// polling loop gives up its time slice.
void idle_call(Run& r) {
    machine::Registers regs;
    r.machine.interrupts().raise(0x28, regs);
    regs.ax = 0x1680;
    r.machine.interrupts().raise(0x2F, regs);
}

// Runs the menu bar from a title; a choice fills the menu-choice words.
void run_menu(Run& r, EventState& e, int title) {
    gui::MenuChoice choice = gui::run_menu_bar(program_dialogs(r), e.bar, title);
    // Nothing chosen: the type word keeps the zero from the poll's clearing, so the poll reports
    // no event.
    if (choice.title == 0) return;
    e.buffer[1] = event_type::kMenu;
    e.buffer[7] = static_cast<uint16_t>(choice.title);
    e.buffer[8] = static_cast<uint16_t>(choice.item);
    // With File, Open, Quit, "", Edit, Copy, "" the title Edit has index 4, so its item 1 gives 4
    // + 1 = 5, the index of Copy.
    e.buffer[0] = static_cast<uint16_t>(e.title_index[static_cast<size_t>(choice.title - 1)] + choice.item);
}

}  // namespace

EventState& events(Run& r) {
    if (!r.menu_events) r.menu_events = std::make_shared<EventState>();
    return *static_cast<EventState*>(r.menu_events.get());
}

void post_redraw(Run& r, RedrawRect rect) {
    int width = 0, height = 0;
    screen_size(r, width, height);
    int x1 = std::max<int>(rect.x, 0), y1 = std::max<int>(rect.y, 0);
    // A rectangle at x = -10 with width 50 is cut to 0..40 and queued with width 40.
    int x2 = std::min(rect.x + rect.width, width), y2 = std::min(rect.y + rect.height, height);
    if (x1 >= x2 || y1 >= y2) return;
    EventState& e = events(r);
    RedrawRect clipped{static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2 - x1),
                       static_cast<int16_t>(y2 - y1)};
    if (e.queue_count == EventState::kQueue) {
        e.queue_read = (e.queue_read + 1) % EventState::kQueue;
        --e.queue_count;
    }
    // With queue_read 6 and three entries waiting, the new one goes to slot (6 + 3) % 8 = 1.
    e.queue[static_cast<size_t>((e.queue_read + e.queue_count) % EventState::kQueue)] = clipped;
    ++e.queue_count;
}

uint16_t poll_event(Run& r) {
    EventState& e = events(r);
    auto& w = e.buffer;
    w.fill(0);
    w[9] = static_cast<uint16_t>(current_window(r));
    const MouseState& m = mouse_read(r);
    w[2] = static_cast<uint16_t>(m.x);
    w[3] = static_cast<uint16_t>(m.y);
    w[4] = m.buttons;
    w[6] = m.shift_flags;
    // m is a reference; these copies keep the state of this read through the calls below.
    const uint16_t buttons = m.buttons;
    const int mouse_x = m.x, mouse_y = m.y;
    // A waiting redraw returns before the keyboard is polled, so no key is consumed; its width
    // replaces the current window in word 9.
    if (e.queue_count > 0) {
        const RedrawRect& q = e.queue[static_cast<size_t>(e.queue_read)];
        e.queue_read = (e.queue_read + 1) % EventState::kQueue;
        --e.queue_count;
        w[7] = static_cast<uint16_t>(q.x);
        w[8] = static_cast<uint16_t>(q.y);
        w[9] = static_cast<uint16_t>(q.width);
        w[10] = static_cast<uint16_t>(q.height);
        return w[1] = event_type::kRedraw;
    }
    idle_call(r);
    uint16_t key = 0;
    if (io::poll_key(r, key)) {
        w[5] = key;
        if (key != kF1) return w[1] = event_type::kKey;
        w[5] = 0;
        // F1 opens the menu bar at its first title; without one it is dropped.
        if (!e.bar.titles.empty()) {
            run_menu(r, e, 1);
            return w[1];
        }
    }
    if (buttons == 0) return event_type::kNone;
    if (!e.bar.titles.empty()) {
        if (int title = gui::menu_title_at_point(program_dialog_screen(r), e.bar, mouse_x, mouse_y)) {
            run_menu(r, e, title);
            return w[1];
        }
    }
    if (window_hit_hook) {
        if (int code = window_hit_hook(r, mouse_x, mouse_y, w[7], w[8])) return w[1] = static_cast<uint16_t>(code);
    }
    w[1] = event_type::kButton;
    w[7] = static_cast<uint16_t>(window_at_hook ? window_at_hook(r, mouse_x, mouse_y) : 0);
    return w[1];
}

void build_menu_bar(Run& r, const std::vector<std::string_view>& strings) {
    EventState& e = events(r);
    e.bar = {};
    e.title_index.clear();
    size_t i = 0;
    // An empty string where a title should stand ends the whole list, so later groups are ignored.
    while (i < strings.size() && !strings[i].empty()) {
        const size_t title = i++;
        std::vector<std::string> items;
        for (; i < strings.size() && !strings[i].empty(); ++i) items.emplace_back(strings[i]);
        ++i;  // the empty string that ends the group
        gui::add_menu_title(e.bar, strings[title], items);
        e.title_index.push_back(static_cast<uint16_t>(title));
    }
    gui::draw_menu_bar(program_dialogs(r), e.bar);
}

void kill_menu_bar(Run& r) {
    EventState& e = events(r);
    // Only the state is dropped; nothing is erased from the screen here.
    e.bar = {};
    e.title_index.clear();
}

}  // namespace lyn::runtime
