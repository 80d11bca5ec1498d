// The mouse driver on interrupt 33h: position in virtual coordinates, button
// counts, ranges, the event handler and the software text pointer.
//
// Virtual coordinates: in text modes 8 per character cell (640 x 200 on an
// 80 x 25 screen); in graphics modes the pixel, with x doubled in the
// 320-pixel-wide modes. The text pointer changes a cell in video memory:
// its new word is (old AND screen mask) XOR cursor mask.
#pragma once
#include <array>
#include <cstdint>

#include "machine/far_ptr.h"
#include "machine/host_port.h"
#include "machine/registers.h"

namespace lyn::machine {

class Machine;

// Bits of the event handler's call mask and of the condition it is given in AX.
namespace mouse_event {
inline constexpr uint16_t kMoved = 0x01;
inline constexpr uint16_t kLeftPressed = 0x02;
inline constexpr uint16_t kLeftReleased = 0x04;
inline constexpr uint16_t kRightPressed = 0x08;
inline constexpr uint16_t kRightReleased = 0x10;
inline constexpr uint16_t kMiddlePressed = 0x20;
inline constexpr uint16_t kMiddleReleased = 0x40;
}  // namespace mouse_event

class MouseDriver {
public:
    static constexpr uint16_t kVersion = 0x0626;  // BCD, major high

    explicit MouseDriver(Machine& machine);
    // Hooks 33h and joins the machine's event sink; with buttons 0 (no mouse)
    // nothing is hooked and 33h stays at the shared IRET.
    void attach(uint8_t buttons);

    void int33(Registers& regs);
    // A mouse event from the host, in emulated screen pixels.
    void on_event(const HostEvent& event);

    bool installed() const { return m_buttons_count != 0; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    uint8_t buttons() const { return m_buttons; }
    bool pointer_visible() const { return m_show_count >= 0; }

private:
    struct Counts {
        uint16_t presses = 0, releases = 0;
        int press_x = 0, press_y = 0, release_x = 0, release_y = 0;
    };

    void reset(bool hardware);
    void set_default_ranges();
    void show();
    void hide();
    void set_position(int x, int y);
    void buttons_changed(uint8_t now, uint16_t& condition);
    void call_handler(uint16_t condition);
    void report_counts(Registers& regs, bool presses);
    void set_range(bool vertical, int a, int b);

    // ---- the text pointer ----
    bool text_mode() const;
    void draw_pointer();
    void tell_host_about_motion();
    void erase_pointer();
    // Emulated screen pixels to virtual coordinates in the current mode.
    void from_screen_pixels(int px, int py, int& x, int& y) const;
    int virtual_width() const;
    int virtual_height() const;

    Machine& m_machine;
    uint8_t m_buttons_count = 0;
    int m_x = 0, m_y = 0;
    uint8_t m_buttons = 0;
    int m_show_count = -1;  // the pointer shows at 0
    int m_min_x = 0, m_max_x = 639, m_min_y = 0, m_max_y = 199;
    std::array<Counts, 3> m_counts{};
    int16_t m_mickeys_x = 0, m_mickeys_y = 0;  // since the last read of 0Bh
    int m_mickey_remainder_x = 0, m_mickey_remainder_y = 0;
    uint16_t m_mickeys_per_8_x = 8, m_mickeys_per_8_y = 16;
    uint16_t m_sensitivity_x = 50, m_sensitivity_y = 50, m_double_speed = 50;
    uint16_t m_handler_mask = 0;
    FarPtr m_handler{};
    uint16_t m_screen_mask = 0x77FF, m_cursor_mask = 0x7700;
    bool m_hardware_text_cursor = false;  // function 0Ah with BX = 1: the pointer is not drawn

    // The cell the pointer changed: where, what it held, what the pointer put there.
    bool m_host_mouse_seen = false;
    bool m_motion_told =
        false;  // the host was told the handler wants motion  // the host reported the mouse at least once
    bool m_drawn = false;
    uint32_t m_drawn_at = 0;
    uint16_t m_saved_cell = 0;
    uint16_t m_drawn_cell = 0;
    uint8_t m_drawn_mode = 0;
};

}  // namespace lyn::machine
