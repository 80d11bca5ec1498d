// The BIOS video services, interrupt 10h, for text modes: mode set, cursor,
// pages, scrolling, characters, teletype, palette, fonts and adapter queries.
#include <algorithm>
#include <array>

#include "machine/bios.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine/rom_fonts.h"

namespace lyn::machine {

namespace {

constexpr double kBellHz = 896.0;
constexpr int kBellTicks = 5;

// Value of the mode control register (3x8h) per mode, as the BIOS writes it.
uint8_t mode_control_value(uint8_t mode) {
    // clang-format off
    //                                  mode 0     1     2     3     4     5     6     7
    static constexpr uint8_t kValues[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
    // clang-format on
    return mode < 8 ? kValues[mode] : 0x29;
}

// Video memory the adapter clears on a mode set, in bytes.
uint32_t window_bytes(const AdapterFacts& adapter, const VideoMode& mode) {
    // The segment is tested first, so a mode at A000 clears 64 KB whatever the adapter. The sizes
    // below are for the modes at other segments.
    if (mode.segment == 0xA000) return 0x10000;
    if (adapter.model == AdapterModel::Mda) return 0x1000;
    if (adapter.model == AdapterModel::Cga) return 0x4000;
    return 0x8000;
}

// Two bytes per cell, rounded up to a multiple of 256. 80 x 25 needs 4000 bytes and gives 4096; 80
// x 43 needs 6880 and gives 6912.
uint16_t page_bytes_for(int cols, int rows) { return static_cast<uint16_t>((cols * rows * 2 + 0xFF) & ~0xFF); }

}  // namespace

// The palette the BIOS programs for the graphics modes that do not show the sixteen colours.
void Bios::set_graphics_palette(uint8_t mode) {
    auto& video = m_machine.video();
    switch (mode) {
        case 0x04:
        case 0x05: {
            // As the CGA shows them in high intensity: cyan, magenta, white; mode 5 cyan, red, white.
            // clang-format off
        static constexpr uint8_t kCga4[4] = {0x00, 0x13, 0x15, 0x17};
        static constexpr uint8_t kCga5[4] = {0x00, 0x13, 0x14, 0x17};
            // clang-format on
            for (int i = 0; i < 4; ++i) video.set_palette_register(i, mode == 0x05 ? kCga5[i] : kCga4[i]);
            break;
        }
        case 0x06:
        case 0x0F:
        case 0x11:
            // Register 0 is left out, so the background keeps its colour while all other pixel
            // values show alike.
            for (int i = 1; i < 16; ++i) video.set_palette_register(i, 0x3F);
            break;
        case 0x13:
            if (video.adapter().vga) video.load_default_dac();
            break;
        default: break;
    }
}

// AH chooses the service, and results go back into the same registers. A function that is not
// listed leaves them unchanged.
void Bios::int10(Registers& regs) {
    auto& mem = m_machine.memory();
    switch (regs.ah()) {
        case 0x00: set_video_mode(regs.al()); break;
        case 0x01: set_cursor_shape(regs.cx); break;
        case 0x02: set_cursor_position(regs.bh(), regs.dh(), regs.dl()); break;
        case 0x03:
            regs.dx = cursor_position(regs.bh());
            regs.cx = mem.read16(bda::kCursorShape);
            break;
        case 0x05: set_active_page(regs.al()); break;
        case 0x06: scroll(true, regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl()); break;
        case 0x07: scroll(false, regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl()); break;
        case 0x08: regs.ax = read_char_attr(regs.bh()); break;
        case 0x09: write_char_attr(regs.bh(), regs.al(), regs.bl(), regs.cx, false); break;
        // As 09h, but the attribute bytes in text memory stay as they are. In graphics modes
        // write_char_attr draws in BL for both functions.
        case 0x0A: write_char_attr(regs.bh(), regs.al(), regs.bl(), regs.cx, true); break;
        case 0x0C: write_pixel(regs.cx, regs.dx, regs.al()); break;
        case 0x0D: regs.set_al(read_pixel(regs.cx, regs.dx)); break;
        case 0x0E:
            // Graphics modes draw the character in the colour of BL.
            if (m_machine.video().is_text_mode())
                teletype(regs.al());
            else
                put_char(mem.read8(bda::kActivePage), regs.al(), regs.bl(), true);
            break;
        case 0x0F:
            // On EGA and VGA bit 7 tells whether the last mode set kept video memory: after mode
            // 83h this returns 83h, not 03h.
            regs.set_al(static_cast<uint8_t>(mem.read8(bda::kVideoMode) | (mem.read8(bda::kEgaInfo) & 0x80)));
            regs.set_ah(static_cast<uint8_t>(mem.read16(bda::kColumns)));
            regs.set_bh(mem.read8(bda::kActivePage));
            break;
        case 0x10: palette_service(regs); break;
        case 0x11: font_service(regs); break;
        case 0x12:
            if (regs.bl() == 0x10 && m_machine.video().adapter().ega_class) {
                bool mono = m_machine.video().mono_display();
                regs.set_bh(mono ? 1 : 0);
                regs.set_bl(3);  // 256 KB
                regs.set_ch(0);
                // The same switch value that fill_data_area stores in the data area; the two must
                // agree.
                regs.set_cl(mono ? 0x0B : 0x09);
            }
            break;
        case 0x13: write_string(regs); break;
        case 0x1A:
            // AL = 1Ah on return is how a program learns that the function exists, so other
            // adapters must leave AL alone. AL 1 gets that answer but changes no setting. AL is
            // tested before it is overwritten.
            if (m_machine.video().adapter().vga && regs.al() <= 1) {
                if (regs.al() == 0) {
                    regs.set_bl(m_machine.video().mono_display() ? 0x07 : 0x08);
                    regs.set_bh(0);
                }
                regs.set_al(0x1A);
            }
            break;
        default: break;
    }
}

// ---- modes ----

bool Bios::set_video_mode(uint8_t requested) {
    auto& video = m_machine.video();
    const auto& adapter = video.adapter();
    bool keep = adapter.ega_class && (requested & 0x80);
    const VideoMode* mode = find_video_mode(requested & 0x7F, adapter.model, video.mono_display());
    // This return comes before the first change to the adapter or the data area, which is what
    // keeps the promise that a refused mode changes nothing.
    if (!mode) return false;
    auto& mem = m_machine.memory();
    video.program_mode(*mode);
    int char_height = mode->char_height;
    // A mode without a character height of its own takes the adapter's, which depends on whether
    // the mode has monochrome timing.
    if (!char_height) char_height = mode->mono_crtc ? adapter.mono_char_height : adapter.colour_char_height;
    if (const uint8_t* font = rom_font(char_height)) video.load_glyphs(font, 0, 256, char_height);
    // The geometry is set before set_cursor_shape runs further down, because that method reads the
    // character height back from the video state.
    video.set_text_geometry(mode->cols, mode->rows, char_height);
    if (!adapter.ega_class) video.set_mode_control(mode_control_value(mode->number));
    video.set_colour_select(mode->number == 6 ? 0x3F : 0x30);
    if (adapter.ega_class) set_graphics_palette(mode->number);

    mem.write8(bda::kVideoMode, mode->number);
    mem.write16(bda::kColumns, mode->cols);
    // Text pages use the rounded size that page_bytes also computes, so the field agrees with the
    // page addresses. Graphics modes report a fixed 16 KB.
    mem.write16(bda::kPageSize, mode->kind == ModeKind::Text ? page_bytes_for(mode->cols, mode->rows) : 0x4000);
    mem.write16(bda::kPageStart, 0);
    // All eight cursor slots go home, even when the mode has fewer pages, since
    // set_cursor_position accepts any page below 8.
    for (uint32_t page = 0; page < 8; ++page) mem.write16(bda::kCursorPos + page * 2, 0);
    mem.write8(bda::kActivePage, 0);
    mem.write16(bda::kCrtcBase, video.crtc_base());
    // Stored for EGA and VGA too, although their register is not written above: set_blink starts
    // from this byte.
    mem.write8(bda::kModeControl, mode_control_value(mode->number));
    mem.write8(bda::kCgaPalette, mode->number == 6 ? 0x3F : 0x30);
    mem.write8(bda::kRowsMinus1, static_cast<uint8_t>(mode->rows - 1));
    mem.write16(bda::kCharHeight, static_cast<uint16_t>(char_height));
    if (adapter.ega_class) {
        // Bit 7 is what function 0Fh later adds to the mode number. Bits 5-6 set mean 256 KB, in
        // line with BL = 3 from function 12h.
        mem.write8(bda::kEgaInfo, static_cast<uint8_t>((keep ? 0x80 : 0) | 0x60 | (video.mono_display() ? 0x02 : 0)));
        FarPtr font = char_height == 14 ? rom::kFont8x14 : char_height == 16 ? rom::kFont8x16 : rom::kFont8x8;
        m_machine.interrupts().set_vector(0x43, font);
    }
    uint16_t shape = mode->mono_crtc ? static_cast<uint16_t>(((char_height - 3) << 8) | (char_height - 2)) : 0x0607;
    set_cursor_shape(shape);
    video.set_start_address(0);
    video.set_cursor_location(0);

    // With bit 7 of the request set, the old contents stay, though page, cursor and data area have
    // been reset.
    if (!keep) {
        uint32_t base = uint32_t{mode->segment} * 16;
        uint32_t bytes = window_bytes(adapter, *mode);
        if (mode->kind == ModeKind::Text) {
            // Blanks in the grey attribute, a block at a time: a mode set is part of every start.
            constexpr uint32_t kBlock = 512;
            std::array<uint8_t, kBlock> blanks;
            for (size_t i = 0; i < blanks.size(); i += 2) blanks[i] = 0x20, blanks[i + 1] = 0x07;
            for (uint32_t i = 0; i < bytes; i += kBlock)
                mem.write_block(base + i, blanks.data(), std::min(kBlock, bytes - i));
        } else {
            // Goes through the address space, so an installed window can take the whole range in
            // one fill call.
            mem.fill(base, 0, bytes);
        }
    }
    video.touch();
    return true;
}

bool Bios::load_text_font(int char_height) {
    auto& video = m_machine.video();
    const uint8_t* font = rom_font(char_height);
    // Fails without a change on CGA and MDA class adapters, in graphics modes, and for a height
    // that has no ROM font.
    if (!video.adapter().ega_class || !video.is_text_mode() || !font) return false;
    video.load_glyphs(font, 0, 256, char_height);
    apply_text_font_height(char_height);
    return true;
}

void Bios::apply_text_font_height(int char_height) {
    auto& video = m_machine.video();
    auto& mem = m_machine.memory();
    const auto& adapter = video.adapter();
    int lines = video.mode().mono_crtc ? adapter.mono_scan_lines : adapter.colour_scan_lines;
    // Rows are the whole cells that fit the scan lines: 400 lines give 25 rows of 16 or 50 rows of
    // 8, and 350 lines give 43 rows of 8. The inner max avoids a division by zero.
    int rows = std::clamp(lines / std::max(char_height, 1), 1, 100);
    video.set_text_geometry(video.cols(), rows, char_height);
    mem.write8(bda::kRowsMinus1, static_cast<uint8_t>(rows - 1));
    mem.write16(bda::kCharHeight, static_cast<uint16_t>(char_height));
    mem.write16(bda::kPageSize, page_bytes_for(video.cols(), rows));
    // The stored shape is applied again because its scaling depends on the character height, so
    // this must come after set_text_geometry.
    set_cursor_shape(mem.read16(bda::kCursorShape));
    // The page size has changed, so the start of any other page would no longer match. Page 0
    // starts at offset 0 with every font.
    set_active_page(0);
}

// ---- pages and cursor ----

uint16_t Bios::page_bytes() {
    auto& video = m_machine.video();
    return page_bytes_for(video.cols(), video.rows());
}

int Bios::page_count() {
    auto& video = m_machine.video();
    // Graphics modes count as one page, so page_address maps every page number to the start of the
    // segment there.
    if (!video.is_text_mode()) return 1;
    uint32_t window = window_bytes(video.adapter(), video.mode());
    // Hercules text gets 4 KB here, one page of 80 x 25, although a mode set clears 32 KB. With a
    // full 32 KB window, 80 x 25 gives 8 pages and 80 x 50 gives 4.
    if (video.adapter().model == AdapterModel::Hercules) window = 0x1000;
    return std::clamp(static_cast<int>(window / page_bytes()), 1, 8);
}

// The page byte of the BIOS data area can hold anything a program POKEd: a page
// past the last one is taken modulo the page count, so that no service writes
// outside video memory.
uint32_t Bios::page_address(uint8_t page) {
    uint32_t bounded = page % static_cast<uint32_t>(page_count());
    return uint32_t{m_machine.video().mode().segment} * 16 + bounded * page_bytes();
}

void Bios::set_active_page(uint8_t page) {
    if (page >= page_count()) return;
    auto& mem = m_machine.memory();
    mem.write8(bda::kActivePage, page);
    uint16_t start = static_cast<uint16_t>(page * page_bytes());
    mem.write16(bda::kPageStart, start);
    // The adapter counts the start address in character cells, the data area in bytes. Page 1 of
    // 80 x 25 starts at byte 1000h, which is cell 800h.
    m_machine.video().set_start_address(static_cast<uint16_t>(start / 2));
    // The hardware cursor address includes the page start, so it has to be computed again after
    // the start address moves.
    sync_cursor();
}

void Bios::sync_cursor() {
    auto& video = m_machine.video();
    auto& mem = m_machine.memory();
    uint8_t page = mem.read8(bda::kActivePage);
    // The page byte comes from memory a program can write, so it is reduced to the eight slots
    // that exist.
    uint16_t pos = mem.read16(bda::kCursorPos + uint32_t{page % 8u} * 2);
    int row = pos >> 8, col = pos & 0xFF;
    // A cell address: row 2, column 5 of an 80-column page 0 gives 2 x 80 + 5 = 165. Adding the
    // start address puts the cursor on the visible page.
    video.set_cursor_location(static_cast<uint16_t>(video.start_address() + row * video.cols() + col));
}

void Bios::set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
    auto& mem = m_machine.memory();
    if (page >= 8) return;
    mem.write16(bda::kCursorPos + uint32_t{page} * 2, static_cast<uint16_t>((row << 8) | col));
    // A hidden page just remembers its position. set_active_page puts the hardware cursor there
    // when the page is shown.
    if (page == mem.read8(bda::kActivePage)) sync_cursor();
}

uint16_t Bios::cursor_position(uint8_t page) {
    return m_machine.memory().read16(bda::kCursorPos + uint32_t{page % 8u} * 2);
}

void Bios::set_cursor_shape(uint16_t shape) {
    auto& video = m_machine.video();
    // The shape is stored as given, before scaling. Function 03h then returns what the program
    // set, and a font change can scale it afresh instead of scaling a scaled value.
    m_machine.memory().write16(bda::kCursorShape, shape);
    uint8_t start = (shape >> 8) & 0x1F;
    uint8_t end = shape & 0x1F;
    bool off = (shape >> 8) & 0x20;
    int height = video.char_height();
    // EGA and VGA scale a shape meant for an 8-line cell to the taller font.
    if (video.adapter().ega_class && height > 8 && start < 8 && end < 8 && start <= end) {
        start = static_cast<uint8_t>(start * height / 8);
        end = static_cast<uint8_t>((end + 1) * height / 8 - 1);
    }
    // Bit 13 of the shape arrives here as bit 5 of the start line, where the CRTC has its
    // cursor-off bit.
    video.set_cursor_lines(static_cast<uint8_t>(start | (off ? 0x20 : 0)), end);
}

// ---- characters ----

void Bios::scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    auto& video = m_machine.video();
    // In graphics modes the attribute serves as the fill value.
    if (!video.is_text_mode()) return scroll_graphics(up, lines, attr, top, left, bottom, right);
    auto& mem = m_machine.memory();
    int cols = video.cols(), rows = video.rows();
    // The window is cut to the screen, so a caller may pass 255 for the lower right corner. A
    // window that is empty after that, or starts off screen, does nothing.
    int r2 = std::min<int>(bottom, rows - 1), c2 = std::min<int>(right, cols - 1);
    if (top > r2 || left > c2) return;
    int height = r2 - top + 1, width = c2 - left + 1;
    // 0, or more lines than the window has, clears it: n is then the full height, the move loop
    // does not run and the blank loop covers every row.
    int n = (lines == 0 || lines > height) ? height : lines;
    uint32_t base = page_address(mem.read8(bda::kActivePage));
    auto row_at = [&](int row) { return base + static_cast<uint32_t>((row * cols + left) * 2); };
    auto w = static_cast<uint32_t>(width * 2);
    if (up) {
        // Rows go from the top down here and from the bottom up in the other branch, so that a row
        // is read before another is moved onto it. With n = 1, row 1 moves to row 0 before row 2
        // moves to row 1.
        for (int row = top; row + n <= r2; ++row) mem.move(row_at(row), row_at(row + n), w);
        for (int row = r2 - n + 1; row <= r2; ++row)
            for (int c = 0; c < width; ++c)
                mem.write16(row_at(row) + static_cast<uint32_t>(c * 2), static_cast<uint16_t>(attr << 8 | ' '));
    } else {
        for (int row = r2; row - n >= top; --row) mem.move(row_at(row), row_at(row - n), w);
        for (int row = top; row < top + n; ++row)
            for (int c = 0; c < width; ++c)
                mem.write16(row_at(row) + static_cast<uint32_t>(c * 2), static_cast<uint16_t>(attr << 8 | ' '));
    }
    video.touch();
}

