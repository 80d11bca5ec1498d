// BIOS video services and the text adapter: modes, cursor, scrolling,
// characters, CRTC and status ports, fonts, rendering and change counting.
#include <gtest/gtest.h>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine/rom_fonts.h"
#include "machine_test_support.h"

using namespace lyn::machine;
using lyn::machine::testing::call_int;
using lyn::machine::testing::config_for;

namespace {

// Tests drive a machine through interrupt 10h, its ports or plain memory writes, then compare the
// views of one state: video memory, the BIOS data area, returned registers, text_view() and the
// rendered frame. A setup step often leaves a value that the next check depends on, so the order
// inside a test matters. The closing test does the same for the tick count, the clock and
// interrupt 1Ah. cell finds a character by row and column, at two bytes a cell and 80 cells a row,
// with the character in the low byte and the attribute in the high one.
uint16_t cell(Machine& m, int row, int col, uint32_t base = 0xB8000) {
    return m.memory().read16(base + static_cast<uint32_t>((row * 80 + col) * 2));
}

// Sends each character through function 0Eh, so control codes act and the cursor advances. The
// inner cast to uint8_t keeps a character above 7Fh from being sign-extended over the function
// number in AH.
void put_text(Machine& m, const char* text) {
    for (const char* p = text; *p; ++p) call_int(m, 0x10, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(*p)));
}

}  // namespace

TEST(BiosVideo, ModeSetPerAdapter) {
    struct Case {
        AdapterModel adapter;
        bool mono;
        uint8_t mode;
        uint16_t segment;
        uint16_t crtc;
        uint8_t char_height;
    };
    const Case cases[] = {
        {AdapterModel::Vga, false, 3, 0xB800, 0x3D4, 16},      {AdapterModel::Ega, false, 3, 0xB800, 0x3D4, 14},
        {AdapterModel::Cga, false, 3, 0xB800, 0x3D4, 8},       {AdapterModel::Mda, false, 7, 0xB000, 0x3B4, 14},
        {AdapterModel::Hercules, false, 7, 0xB000, 0x3B4, 14}, {AdapterModel::Vga, true, 7, 0xB000, 0x3B4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(adapter_facts(c.adapter).name);
        Machine m(config_for(c.adapter, c.mono));
        auto& mem = m.memory();
        // Power-on state is the same mode.
        EXPECT_EQ(mem.read8(bda::kVideoMode), c.mode);
        // A marker that differs from the blank 0720h; without it the later check would pass even
        // if the mode set cleared nothing.
        mem.write16(uint32_t{c.segment} * 16, 0x1F41);
        call_int(m, 0x10, c.mode);
        EXPECT_EQ(mem.read8(bda::kVideoMode), c.mode);
        EXPECT_EQ(mem.read16(bda::kColumns), 80);
        EXPECT_EQ(mem.read16(bda::kCrtcBase), c.crtc);
        // 80 * 25 cells take 4000 bytes, but pages are spaced 4096 apart.
        EXPECT_EQ(mem.read16(bda::kPageSize), 0x1000);
        EXPECT_EQ(mem.read8(bda::kRowsMinus1), 24);
        EXPECT_EQ(mem.read16(bda::kCharHeight), c.char_height);
        EXPECT_EQ(mem.read16(uint32_t{c.segment} * 16), 0x0720);  // cleared
        EXPECT_EQ(m.video().mode().segment, c.segment);
        auto view = m.video().text_view();
        EXPECT_EQ(view.cols, 80);
        EXPECT_EQ(view.rows, 25);
        EXPECT_EQ(view.monochrome, c.mode == 7);
        // Function 0Fh returns the mode in AL and the column count in AH.
        auto r = call_int(m, 0x10, 0x0F00);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), 80);
    }
}

