// The system-drawn pointer: its filter on 33h, its event handler and drawing.
#include "runtime/core/system_pointer.h"

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime {

namespace {

// Draws the mouse pointer in software on planar graphics screens by standing between the program
// and the mouse driver. Once installed, a filter on interrupt 33h answers the show, hide and
// position calls from its own state and passes the others to the saved vector, while an event
// handler stores each movement and redraws the pointer. The pointer is drawn with exclusive-or, so
// drawing and erasing must strictly alternate at the same spot; drawn_y holds a marker while
// nothing is drawn.
constexpr uint16_t kEventMask = 0x1F;  // movement, left and right presses and releases
// Exclusive-or with 15 inverts all four colour bits: 0 turns to 15, and 5 to 10.
constexpr uint8_t kPointerColour = 15;

// These are the 320-column modes, in which the driver still counts x over 640, so callers halve
// it: 301 becomes pixel 150. The top bit of the mode byte is masked off first.
bool narrow_mode(Run& r) {
    switch (r.machine.memory().read8(machine::bda::kVideoMode) & 0x7F) {
        case 4:
        case 5:
        case 13:
        case 19: return true;
        default: return false;
    }
}

void draw_at(Run& r, const SystemPointer& p, int x, int y) {
    graphics::GraphicsState& g = graphics::graphics(r);
    const uint8_t write_mode = g.write_mode;
    graphics::set_write_mode(g, graphics::kExclusiveOr);
    system_pointer_pixels(p.shape, x, y, g.screen.x2 + 1, g.screen.y2 + 1,
                          [&g](int px, int py) { g.driver.set_pixel(g, px, py, kPointerColour); });
    graphics::set_write_mode(g, write_mode);
}

void draw(Run& r, SystemPointer& p) {
    // A second draw at the same place would wipe the pointer out, so nothing happens while it is
    // drawn.
    if (p.drawn_y != SystemPointer::kNotDrawn) return;
    p.drawn_x = narrow_mode(r) ? p.x / 2 : p.x;
    p.drawn_y = p.y;
    draw_at(r, p, p.drawn_x, p.drawn_y);
}

void erase(Run& r, SystemPointer& p) {
    if (p.drawn_y == SystemPointer::kNotDrawn) return;
    // Uses the position of the last draw, not the current one; the same pixels drawn again bring
    // back the picture beneath.
    draw_at(r, p, p.drawn_x, p.drawn_y);
    p.drawn_y = SystemPointer::kNotDrawn;
}

// The driver's event handler: new position and buttons.
void on_mouse_event(SystemPointer& p, machine::Registers& regs) {
    p.buttons = regs.bx;
    p.x = static_cast<int16_t>(regs.cx);
    p.y = static_cast<int16_t>(regs.dx);
    Run& r = *p.run;
    // The position and buttons are stored even while the pointer is hidden, so the next show puts
    // it in the right place.
    if (p.counter != 1 || !system_pointer_mode(r)) return;
    const int x = narrow_mode(r) ? p.x / 2 : p.x;
    if (x == p.drawn_x && p.y == p.drawn_y) return;
    erase(r, p);
    draw(r, p);
}

void filter(SystemPointer& p, machine::Registers& regs) {
    Run& r = *p.run;
    // On a screen of another mode (the editor's) the driver answers itself.
    if (!system_pointer_mode(r)) {
        r.machine.interrupts().call(p.saved_vector, regs);
        return;
    }
    switch (regs.ax) {
        case 0x01:
            // The counter never rises above 1, so extra shows have no effect, whereas hides add
            // up. After two hides it is -1, and it takes two shows to draw the pointer again.
            if (++p.counter > 0) {
                p.counter = 1;
                draw(r, p);
            }
            break;
        case 0x02:
            // Erases only on the step from 1 to 0; further hides just count down.
            if (--p.counter == 0) erase(r, p);
            break;
        case 0x03:
            regs.bx = p.buttons;
            regs.cx = static_cast<uint16_t>(p.x);
            regs.dx = static_cast<uint16_t>(p.y);
            break;
        default: r.machine.interrupts().call(p.saved_vector, regs); break;
    }
}

machine::Registers driver_call(Run& r, uint16_t function) {
    machine::Registers regs;
    regs.ax = function;
    r.machine.interrupts().raise(0x33, regs);
    return regs;
}

}  // namespace

bool system_pointer_mode(Run& r) {
    if (r.machine.video().is_text_mode()) return false;
    return graphics::graphics(r).driver_class == graphics::DriverClass::Planar;
}

void install_system_pointer(Run& r, SystemPointer& p, int shape, bool shown) {
    auto& ints = r.machine.interrupts();
    p.run = &r;
    // The native handlers are made once and hold p by reference, so p must stay at the same
    // address for as long as they can be called.
    if (p.filter.is_null()) {
        p.filter = ints.install_native([&p](machine::Registers& regs) { filter(p, regs); });
        p.handler = ints.install_native([&p](machine::Registers& regs) { on_mouse_event(p, regs); });
    }
    // Goes through whatever 33h points at: the driver on a first install, the filter on a repeated
    // one. Either way the pointer on the screen is taken away before the state is reset.
    if (shown) driver_call(r, 0x02);
    p.counter = 0;
    p.drawn_y = SystemPointer::kNotDrawn;
    machine::Registers pos = driver_call(r, 0x03);
    p.buttons = pos.bx;
    p.x = static_cast<int16_t>(pos.cx);
    p.y = static_cast<int16_t>(pos.dx);
    p.shape = shape;
    machine::Registers handler;
    handler.ax = 0x0C;
    handler.cx = kEventMask;
    handler.dx = p.handler.offset;
    handler.es = p.handler.segment;
    ints.raise(0x33, handler);
    // On a repeated install the vector is already the filter; saving it again would make the
    // filter call itself.
    if (!p.installed) {
        p.saved_vector = ints.vector(0x33);
        ints.set_vector(0x33, p.filter);
        p.installed = true;
    }
    // Now reaches the filter, which raises the counter from 0 to 1 and draws the pointer.
    if (shown) driver_call(r, 0x01);
}

void drop_system_pointer(machine::Machine& m, SystemPointer& p) {
    if (!p.installed) return;
    // Only the vector and the event handler are undone here; nothing is erased from the screen.
    m.interrupts().set_vector(0x33, p.saved_vector);
    p.installed = false;
    machine::Registers cancel;
    cancel.ax = 0x0C;
    m.interrupts().raise(0x33, cancel);
}

void remove_system_pointer(Run& r, SystemPointer& p) {
    if (!p.installed) return;
    auto& ints = r.machine.interrupts();
    const bool drawn = p.drawn_y != SystemPointer::kNotDrawn;
    // The hide has to go through the filter while it is still installed, so that the drawn pointer
    // is erased.
    if (drawn) driver_call(r, 0x02);
    ints.set_vector(0x33, p.saved_vector);
    p.installed = false;
    p.counter = 0;
    // With the vector restored, this show reaches the driver, whose own pointer takes over.
    if (drawn) driver_call(r, 0x01);
    machine::Registers cancel;
    cancel.ax = 0x0C;
    ints.raise(0x33, cancel);
}

}  // namespace lyn::runtime