void Bios::write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count, bool keep_attr) {
    auto& video = m_machine.video();
    if (!video.is_text_mode()) {
        uint16_t at = cursor_position(page);
        // In graphics modes the run stops at the right edge. In text modes, below, it goes on into
        // the next rows and stops at the end of the page. Neither moves the cursor.
        for (int i = 0; i < count && (at & 0xFF) + i < video.cols(); ++i)
            draw_glyph((at & 0xFF) + i, at >> 8, ch, attr);
        return;
    }
    // Unlike page_address, which wraps a page number, this service ignores a page the mode does
    // not have.
    if (page >= page_count()) return;
    auto& mem = m_machine.memory();
    uint16_t pos = cursor_position(page);
    int cells = video.cols() * video.rows();
    int at = (pos >> 8) * video.cols() + (pos & 0xFF);
    uint32_t base = page_address(page);
    for (int i = 0; i < count && at + i < cells; ++i) {
        uint32_t a = base + static_cast<uint32_t>((at + i) * 2);
        // The character is the even byte of a cell and the attribute the odd one, so the attribute
        // can be left alone by skipping one write.
        mem.write8(a, ch);
        if (!keep_attr) mem.write8(a + 1, attr);
    }
    video.touch();
}

uint16_t Bios::read_char_attr(uint8_t page) {
    auto& video = m_machine.video();
    if (!video.is_text_mode()) return 0;
    uint16_t pos = cursor_position(page);
    uint32_t at = page_address(page % 8u) + static_cast<uint32_t>(((pos >> 8) * video.cols() + (pos & 0xFF)) * 2);
    // One word read gives the result as function 08h returns it: the character in AL, the
    // attribute in AH.
    return m_machine.memory().read16(at);
}

