// The display adapter's picture: the text view for character hosts, pixels
// through the current font for graphical hosts, and the change counter.
#include <algorithm>
#include <cstring>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine/video.h"

namespace lyn::machine {

namespace {

// Turns video memory and the CRTC registers into a character view or a pixel frame, and tells a
// host when to redraw. Text frames are built on the same view that character hosts get, so the two
// agree on cells and cursor; graphics modes branch off to render_graphics. The change counter
// works by hashing what the picture is made from, including the blink phases, and comparing the
// hash with the last one.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kMonoNormal = 0xFFAAAAAAu;
constexpr uint32_t kMonoBright = 0xFFFFFFFFu;

// Blinking runs off the tick count, so that a scripted session blinks the
// same way every time: the cursor changes every 4 ticks, characters every 8.
constexpr uint32_t kCursorBlinkTicks = 4;
constexpr uint32_t kCharBlinkTicks = 8;

struct CellColours {
    uint32_t fg, bg;
    bool underline;
};

CellColours mono_colours(uint8_t attr, bool blink_enabled) {
    // Dropping bits 3 and 7 lets the bright and blink variants share the special cases: 08h and
    // 80h count as 00h, 78h as 70h. Every other attribute, such as 17h, shows as light on dark.
    uint8_t low = attr & 0x77;
    bool bright_bg = !blink_enabled && (attr & 0x80);
    if (low == 0x00) return {kBlack, bright_bg ? kMonoNormal : kBlack, false};
    if (low == 0x70) return {kBlack, bright_bg ? kMonoBright : kMonoNormal, false};
    // Blue as foreground means underline here: 01h is normal underlined, 09h bright underlined.
    return {(attr & 0x08) ? kMonoBright : kMonoNormal, bright_bg ? kMonoNormal : kBlack, (attr & 0x07) == 0x01};
}

// One step of an FNV-style hash over a whole 64-bit value; the product wraps, and the order of
// calls affects the result.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v;
    return h * 0x100000001B3ull;
}

}  // namespace

TextScreenView Video::text_view() const {
    TextScreenView view;
    view.cols = m_cols;
    view.rows = m_rows;
    // Blank cells (space, attribute 07h) give a graphics mode a full-sized view too, since it
    // returns before memory is read.
    view.cells.assign(static_cast<size_t>(m_cols * m_rows), 0x0720);
    view.blink_enabled = m_blink_enabled;
    view.monochrome = m_mono_display || m_mode->mono_crtc;
    view.cursor_start = m_crtc[crtc_reg::kCursorStart] & 0x1F;
    view.cursor_end = m_crtc[crtc_reg::kCursorEnd] & 0x1F;
    if (!is_text_mode()) {
        view.cursor_visible = false;
        return view;
    }
    auto& mem = m_machine.memory();
    uint32_t base = display_base();
    for (size_t i = 0; i < view.cells.size(); ++i) view.cells[i] = mem.read16(base + static_cast<uint32_t>(i * 2));
    // Both values are 16-bit and widen to int, so a cursor before the displayed start gives a
    // negative number, which hides it below.
    int location = cursor_location() - start_address();
    view.cursor_row = location / std::max(m_cols, 1);
    view.cursor_col = location % std::max(m_cols, 1);
    bool on = !(m_crtc[crtc_reg::kCursorStart] & 0x20);
    // On EGA and VGA a start line past the end line hides the cursor; on the other adapters it
    // stays visible and render wraps it round.
    if (m_adapter->ega_class && view.cursor_start > view.cursor_end) on = false;
    view.cursor_visible = on && location >= 0 && view.cursor_row < m_rows;
    return view;
}

