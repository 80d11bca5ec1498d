// The display adapter: its registers (6845 CRTC, mode control, status,
// palette, character generator) and the picture it makes of video memory.
// The BIOS (bios_int10.cpp) programs it; programs may reach the same
// registers through the I/O ports, and the host sees it as a Display.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>

#include "machine/host_port.h"
#include "machine/vga_planar.h"
#include "machine/video_modes.h"

namespace lyn::machine {

class Machine;

// CRTC registers the BIOS and the view use.
namespace crtc_reg {
inline constexpr uint8_t kHorizontalDisplayed = 0x01;
inline constexpr uint8_t kMaxScanLine = 0x09;
inline constexpr uint8_t kCursorStart = 0x0A;  // bit 5: cursor off
inline constexpr uint8_t kCursorEnd = 0x0B;
inline constexpr uint8_t kStartHigh = 0x0C;
inline constexpr uint8_t kStartLow = 0x0D;
inline constexpr uint8_t kCursorHigh = 0x0E;
inline constexpr uint8_t kCursorLow = 0x0F;
}  // namespace crtc_reg

class Video : public Display {
public:
    explicit Video(Machine& machine);
    void attach();  // registers the adapter's I/O ports

    // ---- Display ----
    bool is_text_mode() const override { return m_mode->kind == ModeKind::Text && !hercules_graphics(); }
    TextScreenView text_view() const override;
    void render(PixelFrame& frame) const override;
    uint64_t generation() const override;
    void touch() { ++m_generation; }

    // ---- the adapter ----
    const AdapterFacts& adapter() const { return *m_adapter; }
    bool mono_display() const { return m_mono_display; }
    const VideoMode& mode() const { return *m_mode; }
    // Switches the hardware to a mode: CRTC base, start address 0, cursor home.
    void program_mode(const VideoMode& mode);
    // Text geometry as the BIOS set it (rows follow the font on EGA/VGA).
    void set_text_geometry(int cols, int rows, int char_height);
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    int char_height() const { return m_char_height; }
    uint16_t crtc_base() const { return m_mode->mono_crtc ? 0x3B4 : 0x3D4; }
    // Linear address of the picture's first byte (segment plus start address).
    uint32_t display_base() const;

    // ---- EGA/VGA planes at A000h, Hercules graphics ----
    PlanarMemory& planar() { return m_planar; }
    const PlanarMemory& planar() const { return m_planar; }
    // The Hercules card shows 720 x 348 graphics: mode control bit 1, allowed by the configuration switch.
    bool hercules_graphics() const {
        return m_adapter->model == AdapterModel::Hercules && (m_mode_control & 0x02) && (m_hercules_config & 0x01);
    }
    uint8_t colour_select() const { return m_colour_select; }
    void set_colour_select(uint8_t value);

    // ---- CRTC ----
    uint8_t crtc(uint8_t reg) const { return m_crtc[reg & 0x1F]; }
    void set_crtc(uint8_t reg, uint8_t value);
    uint16_t start_address() const;  // in words
    void set_start_address(uint16_t words);
    uint16_t cursor_location() const;  // in words from the start of video memory
    void set_cursor_location(uint16_t words);
    void set_cursor_lines(uint8_t start, uint8_t end);  // CRTC 0Ah/0Bh as written

    // ---- character generator: 256 glyphs of up to 32 lines ----
    void load_glyphs(const uint8_t* glyphs, int first, int count, int bytes_per_char);
    const uint8_t* glyph(uint8_t code) const { return &m_font[size_t{code} * 32]; }

    // ---- colours ----
    bool blink_enabled() const { return m_blink_enabled; }
    void set_blink_enabled(bool on);
    uint8_t mode_control() const { return m_mode_control; }
    void set_mode_control(uint8_t value);
    // Palette registers 0-15 and the overscan register at 16 (EGA/VGA).
    uint8_t palette_register(int index) const { return m_palette[static_cast<size_t>(index) % 17]; }
    void set_palette_register(int index, uint8_t value);
    // VGA DAC, 6 bits per component.
    std::array<uint8_t, 3> dac(int index) const { return m_dac[static_cast<size_t>(index) & 0xFF]; }
    void set_dac(int index, uint8_t red, uint8_t green, uint8_t blue);
    // 0xAARRGGBB of text colour 0-15 through the palette (and the DAC on VGA).
    uint32_t colour_rgb(int colour) const;
    uint32_t dac_rgb(int index) const;
    // The BIOS's 256-colour palette of the 256-colour mode.
    void load_default_dac();

private:
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);
    uint8_t read_status(bool mono);
    bool crtc_answers(uint16_t port) const;
    void reset_palette();
    std::array<uint8_t, 3> decode_palette_value(uint8_t value) const;
    uint64_t screen_checksum() const;
    uint64_t graphics_checksum(uint64_t h) const;
    uint8_t attribute_register(uint8_t index) const;
    void set_attribute_register(uint8_t index, uint8_t value);
    void render_graphics(PixelFrame& frame) const;
    uint32_t cga_colour(int pixel, bool four_colour) const;

    Machine& m_machine;
    PlanarMemory m_planar;
    const AdapterFacts* m_adapter;
    bool m_mono_display;
    bool m_cga_lines = false;  // a 200-line mode: palette values are IRGB
    const VideoMode* m_mode;
    int m_cols = 80, m_rows = 25, m_char_height = 16;

    std::array<uint8_t, 32> m_crtc{};
    uint8_t m_crtc_index = 0;
    uint8_t m_mode_control = 0x29;
    uint8_t m_colour_select = 0x30;
    uint8_t m_hercules_config = 0;
    bool m_blink_enabled = true;
    std::array<uint8_t, 17> m_palette{};
    std::array<std::array<uint8_t, 3>, 256> m_dac{};
    uint8_t m_dac_write_index = 0, m_dac_read_index = 0, m_dac_component = 0;
    uint8_t m_sequencer_index = 0, m_graphics_index = 0;
    uint8_t m_attribute_index = 0;
    bool m_attribute_flip = false;  // false: the next 3C0h write is an index
    std::array<uint8_t, 256 * 32> m_font{};

    std::chrono::steady_clock::time_point m_power_on;
    uint32_t m_status_reads = 0;

    mutable uint64_t m_generation = 1;
    mutable uint64_t m_last_checksum = 0;
};

}  // namespace lyn::machine
