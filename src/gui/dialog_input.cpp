// Dialog events from the BIOS keyboard and the mouse driver.
#include "gui/dialog_input.h"

#include "machine/machine.h"
#include "machine/machine_stop.h"

namespace lyn::gui {

namespace {

machine::Registers mouse_call(machine::Machine& m, uint16_t function, uint16_t bx = 0) {
    machine::Registers r;
    r.ax = function;
    r.bx = bx;
    m.interrupts().raise(0x33, r);
    return r;
}

// Grey keys as the plain functions give them: ASCII 0, and keypad Enter and
// slash with their own scan codes.
uint16_t plain_key(uint16_t key) {
    uint8_t scan = static_cast<uint8_t>(key >> 8), ascii = static_cast<uint8_t>(key);
    if (scan == 0xE0)
        scan = ascii == '/' ? 0x35 : 0x1C;
    else if (ascii == 0xE0 && scan != 0)
        ascii = 0;
    return static_cast<uint16_t>(scan << 8 | ascii);
}

}  // namespace

DialogInput::DialogInput(const DialogContext& context, bool on_release) : m_context(context), m_on_release(on_release) {
    // A driver always answers BX with the buttons held; without one 33h leaves it.
    m_mouse = mouse_call(context.machine, 0x03, 0xFFFF).bx != 0xFFFF;
    // Reading the counts empties them: only clicks made from now on count.
    if (m_mouse)
        for (uint16_t button = 0; button < 2; ++button) {
            mouse_call(context.machine, 0x05, button);
            mouse_call(context.machine, 0x06, button);
        }
}

void DialogInput::discard_keys() { m_context.machine.bios().keyboard().flush(); }

void DialogInput::watch_moves() {
    if (!m_mouse) return;
    m_watch_moves = true;
    machine::Registers r = mouse_call(m_context.machine, 0x03);
    m_last_col = r.cx / 8;
    m_last_row = r.dx / 8;
    m_last_x = r.cx;
    m_last_y = r.dx;
}

bool DialogInput::take_move(DialogEvent& event) {
    if (!m_watch_moves) return false;
    machine::Registers r = mouse_call(m_context.machine, 0x03);
    int col = r.cx / 8, row = r.dx / 8;
    // On the graphics screen items are not cell-aligned: every pixel counts.
    const bool moved =
        m_context.graphics ? r.cx != m_last_x || r.dx != m_last_y : col != m_last_col || row != m_last_row;
    if (!moved) return false;
    m_last_col = col;
    m_last_row = row;
    m_last_x = r.cx;
    m_last_y = r.dx;
    event.kind = DialogEvent::Kind::Move;
    event.col = col;
    event.row = row;
    event.x = r.cx;
    event.y = r.dx;
    return true;
}

bool DialogInput::take_click(DialogEvent& event) {
    if (!m_mouse) return false;
    for (uint16_t button = 0; button < 2; ++button) {
        machine::Registers r = mouse_call(m_context.machine, m_on_release ? 0x06 : 0x05, button);
        if (r.bx == 0) continue;
        event.kind = DialogEvent::Kind::Click;
        event.button = button;
        event.col = r.cx / 8;
        event.row = r.dx / 8;
        event.x = r.cx;
        event.y = r.dx;
        return true;
    }
    return false;
}

DialogEvent DialogInput::next() {
    auto& m = m_context.machine;
    const uint16_t check = m_context.enhanced_keyboard ? 0x1100 : 0x0100;
    const uint16_t read = m_context.enhanced_keyboard ? 0x1000 : 0x0000;
    DialogEvent event;
    if (m_mouse) mouse_call(m, 0x01);
    struct HideAgain {
        machine::Machine& m;
        bool mouse;
        ~HideAgain() {
            if (mouse) mouse_call(m, 0x02);
        }
    } hide_again{m, m_mouse};
    for (;;) {
        m.service();
        // The pointer's place first: a key typed after a move acts on what
        // the pointer is over now.
        if (take_click(event) || take_move(event)) return event;
        machine::Registers r;
        r.ax = check;
        m.interrupts().raise(0x16, r);
        if (!r.zero()) {
            r.ax = read;
            m.interrupts().raise(0x16, r);
            event.kind = DialogEvent::Kind::Key;
            event.key = plain_key(r.ax);
            return event;
        }
        if (take_click(event) || take_move(event)) return event;
        // Without a host no event can ever come.
        if (!m.host()) throw machine::MachineStop{0};
        m.wait_for_event(-1);
    }
}

}  // namespace lyn::gui