void Bios::put_char(uint8_t page, uint8_t ch, uint8_t attr, bool with_attr) {
    auto& video = m_machine.video();
    auto& mem = m_machine.memory();
    int cols = video.cols(), rows = video.rows();
    uint16_t pos = cursor_position(page);
    int row = pos >> 8, col = pos & 0xFF;
    uint32_t base = page_address(page);
    auto cell = [&](int r, int c) { return base + static_cast<uint32_t>((r * cols + c) * 2); };
    switch (ch) {
        // The bell returns at once, since neither the cursor nor the screen changes.
        case 0x07: m_pit.beep(kBellHz, kBellTicks); return;
        case 0x08:
            // Backspace moves the cursor without erasing, and stops at column 0 instead of going
            // up a row.
            if (col > 0) --col;
            break;
        case 0x0D: col = 0; break;
        case 0x0A: ++row; break;
        default:
            // A cursor a program placed outside the screen draws nothing, but it still advances
            // below and so comes back into range.
            if (video.is_text_mode() && row < rows && col < cols) {
                mem.write8(cell(row, col), ch);
                if (with_attr) mem.write8(cell(row, col) + 1, attr);
            } else if (!video.is_text_mode() && row < rows && col < cols) {
                draw_glyph(col, row, ch, with_attr ? attr : 0x0F);
            }
            // The wrap happens right after the last column is written, not before the next
            // character. A character at row 24, column 79 of an 80 x 25 screen therefore scrolls
            // at once.
            if (++col >= cols) {
                col = 0;
                ++row;
            }
    }
    if (row >= rows) {
        // The row is brought back first, because the fill attribute below is read from that row.
        row = rows - 1;
        // The new line takes the attribute found at the cursor.
        uint8_t fill = video.is_text_mode() ? mem.read8(cell(row, std::min(col, cols - 1)) + 1) : 0;
        // scroll works on the active page, so a hidden page is not scrolled. Its cursor just stays
        // in the last row, and further text overwrites that row.
        if (page == mem.read8(bda::kActivePage))
            scroll(true, 1, fill, 0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(cols - 1));
    }
    set_cursor_position(page, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    video.touch();
}

// No attribute is written, so text takes on the colours already in the cells.
void Bios::teletype(uint8_t ch) { put_char(m_machine.memory().read8(bda::kActivePage), ch, 0, false); }

void Bios::write_string(Registers& regs) {
    auto& mem = m_machine.memory();
    uint8_t page = regs.bh();
    if (page >= page_count()) return;
    // Saved before the start position is set, because put_char moves the cursor of the page with
    // each character.
    uint16_t saved = cursor_position(page);
    set_cursor_position(page, regs.dh(), regs.dl());
    bool with_attrs = regs.al() & 2;
    uint32_t at = FarPtr{regs.bp, regs.es}.linear();
    for (uint16_t i = 0; i < regs.cx; ++i) {
        uint8_t ch = mem.read8(at++);
        // With bit 1 of AL the string holds pairs of character and attribute, and CX counts the
        // pairs: CX = 3 reads 6 bytes. Otherwise BL colours all characters.
        uint8_t attr = with_attrs ? mem.read8(at++) : regs.bl();
        put_char(page, ch, attr, true);
    }
    // Bit 0 of AL leaves the cursor after the string. Without it the old position returns, but a
    // scroll caused by the text is not undone.
    if (!(regs.al() & 1)) set_cursor_position(page, static_cast<uint8_t>(saved >> 8), static_cast<uint8_t>(saved));
}

// ---- palette ----

void Bios::set_blink(bool blink) {
    auto& video = m_machine.video();
    auto& mem = m_machine.memory();
    // Bit 5 is the blink bit. The rest of the last value is kept, because on CGA and MDA class
    // adapters the whole byte goes to the mode control register, which also holds the mode bits.
    uint8_t control = static_cast<uint8_t>((mem.read8(bda::kModeControl) & ~0x20) | (blink ? 0x20 : 0));
    mem.write8(bda::kModeControl, control);
    if (video.adapter().ega_class)
        video.set_blink_enabled(blink);
    else
        video.set_mode_control(control);
}

void Bios::palette_service(Registers& regs) {
    auto& video = m_machine.video();
    auto& mem = m_machine.memory();
    bool ega = video.adapter().ega_class, vga = video.adapter().vga;
    uint32_t table = FarPtr{regs.dx, regs.es}.linear();
    switch (regs.al()) {
        case 0x00:
            if (ega && regs.bl() < 16) video.set_palette_register(regs.bl(), regs.bh());
            break;
        case 0x01:
            // Index 16 follows the sixteen colours and holds the border colour. That is why the
            // tables of 02h and 09h have 17 bytes.
            if (ega) video.set_palette_register(16, regs.bh());
            break;
        case 0x02:
            if (ega)
                for (int i = 0; i < 17; ++i) video.set_palette_register(i, mem.read8(table + static_cast<uint32_t>(i)));
            break;
        case 0x03: set_blink(regs.bl() != 0); break;
        case 0x07:
            if (ega && regs.bl() < 16) regs.set_bh(video.palette_register(regs.bl()));
            break;
        case 0x08:
            if (ega) regs.set_bh(video.palette_register(16));
            break;
        case 0x09:
            if (ega)
                for (int i = 0; i < 17; ++i) mem.write8(table + static_cast<uint32_t>(i), video.palette_register(i));
            break;
        case 0x10:
            if (vga) video.set_dac(regs.bx, regs.dh(), regs.ch(), regs.cl());
            break;
        case 0x12:
            // The run ends at register 255: BX = 250 with CX = 16 sets six registers. Each takes
            // three bytes of the table: red, green, blue.
            if (vga)
                for (uint32_t i = 0; i < regs.cx && regs.bx + i < 256; ++i)
                    video.set_dac(static_cast<int>(regs.bx + i), mem.read8(table + i * 3), mem.read8(table + i * 3 + 1),
                                  mem.read8(table + i * 3 + 2));
            break;
        case 0x15:
            if (vga) {
                auto c = video.dac(regs.bx);
                regs.set_dh(c[0]);
                regs.set_ch(c[1]);
                regs.set_cl(c[2]);
            }
            break;
        case 0x17:
            // The mirror of 12h, with the same bound and the same three-byte layout, so a table
            // read here can be loaded back unchanged.
            if (vga)
                for (uint32_t i = 0; i < regs.cx && regs.bx + i < 256; ++i) {
                    auto c = video.dac(static_cast<int>(regs.bx + i));
                    for (uint32_t k = 0; k < 3; ++k) mem.write8(table + i * 3 + k, c[k]);
                }
            break;
        default: break;
    }
}

// ---- fonts ----

void Bios::font_service(Registers& regs) {
    auto& video = m_machine.video();
    if (!video.adapter().ega_class) return;
    auto& mem = m_machine.memory();
    auto& ints = m_machine.interrupts();
    uint8_t sub = regs.al();
    switch (sub) {
        case 0x00:
        case 0x10: {
            int height = regs.bh();
            // The upper limit is the size of the glyph buffer below, which takes one character of
            // BH lines at a time.
            if (!video.is_text_mode() || height < 1 || height > 32) break;
            uint32_t from = FarPtr{regs.bp, regs.es}.linear();
            uint8_t glyph[32];
            // Characters past 255 are dropped: DX = 250 with CX = 10 loads six glyphs.
            for (int i = 0; i < regs.cx && regs.dx + i < 256; ++i) {
                mem.read_block(from + static_cast<uint32_t>(i * height), glyph, static_cast<uint32_t>(height));
                video.load_glyphs(glyph, regs.dx + i, 1, height);
            }
            // 00h changes the glyphs alone. 10h also works out rows, page size and cursor for the
            // new height, and goes to page 0.
            if (sub == 0x10) apply_text_font_height(height);
            break;
        }
        case 0x01:
        case 0x11:
        case 0x02:
        case 0x12:
        case 0x04:
        case 0x14: {
            // The low digit picks the ROM font: 1 is 14 lines, 2 is 8, 4 is 16. Bit 4 of the
            // function, tested below, asks for the new row count as well.
            int height = (sub & 0x0F) == 1 ? 14 : (sub & 0x0F) == 2 ? 8 : 16;
            if (!video.is_text_mode()) break;
            video.load_glyphs(rom_font(height), 0, 256, height);
            if (sub & 0x10) apply_text_font_height(height);
            break;
        }
        // Vector 1Fh points at the 8x8 glyphs of characters 128-255, so the table at ES:BP starts
        // with character 128.
        case 0x20: ints.set_vector(0x1F, {regs.bp, regs.es}); break;
        case 0x21:
        case 0x22:
        case 0x23:
        case 0x24: {
            FarPtr font = sub == 0x21   ? FarPtr{regs.bp, regs.es}
                          : sub == 0x22 ? rom::kFont8x14
                          : sub == 0x23 ? rom::kFont8x8
                                        : rom::kFont8x16;
            // A font of the program's own gives its height in CX; the ROM fonts have theirs fixed.
            int height = sub == 0x21 ? regs.cx : sub == 0x22 ? 14 : sub == 0x23 ? 8 : 16;
            ints.set_vector(0x43, font);
            // Just the vector and the data area change here. The text geometry and the loaded
            // glyphs stay as they were.
            mem.write16(bda::kCharHeight, static_cast<uint16_t>(height));
            // clang-format off
        static constexpr uint8_t kRowCodes[4] = {0, 14, 25, 43};  // BL 1-3; 0 takes DL
            // clang-format on
            int rows = regs.bl() == 0 ? regs.dl() : regs.bl() < 4 ? kRowCodes[regs.bl()] : 25;
            // BL = 0 with DL = 0 gives no rows; the old value then stays, where 0 - 1 would store
            // 255.
            if (rows > 0) mem.write8(bda::kRowsMinus1, static_cast<uint8_t>(rows - 1));
            break;
        }
        case 0x30: {
            FarPtr at;
            switch (regs.bh()) {
                // 0 and 1 return the vectors as they stand now, so a font the program installed is
                // reported. The other cases give fixed ROM addresses.
                case 0: at = ints.vector(0x1F); break;
                case 1: at = ints.vector(0x43); break;
                case 2: at = rom::kFont8x14; break;
                case 3: at = rom::kFont8x8; break;
                case 4: at = rom::kFont8x8Upper; break;
                case 6: at = rom::kFont8x16; break;
                default: at = rom::kAlternateFonts; break;  // 5 and 7: the 9-dot replacements
            }
            regs.es = at.segment;
            regs.bp = at.offset;
            // CX and DL describe the current screen, not the font asked for: BH = 3 returns the
            // 8x8 font but still 16 in CX on a 16-line screen.
            regs.cx = mem.read16(bda::kCharHeight);
            regs.set_dl(mem.read8(bda::kRowsMinus1));
            break;
        }
        default: break;
    }
}

}  // namespace lyn::machine