TEST(BiosVideo, ModeRefusalAndKeepMemory) {
    Machine cga(config_for(AdapterModel::Cga));
    call_int(cga, 0x10, 0x0007);  // no monochrome mode on a CGA
    EXPECT_EQ(cga.memory().read8(bda::kVideoMode), 3);
    // Mode 12h is VGA graphics, so the CGA must stay in mode 3 here as well.
    call_int(cga, 0x10, 0x0012);
    EXPECT_EQ(cga.memory().read8(bda::kVideoMode), 3);

    Machine vga;
    vga.memory().write16(0xB8000, 0x1F41);
    // Bit 7 of the mode number asks for memory to be kept: 83h is mode 3 without the clear.
    // Function 0Fh then reports the bit too, until a mode set without it.
    call_int(vga, 0x10, 0x0083);
    EXPECT_EQ(vga.memory().read16(0xB8000), 0x1F41);
    EXPECT_EQ(call_int(vga, 0x10, 0x0F00).al(), 0x83);
    call_int(vga, 0x10, 0x0003);
    EXPECT_EQ(vga.memory().read16(0xB8000), 0x0720);
    EXPECT_EQ(call_int(vga, 0x10, 0x0F00).al(), 0x03);
}

TEST(BiosVideo, TeletypeControlsWrapAndScroll) {
    Machine m;
    // B lands in column 1, the backspace steps back onto it and C replaces it. CR and LF lead to
    // row 1, column 0, so after D the cursor is at row 1, column 1, read back as DX = 0101h.
    put_text(m, "AB\bC\r\nD");
    EXPECT_EQ(cell(m, 0, 0) & 0xFF, 'A');
    EXPECT_EQ(cell(m, 0, 1) & 0xFF, 'C');
    EXPECT_EQ(cell(m, 1, 0) & 0xFF, 'D');
    EXPECT_EQ(call_int(m, 0x10, 0x0300).dx, 0x0101);

    // Wrap at column 80, then scroll from the last row.
    call_int(m, 0x10, 0x0200, 0, 0, 0x1800);
    // Teletype output keeps the attribute already in a cell, so colouring the row first is what
    // makes the x cells read 4E78h after the scroll.
    call_int(m, 0x10, 0x0920, 0x004E, 80);  // last row in attribute 4Eh
    // The 80th x fills column 79 of row 24; the wrap has no row below to go to, so the screen
    // scrolls and the line of x ends up in row 23.
    for (int i = 0; i < 80; ++i) put_text(m, "x");
    EXPECT_EQ(call_int(m, 0x10, 0x0300).dx, 0x1800);  // scrolled, cursor on the last row
    EXPECT_EQ(cell(m, 0, 0) & 0xFF, 'D');             // row 1 moved up
    EXPECT_EQ(cell(m, 23, 79), 0x4E78);
    EXPECT_EQ(cell(m, 24, 0), 0x4E20);  // new line takes the attribute under the cursor
}

TEST(BiosVideo, ScrollWindowUpDownAndClear) {
    Machine m;
    auto& mem = m.memory();
    // Every row gets its own letter, A for row 0 to Y for row 24, so a letter found after a scroll
    // tells which row it came from.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            mem.write16(0xB8000 + static_cast<uint32_t>((row * 80 + col) * 2),
                        static_cast<uint16_t>(0x0700 | ('A' + row)));
    // Rows 2-5, columns 10-19, up by one in attribute 1Fh.
    call_int(m, 0x10, 0x0601, 0x1F00, 0x020A, 0x0513);
    // CX and DX hold the corners as row and column bytes: 020Ah is row 2, column 10 and 0513h is
    // row 5, column 19. Row 3's D moves to row 2, row 5's F to row 4, and row 5 is filled from BH.
    EXPECT_EQ(cell(m, 2, 10) & 0xFF, 'D');
    EXPECT_EQ(cell(m, 4, 19) & 0xFF, 'F');
    EXPECT_EQ(cell(m, 5, 15), 0x1F20);
    EXPECT_EQ(cell(m, 2, 9) & 0xFF, 'C');   // left of the window
    EXPECT_EQ(cell(m, 2, 20) & 0xFF, 'C');  // right of it
    EXPECT_EQ(cell(m, 6, 10) & 0xFF, 'G');  // below it
    // Down by two.
    call_int(m, 0x10, 0x0702, 0x2F00, 0x020A, 0x0513);
    // The window held D, E, F and a blank row; two rows down leaves two new blank rows, then D and
    // E.
    EXPECT_EQ(cell(m, 2, 10), 0x2F20);
    EXPECT_EQ(cell(m, 4, 10) & 0xFF, 'D');
    // AL = 0 clears, and a window past the screen edge is cut to it.
    call_int(m, 0x10, 0x0600, 0x7000, 0x1640, 0xFFFF);
    // The window starts at row 22, column 64 (1640h), and its far corner FFFFh is cut to row 24,
    // column 79. Column 63 lies just outside and keeps its W.
    EXPECT_EQ(cell(m, 24, 79), 0x7020);
    EXPECT_EQ(cell(m, 22, 63) & 0xFF, 'W');
}