void Video::render(PixelFrame& frame) const {
    if (!is_text_mode()) return render_graphics(frame);
    TextScreenView view = text_view();
    // Nine pixels make 80 columns 720 wide in mode 7.
    const int cell_w = m_mode->number == 7 ? 9 : 8;
    const int cell_h = m_char_height;
    frame.width = view.cols * cell_w;
    frame.height = view.rows * cell_h;
    frame.pixels.resize(static_cast<size_t>(frame.width * frame.height));
    uint32_t ticks = m_machine.memory().read32(bda::kTickCount);
    // Characters show in ticks 0-7 and hide in 8-15; the cursor shows in 0-3 and hides in 4-7.
    bool chars_shown = (ticks / kCharBlinkTicks) % 2 == 0;
    bool cursor_shown = view.cursor_visible && (ticks / kCursorBlinkTicks) % 2 == 0;
    const bool mono = m_mode->mono_crtc;

    for (int row = 0; row < view.rows; ++row) {
        for (int col = 0; col < view.cols; ++col) {
            uint16_t cell = view.cells[static_cast<size_t>(row * view.cols + col)];
            uint8_t code = static_cast<uint8_t>(cell);
            uint8_t attr = static_cast<uint8_t>(cell >> 8);
            CellColours c;
            if (mono) {
                c = mono_colours(attr, m_blink_enabled);
            } else {
                c.fg = colour_rgb(attr & 0x0F);
                // Bit 7 is either blink or background intensity: 9Eh is yellow on colour 1 and
                // blinking, or on colour 9 and steady.
                c.bg = colour_rgb(m_blink_enabled ? (attr >> 4) & 0x07 : attr >> 4);
                c.underline = false;
            }
            if (m_blink_enabled && (attr & 0x80) && !chars_shown) {
                c.fg = c.bg;
                c.underline = false;
            }
            bool is_cursor_cell = cursor_shown && row == view.cursor_row && col == view.cursor_col;
            // Line-drawing characters stretch into the ninth column.
            bool stretch = cell_w == 9 && code >= 0xC0 && code <= 0xDF;
            const uint8_t* g = glyph(code);
            for (int y = 0; y < cell_h; ++y) {
                unsigned bits = g[y];
                if (c.underline && y == cell_h - 1) bits = 0xFF;
                bool cursor_line = false;
                if (is_cursor_cell) {
                    int s = view.cursor_start, e = view.cursor_end;
                    cursor_line = s <= e ? (y >= s && y <= e) : (y >= s || y <= e);
                }
                uint32_t* out = &frame.pixels[static_cast<size_t>((row * cell_h + y) * frame.width + col * cell_w)];
                for (int x = 0; x < 8; ++x) out[x] = (cursor_line || (bits & (0x80u >> x))) ? c.fg : c.bg;
                // The glyph has only eight bits, so the ninth pixel repeats the eighth for
                // line-drawing codes and is background otherwise.
                if (cell_w == 9) out[8] = (cursor_line || (stretch && (bits & 1))) ? c.fg : c.bg;
            }
        }
    }
}

uint64_t Video::screen_checksum() const {
    uint64_t h = 0xCBF29CE484222325ull;
    h = mix(h, m_mode->number);
    h = mix(h, (uint64_t{static_cast<uint32_t>(m_cols)} << 32) | static_cast<uint32_t>(m_rows));
    h = mix(h, (uint64_t{start_address()} << 16) | cursor_location());
    h = mix(h, (uint64_t{m_crtc[crtc_reg::kCursorStart]} << 8) | m_crtc[crtc_reg::kCursorEnd]);
    if (!is_text_mode()) return graphics_checksum(h);
    auto& mem = m_machine.memory();
    uint32_t base = display_base();
    uint32_t bytes = static_cast<uint32_t>(m_cols * m_rows * 2);
    bool any_blink = false;
    std::array<uint8_t, 512> chunk;
    for (uint32_t done = 0; done < bytes;) {
        uint32_t n = std::min<uint32_t>(bytes - done, static_cast<uint32_t>(chunk.size()));
        mem.read_block(base + done, chunk.data(), n);
        // Whole 8-byte words keep this cheap, as it runs on each generation() call; the loop after
        // it takes a remainder of up to 7 bytes.
        for (uint32_t i = 0; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, &chunk[i], 8);
            h = mix(h, word);
            // The mask picks bit 7 of four attribute bytes at once, which relies on a
            // little-endian host.
            any_blink |= (word & 0x8000800080008000ull) != 0;
        }
        for (uint32_t i = n & ~7u; i < n; ++i) h = mix(h, chunk[i]);
        done += n;
    }
    // The picture also changes while something blinks.
    uint32_t ticks = mem.read32(bda::kTickCount);
    // Only a phase that can be seen is mixed in, so a still screen with the cursor off keeps its
    // checksum as ticks pass.
    if (!(m_crtc[crtc_reg::kCursorStart] & 0x20)) h = mix(h, (ticks / kCursorBlinkTicks) & 1);
    // Adding 2 gives 2 or 3, distinct from the cursor's 0 or 1.
    if (any_blink && m_blink_enabled) h = mix(h, ((ticks / kCharBlinkTicks) & 1) + 2);
    return h;
}

// The counter moves only when asked, hence the mutable members. The checksum leaves out font and
// palette, so a change there alone needs touch() to be noticed.
uint64_t Video::generation() const {
    uint64_t sum = screen_checksum();
    if (sum != m_last_checksum) {
        m_last_checksum = sum;
        ++m_generation;
    }
    return m_generation;
}

}  // namespace lyn::machine
