// The BIOS: data area at 0040h, ROM (fonts, date, model), video (10h),
// keyboard (16h), time of day (1Ah) and the timer tick (08h, 1Ch).
//
// ROM layout, segment F000h:
//   A000  8x8 font, 256 characters (its upper half at A400 is the 1Fh vector)
//   A800  8x14 font            B600  8x16 font
//   C600  empty alternate-font tables (9-dot replacements)
//   E000  native service stubs (interrupt_table)
//   F000  configuration table (15h/C0h)
//   FA6E  8x8 font, characters 0-127, where the PC BIOS keeps it
//   FFF5  BIOS date MM/DD/YY   FFFE  model byte
#pragma once
#include <cstdint>

#include "machine/far_ptr.h"
#include "machine/keyboard.h"
#include "machine/pit8254.h"
#include "machine/registers.h"

namespace lyn::machine {

class Machine;

namespace rom {
inline constexpr FarPtr kFont8x8{0xA000, 0xF000};
inline constexpr FarPtr kFont8x8Upper{0xA400, 0xF000};
inline constexpr FarPtr kFont8x14{0xA800, 0xF000};
inline constexpr FarPtr kFont8x16{0xB600, 0xF000};
inline constexpr FarPtr kAlternateFonts{0xC600, 0xF000};
inline constexpr FarPtr kConfigTable{0xF000, 0xF000};
inline constexpr FarPtr kFont8x8Lower{0xFA6E, 0xF000};
inline constexpr FarPtr kDate{0xFFF5, 0xF000};
inline constexpr FarPtr kModel{0xFFFE, 0xF000};
}  // namespace rom

class Bios {
public:
    explicit Bios(Machine& machine);
    // Fills the data area and the ROM, starts the timer and keyboard, hooks
    // 08h, 10h, 16h and 1Ah, and sets the first video mode (7 on monochrome
    // displays, else 3).
    void attach();

    void int10(Registers& regs);
    void int16(Registers& regs) { m_keyboard.int16(regs); }
    void int1a(Registers& regs);
    void int14(Registers& regs);
    void int15(Registers& regs);
    void int17(Registers& regs);
    // Print screen (05h): the text of the screen to the first printer.
    void print_screen();
    // One timer tick (INT 8): updates the tick count, calls INT 1Ch.
    void timer_tick();

    Pit8254& pit() { return m_pit; }
    Keyboard& keyboard() { return m_keyboard; }

    // ---- video services, also reachable through int10 ----
    // AL of function 00h: bit 7 keeps video memory (EGA/VGA). False when the
    // adapter has no such mode; nothing changes then.
    bool set_video_mode(uint8_t mode);
    // Loads a ROM text font (8, 14 or 16 lines) and sets rows from it (EGA/VGA text modes).
    bool load_text_font(int char_height);
    void set_cursor_shape(uint16_t shape);  // start line high, end line low; bit 13 hides it
    void set_cursor_position(uint8_t page, uint8_t row, uint8_t col);
    uint16_t cursor_position(uint8_t page);  // row high, column low
    void set_active_page(uint8_t page);
    void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
    void write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count, bool keep_attr);
    uint16_t read_char_attr(uint8_t page);
    void teletype(uint8_t ch);
    void set_blink(bool blink);
    // Ticks since midnight as the machine clock gives them now.
    uint32_t sync_tick_count();

private:
    void fill_data_area();
    void attach_services();
    void fill_rom();
    uint32_t page_address(uint8_t page);
    int page_count();
    uint16_t page_bytes();
    void sync_cursor();
    void apply_text_font_height(int char_height);
    void put_char(uint8_t page, uint8_t ch, uint8_t attr, bool with_attr);
    void palette_service(Registers& regs);
    void set_graphics_palette(uint8_t mode);
    // ---- graphics modes (bios_int10_graphics.cpp) ----
    void write_pixel(int x, int y, uint8_t colour);  // bit 7 exclusive-ors
    uint8_t read_pixel(int x, int y);
    void draw_glyph(int col, int row, uint8_t ch, uint8_t colour);
    void scroll_graphics(bool up, int lines, uint8_t fill, int top, int left, int bottom, int right);
    void font_service(Registers& regs);
    void write_string(Registers& regs);
    void anchor_ticks();

    Machine& m_machine;
    Pit8254 m_pit;
    Keyboard m_keyboard;
    Pit8254::Clock::time_point m_tick_anchor_time{};
    double m_tick_anchor = 0;  // ticks since midnight at the anchor time
};

}  // namespace lyn::machine
