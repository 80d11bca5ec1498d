// The mouse driver: interrupt 33h, host mouse events, the text pointer.
#include "machine/mouse_driver.h"

#include <algorithm>
#include <cstdlib>

#include "machine/bios_data_area.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

// clang-format off
// Button bit, then the condition bits its press and release raise.
struct ButtonEvents { uint8_t bit; uint16_t pressed; uint16_t released; };
// The row's place is the button number: report_counts takes it from BX, and buttons_changed uses
// it for both this table and m_counts, so the order must stay left, right, middle.
constexpr ButtonEvents kButtonEvents[3] = {
    {0x01, mouse_event::kLeftPressed,   mouse_event::kLeftReleased},
    {0x02, mouse_event::kRightPressed,  mouse_event::kRightReleased},
    {0x04, mouse_event::kMiddlePressed, mouse_event::kMiddleReleased},
};
// clang-format on

constexpr uint8_t kPs2MouseType = 4;

}  // namespace

MouseDriver::MouseDriver(Machine& machine) : m_machine(machine) {}

// A count of 1 is raised to 2 and anything above 3 is cut to 3, so m_counts and kButtonEvents are
// never indexed past their three entries.
void MouseDriver::attach(uint8_t buttons) {
    if (buttons == 0) return;
    m_buttons_count = buttons >= 3 ? 3 : 2;
    auto& ints = m_machine.interrupts();
    ints.set_vector(0x33, ints.install_native([this](Registers& r) { int33(r); }));
    // The keyboard keeps every event it had; the mouse takes its own kind.
    auto previous = m_machine.event_sink();
    // The earlier sink is held by value inside the new one, so it has to be fetched before this
    // call replaces it. It also receives the mouse events.
    m_machine.set_event_sink([this, previous](const HostEvent& event) {
        if (event.kind == HostEvent::Kind::Mouse) on_event(event);
        if (previous) previous(event);
    });
    // The ranges and the centre come from the current video mode, so the video state must be
    // readable by now.
    reset(true);
}

// Arguments arrive in the registers and results go back in them. Coordinates are read as signed:
// CX = FFFFh is -1, which the default range turns into 0 and not into the right edge.
void MouseDriver::int33(Registers& regs) {
    switch (regs.ax) {
        case 0x00:
        case 0x21:
            // AX is tested here before the next line overwrites it with the "installed" answer.
            reset(regs.ax == 0x00);
            regs.ax = 0xFFFF;
            regs.bx = m_buttons_count;
            break;
        case 0x01: show(); break;
        case 0x02: hide(); break;
        case 0x03:
            regs.bx = m_buttons;
            regs.cx = static_cast<uint16_t>(m_x);
            regs.dx = static_cast<uint16_t>(m_y);
            break;
        case 0x04: set_position(static_cast<int16_t>(regs.cx), static_cast<int16_t>(regs.dx)); break;
        case 0x05: report_counts(regs, true); break;
        case 0x06: report_counts(regs, false); break;
        case 0x07: set_range(false, static_cast<int16_t>(regs.cx), static_cast<int16_t>(regs.dx)); break;
        case 0x08: set_range(true, static_cast<int16_t>(regs.cx), static_cast<int16_t>(regs.dx)); break;
        case 0x09: break;  // graphics pointer shapes: the graphics drivers draw their own
        case 0x0A:
            // draw_pointer does nothing while a pointer is drawn, so without this erase the cell
            // would keep the look of the old masks.
            erase_pointer();
            m_hardware_text_cursor = regs.bx != 0;
            if (!m_hardware_text_cursor) {
                m_screen_mask = regs.cx;
                m_cursor_mask = regs.dx;
            }
            draw_pointer();
            break;
        case 0x0B:
            regs.cx = static_cast<uint16_t>(m_mickeys_x);
            regs.dx = static_cast<uint16_t>(m_mickeys_y);
            // Reading empties the counters, but the remainders stay, so a fraction of a mickey is
            // carried into the next reading.
            m_mickeys_x = m_mickeys_y = 0;
            break;
        case 0x0C:
            m_handler_mask = regs.cx;
            m_handler = {regs.dx, regs.es};
            tell_host_about_motion();
            break;
        case 0x0F:
            // A ratio of 0 would stop the counters for good.
            if (regs.cx) m_mickeys_per_8_x = regs.cx;
            if (regs.dx) m_mickeys_per_8_y = regs.dx;
            break;
        case 0x14: {
            // The old mask and address leave in the same registers that bring the new ones, so
            // they are saved first.
            uint16_t old_mask = m_handler_mask;
            FarPtr old = m_handler;
            m_handler_mask = regs.cx;
            m_handler = {regs.dx, regs.es};
            tell_host_about_motion();
            regs.cx = old_mask;
            regs.dx = old.offset;
            regs.es = old.segment;
            break;
        }
        case 0x1A:
            // Values above 100 are stored as 100: after a call with 150, function 1Bh returns 100.
            m_sensitivity_x = std::min<uint16_t>(regs.bx, 100);
            m_sensitivity_y = std::min<uint16_t>(regs.cx, 100);
            m_double_speed = std::min<uint16_t>(regs.dx, 100);
            break;
        case 0x1B:
            regs.bx = m_sensitivity_x;
            regs.cx = m_sensitivity_y;
            regs.dx = m_double_speed;
            break;
        case 0x24:
            regs.bx = kVersion;
            regs.set_ch(kPs2MouseType);
            regs.set_cl(0);
            break;
        default: break;  // unknown functions leave the registers as they were
    }
}

