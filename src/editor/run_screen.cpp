// The run screen and the editor screen: what the editor's text mode would
// overwrite is saved before it is set, and put back when the program's mode
// is set again; both switches keep the rest of video memory.
//
//   run screen mode                 saved while the editor is shown
//   text, CGA, Hercules graphics    the text memory the editor's mode set can
//                                   reach (the editor's screen on EGA/VGA)
//   EGA/VGA modes at A000h          planes 0-2, 8,192 bytes each
//   256 colours                     A000:0000, 8,192 bytes
//
// The planes go to one expanded-memory record when the manager has room,
// else to DOS blocks. The adapter's registers (palette, DAC, CRTC, font,
// Graphics Controller) are kept here too: a mode set resets all of them.
#include "editor/run_screen.h"

#include <algorithm>

#include "machine/bios_data_area.h"
#include "machine/dos_blocks.h"
#include "machine/machine.h"
#include "runtime/memory/ems_stack.h"
#include "system/exit_routine.h"
#include "system/system.h"

namespace lyn::editor {

namespace {

namespace bda = machine::bda;
namespace mem = runtime::memory;

constexpr uint32_t kPlaneSaveBytes = 8192;            // characters, attributes and the font of text mode
// 80 columns by 50 rows at two bytes a cell is 8,000 bytes, the most that the editor's screen can
// overwrite on EGA/VGA.
constexpr uint16_t kEditorScreenBytes = 80 * 50 * 2;  // the editor's largest text screen
constexpr uint32_t kPlanarBase = 0xA0000;
// Text mode on EGA/VGA keeps characters in plane 0, attributes in plane 1 and the font in plane 2.
// Plane 3 is not written by it and needs no copy.
constexpr int kSavedPlanes = 3;
// Two 16 KB pages hold 32,768 bytes, enough for three planes of 8,192 (24,576 bytes); one page
// would not be.
constexpr uint16_t kMinimumFreePages = 2;

// The index port selects the register that the next write to the data port reaches, so the two
// writes must stay in this order.
void gc_out(machine::Machine& m, uint8_t index, uint8_t value) {
    m.ports().out(0x3CE, index);
    m.ports().out(0x3CF, value);
}
void seq_out(machine::Machine& m, uint8_t index, uint8_t value) {
    m.ports().out(0x3C4, index);
    m.ports().out(0x3C5, value);
}

}  // namespace

RunScreen::RunScreen(system::System& s) : m_system(s), m_clock(s.machine, s.text_video_segment) {
    m_clock.install();
    m_system.restore_text_screen = [this] { to_text_screen_at_exit(); };
}

RunScreen::~RunScreen() {
    m_system.restore_text_screen = nullptr;
    release_plane_blocks();
}

// Hercules graphics is tested first because the BIOS mode number does not tell it. Modes 0 to 7
// then count as Text, 19 (13h) as Chained and the others as Planes, for example 18 (12h). The
// caller must have filled m_adapter and removed bit 7 from the mode.
RunScreen::Region RunScreen::region_of(uint8_t mode) const {
    if (m_adapter.hercules_graphics || mode <= 7) return Region::Text;
    return mode == 19 ? Region::Chained : Region::Planes;
}

// ---- the switches ----

void RunScreen::to_editor_screen() {
    machine::Machine& m = m_system.machine;
    m_active = false;
    m_place = Place::Nothing;
    save_adapter();
    m_mode = m.memory().read8(bda::kVideoMode) & 0x7F;
    m_region = region_of(m_mode);
    switch (m_region) {
        case Region::Text: save_text(); break;
        case Region::Planes: save_planes(kSavedPlanes); break;
        case Region::Chained: save_planes(1); break;
    }
    m_saved = true;
    machine::Registers r;
    r.ax = m_system.text_video_segment == system::kMonoTextSegment ? 0x87 : 0x83;
    m.interrupts().raise(0x10, r);
    m_clock.install();
}

void RunScreen::to_run_screen() {
    if (m_active) return;
    m_active = true;
    m_clock.remove();
    if (!m_saved) {
        system::set_text_mode(m_system);
        return;
    }
    machine::Machine& m = m_system.machine;
    machine::Registers r;
    r.ax = static_cast<uint16_t>((m_adapter.hercules_graphics ? 7 : m_mode) | 0x80);
    m.interrupts().raise(0x10, r);
    restore_adapter();
    switch (m_region) {
        case Region::Text: restore_text(); break;
        case Region::Planes: restore_planes(kSavedPlanes); break;
        case Region::Chained: restore_planes(1); break;
    }
    m_place = Place::Nothing;
    // the program's own register settings, which the writes above changed
    auto& planar = m.video().planar();
    for (uint8_t i = 0; i < m_adapter.graphics_controller.size(); ++i)
        planar.set_graphics_register(i, m_adapter.graphics_controller[i]);
    for (uint8_t i = 0; i < m_adapter.sequencer.size(); ++i) planar.set_sequencer_register(i, m_adapter.sequencer[i]);
    m.video().touch();
}

// The system ends: the user is left with the program's last text screen in text mode.
void RunScreen::to_text_screen_at_exit() {
    machine::Machine& m = m_system.machine;
    m_clock.remove();
    const uint8_t mode = m.memory().read8(bda::kVideoMode) & 0x7F;
    if (m_active) {
        // the program's screen is shown (QUIT in a run): a text screen stays as it is
        if (mode == 2 || mode == 3 || mode == 7) return;
        system::set_text_mode(m_system);
        return;
    }
    system::set_text_mode(m_system);
    const bool wide_text = !m_adapter.hercules_graphics && (m_mode == 2 || m_mode == 3 || m_mode == 7);
    if (m_saved && m_region == Region::Text && wide_text) restore_text();
}

// ---- the adapter's registers ----

void RunScreen::save_adapter() {
    machine::Machine& m = m_system.machine;
    const machine::Video& v = m.video();
    Adapter& a = m_adapter;
    for (int i = 0; i < 17; ++i) a.palette[static_cast<size_t>(i)] = v.palette_register(i);
    for (int i = 0; i < 256; ++i) a.dac[static_cast<size_t>(i)] = v.dac(i);
    for (uint8_t i = 0; i < 32; ++i) a.crtc[i] = v.crtc(i);
    a.glyphs.resize(256 * 32);
    for (int c = 0; c < 256; ++c)
        std::copy_n(v.glyph(static_cast<uint8_t>(c)), 32, &a.glyphs[static_cast<size_t>(c) * 32]);
    m.memory().read_block(bda::kVideoMode, a.bios_video.data(), static_cast<uint32_t>(a.bios_video.size()));
    m.memory().read_block(bda::kRowsMinus1, a.bios_ega.data(), static_cast<uint32_t>(a.bios_ega.size()));
    a.cols = v.cols();
    a.rows = v.rows();
    a.char_height = v.char_height();
    a.blink = v.blink_enabled();
    a.colour_select = v.colour_select();
    a.mode_control = v.mode_control();
    a.hercules_graphics = v.hercules_graphics();
    for (uint8_t i = 0; i < a.graphics_controller.size(); ++i)
        a.graphics_controller[i] = v.planar().graphics_register(i);
    for (uint8_t i = 0; i < a.sequencer.size(); ++i) a.sequencer[i] = v.planar().sequencer_register(i);
}

// Puts back all that save_adapter took except the Graphics Controller and Sequencer registers.
// write_plane still has to change those, so to_run_screen sets them last.
void RunScreen::restore_adapter() {
    machine::Machine& m = m_system.machine;
    machine::Video& v = m.video();
    const Adapter& a = m_adapter;
    v.load_glyphs(a.glyphs.data(), 0, 256, 32);
    v.set_text_geometry(a.cols, a.rows, a.char_height);
    for (int i = 0; i < 17; ++i) v.set_palette_register(i, a.palette[static_cast<size_t>(i)]);
    for (int i = 0; i < 256; ++i) {
        const auto& c = a.dac[static_cast<size_t>(i)];
        v.set_dac(i, c[0], c[1], c[2]);
    }
    for (uint8_t i = 0; i < 32; ++i) v.set_crtc(i, a.crtc[i]);
    v.set_blink_enabled(a.blink);
    if (!v.adapter().ega_class) {
        // On a Hercules card port 3BFh has to permit graphics and the second page before the mode
        // control register can switch to them, so it is written first.
        if (a.hercules_graphics) m.ports().out(0x3BF, 0x03);
        v.set_mode_control(a.mode_control);
        v.set_colour_select(a.colour_select);
    }
    // The BIOS has recorded its own mode set in these bytes. Writing the saved ones back makes the
    // mode, cursor and row count agree with the restored screen again.
    m.memory().write_block(bda::kVideoMode, a.bios_video.data(), static_cast<uint32_t>(a.bios_video.size()));
    m.memory().write_block(bda::kRowsMinus1, a.bios_ega.data(), static_cast<uint32_t>(a.bios_ega.size()));
}

// ---- text memory ----

void RunScreen::save_text() {
    machine::Machine& m = m_system.machine;
    system::System& s = m_system;
    // EGA/VGA keep video memory through the editor's mode set, so only its
    // screen is at risk; the older adapters clear what their BIOS clears.
    uint16_t bytes = kEditorScreenBytes;
    switch (m.video().adapter().model) {
        case machine::AdapterModel::Mda: bytes = 0x1000; break;
        case machine::AdapterModel::Cga: bytes = 0x4000; break;
        case machine::AdapterModel::Hercules: bytes = 0x8000; break;
        default: break;
    }
    s.text_save_bytes = 0;
    s.text_save_block = s.text_save_block.is_null() ? machine::allocate_block(m, bytes)
                                                    : machine::resize_block(m, s.text_save_block, bytes);
    if (s.text_save_block.is_null()) return;
    const bool mono = m_mode == 7 || m_adapter.hercules_graphics;
    const uint32_t base = mono ? 0xB0000u : 0xB8000u;
    m_buffer.resize(bytes);
    m.memory().read_block(base, m_buffer.data(), bytes);
    m.memory().write_block(s.text_save_block.linear(), m_buffer.data(), bytes);
    s.text_save_bytes = bytes;
    m_place = Place::DosBlocks;
}

void RunScreen::restore_text() {
    machine::Machine& m = m_system.machine;
    system::System& s = m_system;
    if (s.text_save_block.is_null() || s.text_save_bytes == 0) return;
    const bool mono = m_mode == 7 || m_adapter.hercules_graphics;
    const uint32_t base = mono ? 0xB0000u : 0xB8000u;
    m_buffer.resize(s.text_save_bytes);
    m.memory().read_block(s.text_save_block.linear(), m_buffer.data(), s.text_save_bytes);
    m.memory().write_block(base, m_buffer.data(), s.text_save_bytes);
}

// ---- planes at A000h ----

void RunScreen::read_plane(int plane, uint8_t* out, uint32_t bytes) {
    machine::Machine& m = m_system.machine;
    // With planes, read mode 0 returns the bytes of the one plane named in the read map. In 256
    // colours memory reads as plain bytes, so no register is touched and the plane number is
    // ignored.
    if (m_region == Region::Planes) {
        gc_out(m, machine::gc_reg::kMode, 0x00);
        gc_out(m, machine::gc_reg::kReadMap, static_cast<uint8_t>(plane));
    }
    m.memory().read_block(kPlanarBase, out, bytes);
}

void RunScreen::write_plane(int plane, const uint8_t* in, uint32_t bytes) {
    machine::Machine& m = m_system.machine;
    gc_out(m, machine::gc_reg::kMode, 0x00);
    gc_out(m, machine::gc_reg::kEnableSetReset, 0x00);
    gc_out(m, machine::gc_reg::kRotateFunction, 0x00);
    gc_out(m, machine::gc_reg::kBitMask, 0xFF);
    seq_out(m, machine::seq_reg::kMapMask, static_cast<uint8_t>(m_region == Region::Planes ? 1 << plane : 0x0F));
    m.memory().write_block(kPlanarBase, in, bytes);
}

void RunScreen::save_planes(int count) {
    machine::Machine& m = m_system.machine;
    mem::EmsStack& ems = m_system.ems;
    m_buffer.resize(kPlaneSaveBytes);
    const uint32_t record_bytes = kPlaneSaveBytes * static_cast<uint32_t>(count);
    if (ems.present() && !ems.files() && ems.available_pages() >= kMinimumFreePages) {
        mem::EmsStack::Cursor out = ems.start_record(record_bytes, mem::ems_kind::kScreen, std::string_view(""));
        for (int p = count - 1; p >= 0; --p) {
            read_plane(p, m_buffer.data(), kPlaneSaveBytes);
            out.put(m_buffer.data(), kPlaneSaveBytes);
        }
        const mem::EmsStack::Record top = ems.top();
        m_record_entry = top.entry;
        m_record_offset = top.place.offset;
        m_record_count = ems.count();
        m_place = Place::Expanded;
        return;
    }
    for (int p = 0; p < count; ++p) {
        m_plane_blocks[static_cast<size_t>(p)] = machine::allocate_block(m, static_cast<uint16_t>(kPlaneSaveBytes));
        if (m_plane_blocks[static_cast<size_t>(p)].is_null()) {
            release_plane_blocks();
            return;
        }
    }
    for (int p = 0; p < count; ++p) {
        read_plane(p, m_buffer.data(), kPlaneSaveBytes);
        m.memory().write_block(m_plane_blocks[static_cast<size_t>(p)].linear(), m_buffer.data(), kPlaneSaveBytes);
    }
    m_place = Place::DosBlocks;
}

void RunScreen::restore_planes(int count) {
    machine::Machine& m = m_system.machine;
    mem::EmsStack& ems = m_system.ems;
    m_buffer.resize(kPlaneSaveBytes);
    if (m_place == Place::Expanded) {
        // Only a record still on top and still ours is taken back.
        if (!ems.present() || ems.count() != m_record_count) return;
        const mem::EmsStack::Record top = ems.top();
        if (top.entry != m_record_entry || top.place.offset != m_record_offset) return;
        mem::EmsStack::Cursor in = ems.data(top);
        for (int p = count - 1; p >= 0; --p) {
            in.get(m_buffer.data(), kPlaneSaveBytes);
            write_plane(p, m_buffer.data(), kPlaneSaveBytes);
        }
        ems.remove_top();
    } else if (m_place == Place::DosBlocks) {
        for (int p = 0; p < count; ++p) {
            m.memory().read_block(m_plane_blocks[static_cast<size_t>(p)].linear(), m_buffer.data(), kPlaneSaveBytes);
            write_plane(p, m_buffer.data(), kPlaneSaveBytes);
        }
        release_plane_blocks();
    }
}

void RunScreen::release_plane_blocks() {
    for (machine::FarPtr& block : m_plane_blocks) {
        if (!block.is_null()) machine::release_block(m_system.machine, block);
        block = {};
    }
}

}  // namespace lyn::editor
