// The run's graphics state: made at first use from the adapter and the mode
// the machine is in, and the helpers every drawing statement goes through.
#include "runtime/graphics/graphics_state.h"

#include <algorithm>
#include <memory>

#include "machine/bios.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/graphics/adapter_probe.h"
#include "runtime/graphics/graphics_internal.h"
#include "runtime/io/channels.h"
#include "machine/dos_blocks.h"

namespace lyn::runtime::graphics {

namespace {

// One byte per row: 256 characters of 8 rows make 2048 bytes, so each half of the set takes 1024.
constexpr uint16_t kFontBytes = 2048;
constexpr uint32_t kRomLowerHalf = 0xFFA6E;  // F000:FA6E, characters 0-127

// The 8 x 8 set of 256 characters: the ROM's lower half and the table of vector 1Fh.
FarPtr build_8x8_font(machine::Machine& m) {
    // When no block can be had, the ROM set is used in place and nothing is copied.
    FarPtr block = machine::allocate_block(m, kFontBytes);
    if (block.is_null()) return machine::rom::kFont8x8;
    m.memory().move(block.linear(), kRomLowerHalf, kFontBytes / 2);
    // Vector 1Fh points at font data, not at a handler. Character 128 starts at byte 128 x 8 =
    // 1024, just behind the ROM half. The table is copied once, so a later change of the vector
    // does not show in this font.
    m.memory().move(block.linear() + kFontBytes / 2, m.interrupts().vector(0x1F).linear(), kFontBytes / 2);
    return block;
}

FarPtr rom_font_pointer(machine::Machine& m, uint8_t which) {
    machine::Registers regs;
    regs.ax = 0x1130;
    // BH selects the font; the BIOS answers with its address in ES:BP.
    regs.bx = static_cast<uint16_t>(which << 8);
    m.interrupts().raise(0x10, regs);
    return {regs.bp, regs.es};
}

// PRINT and CLS of the text screen driver, in graphics modes.
class TextBridge final : public io::GraphicsText {
public:
    explicit TextBridge(GraphicsState& g) : m_g(g) {}
    void write(const uint8_t* chars, size_t count, uint8_t threshold, uint16_t& column, bool wrap, bool scroll,
               io::EchoSink* echo) override {
        write_graphics_text(m_g, chars, count, threshold, column, wrap, scroll, echo);
    }
    void clear() override { clear_graphics_screen(m_g); }
    void move_to(int column, int row) override {
        m_g.text_x = column * 8;
        // The cursor's y is the bottom pixel row of the cell: row 2 with an 8-row font gives 2 x 8
        // + 8 - 1 = 23.
        m_g.text_y = row * m_g.font_height + m_g.font_height - 1;
    }

private:
    GraphicsState& m_g;
};

// The bridge keeps a reference to the state beside it, so state must stay declared first and a
// Holder must not be copied.
struct Holder {
    explicit Holder(machine::Machine& m) : state(m), bridge(state) {}
    GraphicsState state;
    TextBridge bridge;
};

}  // namespace

GraphicsState::GraphicsState(machine::Machine& m) : machine(m) {
    AdapterProbe p = probe_adapter(m);
    adapter = p.type;
    text_segment = p.text_segment;
    vga = p.vga;
    mono_display = m.video().mono_display();
    font_8x8 = build_8x8_font(m);
    if (adapter == kEgaVga) {
        font_8x14 = rom_font_pointer(m, 2);
        font_8x16 = rom_font_pointer(m, 6);
    }
    for (auto& pair : element_colours) pair = {0x00, 0x07};
    // Comes last, when the adapter, the text segment and the ROM fonts are already filled in.
    attach_without_defaults(*this);
}

GraphicsState& graphics(Run& r) {
    if (!r.graphics) r.graphics = std::make_shared<Holder>(r.machine);
    auto* holder = static_cast<Holder*>(r.graphics.get());
    io::TextScreen& screen = io::text_io(r).screen;
    // Tested at every call, so a text screen that has lost its bridge gets it back with the next
    // graphics statement.
    if (!screen.has_graphics_text()) screen.set_graphics_text(&holder->bridge);
    GraphicsState& g = holder->state;
    // Someone else (the editor, a BIOS call) changed the mode: take the one there is now.
    const int bios_mode = r.machine.memory().read8(machine::bda::kVideoMode) & 0x7F;
    // Mode 255 is no BIOS number; while it is set, a BIOS mode byte of 6 counts as unchanged.
    if (bios_mode != (g.mode == kHerculesGraphicsMode ? 6 : g.mode)) attach_without_defaults(g);
    return g;
}

void plot(GraphicsState& g, int x, int y, int colour) { put_pixel(g, x + g.origin_x, y + g.origin_y, colour); }

int point(GraphicsState& g, int x, int y) {
    x += g.origin_x;
    y += g.origin_y;
    if (!g.clip.contains(x, y)) return -1;
    return g.driver.get_pixel(g, x, y);
}

void set_clip(GraphicsState& g, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Clamping each corner keeps at least one pixel: on a screen 640 wide, 700 to 800 becomes 639
    // to 639. The screen rectangle must already be set and not empty, since std::clamp needs its
    // low bound no higher than its high one.
    g.clip = {std::clamp(x1, g.screen.x1, g.screen.x2), std::clamp(y1, g.screen.y1, g.screen.y2),
              std::clamp(x2, g.screen.x1, g.screen.x2), std::clamp(y2, g.screen.y1, g.screen.y2)};
    // Kept in step with clip here: an edge at 20 becomes 160. Code that assigns clip directly
    // leaves clip8 as it was.
    g.clip8 = {g.clip.x1 * 8, g.clip.y1 * 8, g.clip.x2 * 8, g.clip.y2 * 8};
}

void clip_off(GraphicsState& g) {
    g.origin_x = g.origin_y = 0;
    set_clip(g, g.screen.x1, g.screen.y1, g.screen.x2, g.screen.y2);
}

void set_write_mode(GraphicsState& g, int n) {
    if (n < 0 || n > 4) return;
    g.write_mode = static_cast<uint8_t>(n == 0 ? kReplace : n);
    select_gc_function(g);
}

void clear_graphics_screen(GraphicsState& g) {
    if (!g.text_mode) {
        auto& m = g.machine.memory();
        uint32_t base = uint32_t{g.segment} * 16;
        switch (g.driver_class) {
            case DriverClass::Cga4:
            // 4000h bytes take in both banks, the even rows and the odd rows 2000h higher.
            case DriverClass::Cga2: m.fill(base, 0, 0x4000); break;
            case DriverClass::Hercules:
                // Bit 7 of the mode control port tells which of the two 32 KB pages is shown; only
                // that page is cleared.
                m.fill(base + ((g.machine.video().mode_control() & 0x80) ? 0x8000u : 0u), 0, 0x8000);
                break;
            case DriverClass::Vga256: m.fill(base, 0, 320 * 200); break;
            default: {
                // Through the Graphics Controller as the BIOS leaves it: all planes, plain writes.
                g.driver.restore_direct(g);
                // With all planes enabled, one pass over the addresses clears the four of them
                // together.
                m.fill(base, 0, static_cast<uint32_t>(g.bytes_per_row) * static_cast<uint32_t>(g.height));
                break;
            }
        }
    }
    g.text_x = 0;
    g.text_y = g.font_height - 1;
}

}  // namespace lyn::runtime::graphics