// ---- state ----

void MouseDriver::reset(bool hardware) {
    (void)hardware;  // the host's mouse needs no hardware reset
    // The old pointer goes first, while the saved cell still describes it. The held buttons are
    // not reset, since they follow the host's mouse.
    erase_pointer();
    m_show_count = -1;
    m_hardware_text_cursor = false;
    m_screen_mask = 0x77FF;
    m_cursor_mask = 0x7700;
    m_handler_mask = 0;
    m_handler = {};
    // The mask was just cleared, so a host that was sending motion for a handler learns that it is
    // no longer wanted.
    tell_host_about_motion();
    m_counts = {};
    m_mickeys_per_8_x = 8;
    m_mickeys_per_8_y = 16;
    set_default_ranges();
    // Must follow the ranges, which limit it, and precede the clearing of the mickeys, because the
    // jump to the centre counts as movement. On an 80 x 25 text screen the centre is 320, 100, and
    // y is then rounded down to 96.
    set_position(virtual_width() / 2, virtual_height() / 2);
    m_mickeys_x = m_mickeys_y = 0;
    m_mickey_remainder_x = m_mickey_remainder_y = 0;
}

void MouseDriver::set_default_ranges() {
    m_min_x = 0;
    m_max_x = virtual_width() - 1;
    m_min_y = 0;
    m_max_y = virtual_height() - 1;
}

void MouseDriver::show() {
    // The count never rises above 0, so extra calls are not saved up, while each hide() needs its
    // own show(): after two hides from 0 the count is -2 and only the second show() draws.
    if (m_show_count < 0 && ++m_show_count == 0) draw_pointer();
}

void MouseDriver::hide() {
    if (m_show_count == 0) erase_pointer();
    // The counter stays above INT16_MIN so that a program that hides forever cannot wrap it.
    if (m_show_count > -32767) --m_show_count;
}

