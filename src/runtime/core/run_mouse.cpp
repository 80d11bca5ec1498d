// The run-time's mouse: set-up per screen mode, showing and hiding, readings
// and pointer shapes, over the driver's interrupt 33h.
#include "runtime/core/run_mouse.h"

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/core/mouse_shapes.h"
#include "runtime/run_state.h"
#include "runtime/core/system_pointer.h"
#include "machine/dos_blocks.h"

namespace lyn::runtime {

namespace {

constexpr uint8_t kIret = 0xCF;

struct MouseRecord {
    explicit MouseRecord(machine::Machine& m) : machine(m) {}
    ~MouseRecord() { drop_system_pointer(machine, system_pointer); }
    MouseRecord(const MouseRecord&) = delete;
    MouseRecord& operator=(const MouseRecord&) = delete;

    machine::Machine& machine;
    MouseState state;
    FarPtr shape_buffer;  // a DOS block the driver reads shapes from (function 9)
    SystemPointer system_pointer;
};

machine::Registers driver_call(Run& r, uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    machine::Registers regs;
    regs.ax = function;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    r.machine.interrupts().raise(0x33, regs);
    return regs;
}

// A null vector, the unhooked IRET or foreign code that starts with an IRET
// is no driver; a native service's stub is an IRET too, and is one.
bool driver_installed(Run& r) {
    auto& ints = r.machine.interrupts();
    FarPtr v = ints.vector(0x33);
    if (v.is_null() || v == machine::InterruptTable::unhooked(0x33)) return false;
    return ints.is_native(v) || r.machine.memory().read8(v.linear()) != kIret;
}

// The BIOS modes 320 pixels wide, where the driver counts 640 positions across.
bool narrow_mode(Run& r) {
    switch (r.machine.memory().read8(machine::bda::kVideoMode)) {
        case 4:
        case 5:
        case 13:
        case 19: return true;
        default: return false;
    }
}

bool text_mode(Run& r) { return r.machine.video().is_text_mode(); }

MouseRecord& record(Run& r) {
    if (!r.mouse) {
        r.mouse = std::make_shared<MouseRecord>(r.machine);
        mouse_set_up(r);
    }
    return *static_cast<MouseRecord*>(r.mouse.get());
}

void apply_shape(Run& r, MouseRecord& rec) {
    MouseState& s = rec.state;
    if (!s.shape_given) return;
    const uint32_t n = s.shape;
    // A later set-up applies the low word again as a number.
    s.shape &= 0xFFFF;
    if (!s.present) return;
    if (text_mode(r)) {
        driver_call(r, 0x0A, 0, static_cast<uint16_t>((n & 0xFF) << 8 | 0xFF), static_cast<uint16_t>(n & 0xFF00));
        return;
    }
    const uint16_t low = static_cast<uint16_t>(n), high = static_cast<uint16_t>(n >> 16);
    remove_system_pointer(r, rec.system_pointer);
    // Shapes 100 to 108 belong to the system-drawn pointer of the planar
    // modes; the driver's pointer keeps its shape elsewhere.
    if (low >= 100 && low <= 108) {
        if (system_pointer_mode(r)) install_system_pointer(r, rec.system_pointer, low, s.shown);
        return;
    }
    uint8_t shape[kMouseShapeBytes];
    if (high == 0) {
        const uint8_t* built_in = built_in_mouse_shape(low & 7);
        std::copy(built_in, built_in + kMouseShapeBytes, shape);
    } else {
        FarPtr at{low, high};
        for (uint16_t i = 0; i < kMouseShapeBytes; ++i) shape[i] = r.machine.memory().read8((at + i).linear());
    }
    if (rec.shape_buffer.is_null()) {
        rec.shape_buffer = machine::allocate_block(r.machine, 64);
        if (rec.shape_buffer.is_null()) return;  // no room: the pointer keeps its shape
    }
    // The driver's screen mask is the complement of the pointer's area.
    for (uint16_t i = 0; i < 64; ++i) {
        uint8_t b = shape[4 + i];
        r.machine.memory().write8((rec.shape_buffer + i).linear(), static_cast<uint8_t>(i < 32 ? ~b : b));
    }
    machine::Registers regs;
    regs.ax = 0x09;
    regs.bx = static_cast<uint16_t>(shape[0] | shape[1] << 8);
    regs.cx = static_cast<uint16_t>(shape[2] | shape[3] << 8);
    regs.dx = rec.shape_buffer.offset;
    regs.es = rec.shape_buffer.segment;
    r.machine.interrupts().raise(0x33, regs);
}

}  // namespace

MouseState& mouse(Run& r) { return record(r).state; }

void mouse_set_up(Run& r) {
    if (!r.mouse) {
        record(r);  // its making sets up
        return;
    }
    MouseRecord& rec = *static_cast<MouseRecord*>(r.mouse.get());
    MouseState& s = rec.state;
    if (!driver_installed(r)) return;
    if (s.found) {
        mouse_remove(r);
        machine::Registers regs = driver_call(r, 0x2E, 0);
        if (regs.ax != 0x2E) {
            if (s.shown) driver_call(r, 0x02);
        } else {
            s.present = driver_call(r, 0x00).ax != 0;
        }
    } else {
        s.present = driver_call(r, 0x00).ax != 0;
        s.found = true;
    }
    s.shown = false;
    if (s.present && !text_mode(r)) {
        const auto& mode = r.machine.video().mode();
        int width = mode.width_px, height = mode.height_px;
        if (narrow_mode(r)) width *= 2;
        driver_call(r, 0x07, 0, 0, static_cast<uint16_t>(width - 1));
        driver_call(r, 0x08, 0, 0, static_cast<uint16_t>(height - 1));
    }
    s.wanted = true;
    apply_shape(r, rec);
}

void mouse_show(Run& r) {
    MouseState& s = mouse(r);
    if (!s.present || s.shown) return;
    driver_call(r, 0x01);
    s.shown = true;
}

void mouse_hide(Run& r) {
    MouseState& s = mouse(r);
    if (!s.present || !s.shown) return;
    driver_call(r, 0x02);
    s.shown = false;
}

MouseState& mouse_read(Run& r) {
    MouseState& s = mouse(r);
    if (s.wanted) mouse_show(r);
    if (!s.present) {
        s.x = s.y = 0;
        s.buttons = 0;
        return s;
    }
    machine::Registers regs = driver_call(r, 0x03);
    s.buttons = regs.bx;
    s.x = static_cast<int16_t>(narrow_mode(r) ? static_cast<int16_t>(regs.cx) / 2 : static_cast<int16_t>(regs.cx));
    s.y = static_cast<int16_t>(regs.dx);
    s.shift_flags = r.machine.memory().read16(machine::bda::kShiftFlags);
    return s;
}

void mouse_define(Run& r, uint32_t shape) {
    MouseRecord& rec = record(r);
    if (!rec.state.present) return;
    rec.state.shape = shape;
    rec.state.shape_given = true;
    apply_shape(r, rec);
}

void mouse_remove(Run& r) {
    if (r.mouse) remove_system_pointer(r, static_cast<MouseRecord*>(r.mouse.get())->system_pointer);
}

}  // namespace lyn::runtime