TEST(BiosVideo, WriteAndReadCharacterAndAttribute) {
    Machine m;
    call_int(m, 0x10, 0x0200, 0, 0, 0x004E);  // row 0, column 78
    call_int(m, 0x10, 0x0941, 0x0017, 4);     // four across the row end
    // The four cells are columns 78 and 79 of row 0, then columns 0 and 1 of row 1; the next cell
    // must stay blank.
    EXPECT_EQ(cell(m, 0, 78), 0x1741);
    EXPECT_EQ(cell(m, 1, 1), 0x1741);
    EXPECT_EQ(cell(m, 1, 2), 0x0720);
    EXPECT_EQ(call_int(m, 0x10, 0x0300).dx, 0x004E);  // cursor stays
    // Function 0Ah ignores the 70h in BL, so the cell keeps attribute 17h and function 08h reads
    // back 1742h.
    call_int(m, 0x10, 0x0A42, 0x0070, 1);             // character only
    EXPECT_EQ(call_int(m, 0x10, 0x0800).ax, 0x1742);
    // Page 1 is its own memory.
    call_int(m, 0x10, 0x0200, 0x0100, 0, 0x0000);
    call_int(m, 0x10, 0x0958, 0x0103, 1);
    // Page 1 starts one page size, 1000h bytes, after B8000h. BH selects it for writing although
    // page 0 is still the one shown.
    EXPECT_EQ(m.memory().read16(0xB9000), 0x0358);
    EXPECT_EQ(cell(m, 0, 0), 0x0720);
}

TEST(BiosVideo, CursorThroughBiosAndCrtcPorts) {
    Machine m;
    auto& ports = m.ports();
    call_int(m, 0x10, 0x0200, 0, 0, 0x0A05);  // row 10, column 5
    // The index written to 3D4h selects the register seen at 3D5h: 0Eh is the high and 0Fh the low
    // byte of the cursor address. That address counts cells, not bytes, so row 10, column 5 is
    // 805, or 0325h.
    ports.out(0x3D4, 0x0E);
    uint8_t high = ports.in(0x3D5);
    ports.out(0x3D4, 0x0F);
    uint8_t low = ports.in(0x3D5);
    EXPECT_EQ((high << 8) | low, 10 * 80 + 5);

    // A program moving the cursor itself moves what the host sees.
    uint16_t at = 3 * 80 + 40;
    ports.out(0x3D4, 0x0E);
    ports.out(0x3D5, static_cast<uint8_t>(at >> 8));
    ports.out(0x3D4, 0x0F);
    ports.out(0x3D5, static_cast<uint8_t>(at));
    auto view = m.video().text_view();
    // Cell 280 divided by 80 columns gives row 3, remainder 40.
    EXPECT_EQ(view.cursor_row, 3);
    EXPECT_EQ(view.cursor_col, 40);
    EXPECT_TRUE(view.cursor_visible);

    // 8-line shapes are scaled to the 16-line font; bit 13 hides the cursor.
    call_int(m, 0x10, 0x0100, 0, 0x0607);
    view = m.video().text_view();
    EXPECT_EQ(view.cursor_start, 12);
    EXPECT_EQ(view.cursor_end, 15);
    EXPECT_EQ(call_int(m, 0x10, 0x0300).cx, 0x0607);
    call_int(m, 0x10, 0x0100, 0, 0x2000);
    EXPECT_FALSE(m.video().text_view().cursor_visible);

    // Page 2 shows its own cursor and memory.
    call_int(m, 0x10, 0x0200, 0x0200, 0, 0x0102);
    call_int(m, 0x10, 0x0502);
    // The start of the shown page is a byte offset: page 2 times 1000h.
    EXPECT_EQ(m.memory().read16(bda::kPageStart), 0x2000);
    view = m.video().text_view();
    EXPECT_EQ(view.cursor_row, 1);
    EXPECT_EQ(view.cursor_col, 2);
}