void MouseDriver::set_position(int x, int y) {
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow.
    x = std::clamp(x, m_min_x, std::max(m_min_x, m_max_x));
    y = std::clamp(y, m_min_y, std::max(m_min_y, m_max_y));
    if (text_mode()) {
        // Text positions are rounded down to the cell's corner: 103 becomes 96.
        x &= ~7;
        y &= ~7;
    }
    if (x == m_x && y == m_y) return;
    int dx = x - m_x, dy = y - m_y;
    // Mickeys as the hardware would have counted them for this movement.
    m_mickey_remainder_x += dx * m_mickeys_per_8_x;
    // With the default ratios one unit of x is 1 mickey and one of y is 2. What does not fill a
    // whole mickey waits in the remainder: at a ratio of 3, moving 5 gives 15, so 1 mickey with 7
    // left over; the next 5 make 22, so 2 mickeys with 6 left.
    m_mickey_remainder_y += dy * m_mickeys_per_8_y;
    m_mickeys_x = static_cast<int16_t>(m_mickeys_x + m_mickey_remainder_x / 8);
    m_mickeys_y = static_cast<int16_t>(m_mickeys_y + m_mickey_remainder_y / 8);
    m_mickey_remainder_x %= 8;
    m_mickey_remainder_y %= 8;
    erase_pointer();
    m_x = x;
    m_y = y;
    draw_pointer();
}

void MouseDriver::set_range(bool vertical, int a, int b) {
    // Limits given in the wrong order are accepted.
    if (a > b) std::swap(a, b);
    (vertical ? m_min_y : m_min_x) = a;
    (vertical ? m_max_y : m_max_x) = b;
    // Pulls the pointer into the new range at once: at x = 400 in a graphics mode, a new maximum
    // of 319 moves it to 319.
    set_position(m_x, m_y);
}

void MouseDriver::report_counts(Registers& regs, bool presses) {
    // The held buttons are reported even when BX names a button the mouse does not have.
    regs.ax = m_buttons;
    if (regs.bx >= m_buttons_count) {
        regs.bx = 0;
        regs.cx = regs.dx = 0;
        return;
    }
    Counts& c = m_counts[regs.bx];
    regs.bx = presses ? c.presses : c.releases;
    regs.cx = static_cast<uint16_t>(presses ? c.press_x : c.release_x);
    regs.dx = static_cast<uint16_t>(presses ? c.press_y : c.release_y);
    (presses ? c.presses : c.releases) = 0;
}

// ---- host events ----

void MouseDriver::tell_host_about_motion() {
    const bool wanted = (m_handler_mask & mouse_event::kMoved) != 0;
    // The host is called only when the answer changes, so swapping one motion handler for another
    // is silent.
    if (wanted == m_motion_told) return;
    m_motion_told = wanted;
    if (HostPort* host = m_machine.host()) host->want_mouse_motion(wanted);
}

void MouseDriver::on_event(const HostEvent& event) {
    if (!m_host_mouse_seen) {
        // Set before drawing, or draw_pointer would go on waiting for the mouse.
        m_host_mouse_seen = true;
        draw_pointer();  // the pointer a terminal held back
    }
    int x = 0, y = 0;
    from_screen_pixels(event.mouse_x, event.mouse_y, x, y);
    int old_x = m_x, old_y = m_y;
    // The move comes before the buttons, so a press is recorded at the new place. Movement inside
    // one text cell leaves the position unchanged and raises no moved bit.
    set_position(x, y);
    uint16_t condition = (m_x != old_x || m_y != old_y) ? mouse_event::kMoved : 0;
    buttons_changed(event.mouse_buttons, condition);
    // The mask decides whether the handler is called, not what it sees: with only the left press
    // asked for, a press during a move passes 03h.
    if (condition & m_handler_mask) call_handler(condition);
}

void MouseDriver::buttons_changed(uint8_t now, uint16_t& condition) {
    uint8_t mask = m_buttons_count == 3 ? 0x07 : 0x03;
    now &= mask;
    for (size_t i = 0; i < m_buttons_count; ++i) {
        const auto& b = kButtonEvents[i];
        bool was = m_buttons & b.bit, is = now & b.bit;
        if (was == is) continue;
        Counts& c = m_counts[i];
        if (is) {
            // The counters stop at 65,535 and do not wrap to 0.
            if (c.presses < 0xFFFF) ++c.presses;
            c.press_x = m_x;
            c.press_y = m_y;
            condition |= b.pressed;
        } else {
            if (c.releases < 0xFFFF) ++c.releases;
            c.release_x = m_x;
            c.release_y = m_y;
            condition |= b.released;
        }
    }
    // Replaced only after the loop has compared against the old state, and before call_handler
    // reports it in BX.
    m_buttons = now;
}