TEST(BiosVideo, AdapterPortsAnswerAsTheirHardware) {
    // Looks for a CRTC by writing 1Fh to the low cursor byte and reading it back; where no
    // controller answers, the value does not return.
    auto probe_6845 = [](Machine& m, uint16_t base) {
        m.ports().out(base, 0x0F);
        m.ports().out(static_cast<uint16_t>(base + 1), 0x1F);
        return m.ports().in(static_cast<uint16_t>(base + 1)) == 0x1F;
    };
    // True as soon as the bit differs from its first reading. A constant bit costs all 65536 reads
    // before the answer is false.
    auto bit_changes = [](Machine& m, uint16_t port, uint8_t bit) {
        uint8_t first = m.ports().in(port)&bit;
        for (int i = 0; i < 65536; ++i)
            if ((m.ports().in(port)&bit) != first) return true;
        return false;
    };
    Machine mda(config_for(AdapterModel::Mda));
    EXPECT_FALSE(probe_6845(mda, 0x3D4));
    EXPECT_TRUE(probe_6845(mda, 0x3B4));
    // Bit 7 stays constant on an MDA but changes on a Hercules, which is how programs tell the two
    // apart.
    EXPECT_FALSE(bit_changes(mda, 0x3BA, 0x80));
    EXPECT_TRUE(bit_changes(mda, 0x3BA, 0x01));

    Machine herc(config_for(AdapterModel::Hercules));
    EXPECT_TRUE(bit_changes(herc, 0x3BA, 0x80));

    Machine cga(config_for(AdapterModel::Cga));
    EXPECT_TRUE(probe_6845(cga, 0x3D4));
    EXPECT_TRUE(bit_changes(cga, 0x3DA, 0x08));
    EXPECT_EQ(cga.ports().in(0x3B5), 0xFF);
    // 09h sets bits 0 and 3, for 80 columns and video on, and leaves bit 5, the blink enable,
    // clear.
    cga.ports().out(0x3D8, 0x09);  // blink off through the mode control register
    EXPECT_FALSE(cga.video().text_view().blink_enabled);

    // EGA/VGA decode only the CRTC address of the current mode.
    Machine vga_mono(config_for(AdapterModel::Vga, true));
    EXPECT_TRUE(probe_6845(vga_mono, 0x3B4));
    EXPECT_FALSE(probe_6845(vga_mono, 0x3D4));
}

TEST(BiosVideo, AdapterQueries) {
    struct Case {
        AdapterModel adapter;
        bool mono;
        uint8_t bl_after_12h;  // 10h: no EGA
        uint8_t cl_after_12h;
        uint8_t al_after_1a;  // 00h: unsupported
        uint8_t display_code;
    };
    const Case cases[] = {
        {AdapterModel::Vga, false, 0x03, 0x09, 0x1A, 0x08}, {AdapterModel::Vga, true, 0x03, 0x0B, 0x1A, 0x07},
        {AdapterModel::Ega, false, 0x03, 0x09, 0x00, 0x00}, {AdapterModel::Cga, false, 0x10, 0x00, 0x00, 0x00},
        {AdapterModel::Mda, false, 0x10, 0x00, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(adapter_facts(c.adapter).name);
        Machine m(config_for(c.adapter, c.mono));
        // BL = 10h is both the subfunction and the sign of no answer: an adapter without this
        // service leaves it unchanged, so BH is compared only when BL came back different.
        auto r = call_int(m, 0x10, 0x1200, 0x0010);
        EXPECT_EQ(r.bl(), c.bl_after_12h);
        EXPECT_EQ(r.cl(), c.cl_after_12h);
        if (c.bl_after_12h != 0x10) {
            EXPECT_EQ(r.bh(), c.mono ? 1 : 0);
        }
        // AL comes back as 1Ah only where the function exists, so the display code in BL is
        // checked only then.
        r = call_int(m, 0x10, 0x1A00);
        EXPECT_EQ(r.al(), c.al_after_1a);
        if (c.al_after_1a) {
            EXPECT_EQ(r.bl(), c.display_code);
        }
    }
}

TEST(BiosVideo, RomFontsAndPointers) {
    Machine m;
    auto& mem = m.memory();
    // The 8x8 font where the PC BIOS keeps it.
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(mem.read8(0xFFA6Eu + 8 * 'A' + i), kRomFont8x8[8 * 'A' + i]);
    // Counts the lit dots of A, since the comparison above would also hold if both copies were
    // blank.
    int lit = 0;
    for (int i = 0; i < 8; ++i) lit += __builtin_popcount(kRomFont8x8[8 * 'A' + i]);
    EXPECT_GT(lit, 10);

    // Asks function 1130h for the font named by BH and returns ES:BP as a far pointer, with the
    // registers for the values in CX and DL.
    auto pointer = [&m](uint8_t bh) {
        Registers r;
        r.ax = 0x1130;
        r.bx = static_cast<uint16_t>(bh << 8);
        m.interrupts().raise(0x10, r);
        return std::pair{FarPtr{r.bp, r.es}, r};
    };
    auto [p8, r8] = pointer(3);
    EXPECT_EQ(p8.segment, 0xF000);
    EXPECT_EQ(mem.read8(p8.linear() + 8 * 'A' + 3), kRomFont8x8[8 * 'A' + 3]);
    // CX gives the height of the font on screen, 16 lines, not that of the 8x8 font asked for; DL
    // is the last row number.
    EXPECT_EQ(r8.cx, 16);
    EXPECT_EQ(r8.dl(), 24);
    auto [upper, r4] = pointer(4);
    EXPECT_EQ(upper, m.interrupts().vector(0x1F));
    // This table starts at character 128, so DBh is entry 91 in it but entry 219 in the full font.
    EXPECT_EQ(mem.read8(upper.linear() + 8 * (0xDB - 128)), kRomFont8x8[8 * 0xDB]);
    auto [p14, r2] = pointer(2);
    EXPECT_EQ(mem.read8(p14.linear() + 14 * 'A' + 5), kRomFont8x14[14 * 'A' + 5]);
    auto [p16, r6] = pointer(6);
    EXPECT_EQ(mem.read8(p16.linear() + 16 * 'A' + 5), kRomFont8x16[16 * 'A' + 5]);
    EXPECT_EQ(pointer(1).first, p16);  // 43h follows the mode's font

    // The ROM cannot be written.
    mem.write8(0xFFA6Eu + 8 * 'A', 0x55);
    EXPECT_EQ(mem.read8(0xFFA6Eu + 8 * 'A'), kRomFont8x8[8 * 'A']);
    EXPECT_EQ(mem.read8(0xFFFF5), '0');
}

TEST(BiosVideo, TextFontsChangeRows) {
    struct Case {
        AdapterModel adapter;
        uint16_t ax;
        int rows;
        int char_height;
    };
    const Case cases[] = {
        {AdapterModel::Vga, 0x1112, 50, 8},  {AdapterModel::Ega, 0x1112, 43, 8},  {AdapterModel::Vga, 0x1111, 28, 14},
        {AdapterModel::Ega, 0x1114, 21, 16}, {AdapterModel::Vga, 0x1114, 25, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ax);
        Machine m(config_for(c.adapter));
        call_int(m, 0x10, c.ax);
        // The row count is the scan lines divided by the font height, rounded down: 400 / 8 is 50
        // on the VGA, 350 / 8 is 43 on the EGA.
        EXPECT_EQ(m.memory().read8(bda::kRowsMinus1), c.rows - 1);
        EXPECT_EQ(m.memory().read16(bda::kCharHeight), c.char_height);
        EXPECT_EQ(m.video().text_view().rows, c.rows);
        PixelFrame frame;
        m.video().render(frame);
        // Leftover scan lines are not rendered: 43 rows of 8 make a frame 344 high, not 350.
        EXPECT_EQ(frame.height, c.rows * c.char_height);
    }
    // A CGA has no font services: nothing changes.
    Machine cga(config_for(AdapterModel::Cga));
    call_int(cga, 0x10, 0x1112);
    EXPECT_EQ(cga.video().text_view().rows, 25);
}

TEST(BiosVideo, RenderDrawsGlyphsInPaletteColours) {
    Machine m;
    call_int(m, 0x10, 0x0100, 0, 0x2000);          // no cursor
    m.memory().write16(0xB8000 + 2 * 81, 0x1E41);  // 'A', yellow on blue, row 1 column 1
    PixelFrame frame;
    m.video().render(frame);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
    const uint32_t yellow = 0xFFFFFF55u, blue = 0xFF0000AAu;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            // Bit 7 of a font byte is the leftmost dot.
            bool on = kRomFont8x16[16 * 'A' + y] & (0x80 >> x);
            ASSERT_EQ(frame.pixels[static_cast<size_t>((16 + y) * 640 + 8 + x)], on ? yellow : blue) << x << "," << y;
        }
    EXPECT_EQ(frame.pixels[0], 0xFF000000u);

    // Blinking characters vanish in the off phase, unless blink is switched to intensity.
    m.memory().write16(0xB8000, 0x9F41);
    m.memory().write32(bda::kTickCount, 8);  // off phase
    m.video().render(frame);
    // Attribute 9Fh is blink, blue background and white character; in the off phase the cell shows
    // just its background.
    EXPECT_EQ(frame.pixels[static_cast<size_t>(5 * 640 + 3)], blue);
    // BL = 0 turns attribute bit 7 from blink into background intensity, so background 1 becomes
    // 9, light blue.
    call_int(m, 0x10, 0x1003, 0x0000);
    EXPECT_FALSE(m.video().text_view().blink_enabled);
    m.video().render(frame);
    const uint32_t light_blue = 0xFF5555FFu;
    EXPECT_EQ(frame.pixels[0], light_blue);  // the background gained intensity

    // Monochrome text on 9-dot cells.
    Machine mda(config_for(AdapterModel::Mda));
    mda.memory().write16(0xB0000, 0x07DB);
    mda.video().render(frame);
    EXPECT_EQ(frame.width, 720);
    EXPECT_EQ(frame.height, 350);
    // 80 cells of 9 dots make the width of 720. Font bytes hold 8 dots, so dot 8 is lit here by
    // repeating the eighth, as the adapter does for line-drawing characters.
    EXPECT_EQ(frame.pixels[8], 0xFFAAAAAAu);  // the full block fills the ninth column
}