void MouseDriver::call_handler(uint16_t condition) {
    if (m_handler.is_null()) return;
    Registers r;
    r.ax = condition;
    r.bx = m_buttons;
    r.cx = static_cast<uint16_t>(m_x);
    r.dx = static_cast<uint16_t>(m_y);
    // The mickeys are handed over without being cleared; only function 0Bh and a reset empty them.
    r.si = static_cast<uint16_t>(m_mickeys_x);
    r.di = static_cast<uint16_t>(m_mickeys_y);
    // Foreign code is not run: the call returns at once, as if it had.
    m_machine.interrupts().call(m_handler, r);
}

// ---- coordinates and the text pointer ----

bool MouseDriver::text_mode() const { return m_machine.video().is_text_mode(); }

int MouseDriver::virtual_width() const {
    const auto& video = m_machine.video();
    if (video.is_text_mode()) return video.cols() * 8;
    // A 320-pixel mode gets 640, matching the doubling in from_screen_pixels.
    return std::max<int>(video.mode().width_px, 640);
}

int MouseDriver::virtual_height() const {
    const auto& video = m_machine.video();
    if (video.is_text_mode()) return video.rows() * 8;
    return video.mode().height_px;
}

void MouseDriver::from_screen_pixels(int px, int py, int& x, int& y) const {
    const auto& video = m_machine.video();
    if (video.is_text_mode()) {
        // Mode 7 has cells 9 pixels wide: pixel 100 is column 11 there, so x = 88, but column 12
        // and x = 96 in the other text modes.
        int cell_w = video.mode().number == 7 ? 9 : 8;
        int cell_h = std::max(video.char_height(), 1);
        x = (px < 0 ? 0 : px / cell_w) * 8;
        y = (py < 0 ? 0 : py / cell_h) * 8;
        return;
    }
    x = video.mode().width_px < 640 ? px * 2 : px;
    y = py;
}

void MouseDriver::draw_pointer() {
    if (m_drawn || m_show_count < 0 || m_hardware_text_cursor || !text_mode()) return;
    if (!m_host_mouse_seen && m_machine.host() && m_machine.host()->pointer_waits_for_mouse()) return;
    auto& mem = m_machine.memory();
    const auto& video = m_machine.video();
    int cols = mem.read16(bda::kColumns);
    int col = m_x / 8, row = m_y / 8;
    // A program may set ranges larger than the screen; a pointer out there must not change memory
    // beyond the visible cells.
    if (cols <= 0 || col >= cols || row >= video.rows()) return;
    // Each cell takes two bytes: position 40, 16 on 80 columns is row 2, column 5, so 330 bytes
    // into the page.
    m_drawn_at = uint32_t{video.mode().segment} * 16 + mem.read16(bda::kPageStart) +
                 static_cast<uint32_t>((row * cols + col) * 2);
    m_saved_cell = mem.read16(m_drawn_at);
    // With the default masks, 0741h becomes 7041h: the character stays and its colours swap.
    m_drawn_cell = static_cast<uint16_t>((m_saved_cell & m_screen_mask) ^ m_cursor_mask);
    m_drawn_mode = mem.read8(bda::kVideoMode);
    mem.write16(m_drawn_at, m_drawn_cell);
    m_drawn = true;
}

void MouseDriver::erase_pointer() {
    if (!m_drawn) return;
    // Cleared even when the cell is not restored below, so that the next draw_pointer can draw
    // again.
    m_drawn = false;
    auto& mem = m_machine.memory();
    // A cell the program wrote over since, or a screen of another mode, keeps what it has now.
    if (mem.read8(bda::kVideoMode) != m_drawn_mode || !text_mode()) return;
    if (mem.read16(m_drawn_at) == m_drawn_cell) mem.write16(m_drawn_at, m_saved_cell);
}

}  // namespace lyn::machine