TEST(BiosVideo, GenerationFollowsMemoryAndCursor) {
    Machine m;
    auto& video = m.video();
    call_int(m, 0x10, 0x0100, 0, 0x2000);
    uint64_t g = video.generation();
    // Reading the number must not change it, or a host comparing it would see a change every time.
    EXPECT_EQ(video.generation(), g);
    m.memory().write16(0xB8000 + 2 * 1000, 0x0741);  // a direct write, no BIOS call
    uint64_t g2 = video.generation();
    EXPECT_NE(g2, g);
    m.ports().out(0x3D4, 0x0F);
    m.ports().out(0x3D5, 0x10);
    // Moving the cursor through the CRTC counts as a change even while the cursor is hidden.
    EXPECT_NE(video.generation(), g2);
}

TEST(BiosTicks, TickCountFromTheClockAndMidnight) {
    Machine m;
    auto& mem = m.memory();
    int ticks_seen = 0;
    auto& ints = m.interrupts();
    ints.set_vector(0x1C, ints.install_native([&ticks_seen](Registers&) { ++ticks_seen; }));

    auto d = m.clock().now();
    d.hour = 12;
    d.minute = d.second = d.hundredths = 0;
    m.clock().set(d);
    m.advance_ticks(2);
    EXPECT_EQ(ticks_seen, 2);
    // A day has 1573040 ticks, so noon is 786520; the margin of 3 covers the ticks just advanced
    // and rounding.
    EXPECT_NEAR(static_cast<double>(mem.read32(bda::kTickCount)), 12 * 3600 * 1573040.0 / 86400, 3);

    // Passing midnight sets the flag; 1Ah function 0 reports and clears it.
    mem.write32(bda::kTickCount, 1573030);
    // The date stays the same and just the hour goes back to 0. The count then falls from near the
    // day's end to almost nothing, which is taken as midnight.
    d.hour = 0;
    m.clock().set(d);
    m.advance_ticks(1);
    EXPECT_LT(mem.read32(bda::kTickCount), 100u);
    auto r = call_int(m, 0x1A, 0x0000);
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(call_int(m, 0x1A, 0x0000).al(), 0);
    EXPECT_LT(r.dx, 100);

    // Setting the count moves the clock.
    call_int(m, 0x1A, 0x0100, 0, 0x0007, 0x0000);  // 0x70000 ticks, about 06:40
    // CX is the high word and DX the low: 70000h is 458752 ticks, and 458752 * 86400 / 1573040 is
    // about 25197 seconds, just short of 07:00.
    EXPECT_EQ(m.clock().now().hour, 6);
    EXPECT_NEAR(static_cast<double>(mem.read32(bda::kTickCount)), 0x70000, 3);
}
