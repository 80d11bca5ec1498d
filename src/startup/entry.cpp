// The entry routine: every step of start-up, in the order the system depends on.
#include "machine/dos_blocks.h"
#include "machine/machine.h"
#include "startup/entry.h"

namespace lyn::startup {

using system::detect_adapter;
using system::exit_routine;
using system::install_break_handlers;
using system::kAdapterEgaVga;
using system::kEgaMonochromeColours;
using system::kFontBytes;
using system::kMonochromeColours;
using system::kMonoTextSegment;
using system::kNamesDirectoryBytes;
using system::kNoName;
using system::kRunStackInitialSp;
using system::kRunStackParagraphs;
using system::kTextSaveInitialBytes;
using system::ProcessExit;
using system::read_configuration;
using system::set_text_mode;
using system::System;

namespace {

using machine::Registers;

constexpr uint8_t kFontFirstHalfCount = 128;
constexpr uint32_t kRomFont8x8 = 0xFFA6E;   // F000:FA6E, characters 0-127
constexpr uint8_t kUpperFontVector = 0x1F;  // characters 128-255

void dos_call(machine::Machine& m, uint16_t ax, uint16_t bx) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    m.interrupts().raise(0x21, r);
}

// DOS 5 and later: best fit, with upper memory first. Older versions refuse; that is fine.
void prefer_upper_memory(machine::Machine& m) {
    dos_call(m, 0x5801, 0x0001);
    dos_call(m, 0x5803, 0x0001);
    dos_call(m, 0x5801, 0x0081);
}

void terminate_command_tail(machine::Machine& m) {
    uint32_t psp = uint32_t{m.dos().psp_segment()} << 4;
    uint8_t count = m.memory().read8(psp + 0x80);
    m.memory().write8(psp + 0x81 + count, 0);
}

void copy_rom_font(System& s) {
    auto& m = s.machine;
    auto block = machine::allocate_block(m, kFontBytes);
    if (block.is_null()) exit_routine(s, -1);
    s.font_8x8_segment = block.segment;
    constexpr uint32_t half = kFontFirstHalfCount * 8;
    m.memory().move(block.linear(), kRomFont8x8, half);
    m.memory().move(block.linear() + half, m.interrupts().vector(kUpperFontVector).linear(), half);
}

void choose_colours(System& s) {
    if (s.text_video_segment != kMonoTextSegment) return;
    s.config.colours = s.adapter_type == kAdapterEgaVga ? kEgaMonochromeColours : kMonochromeColours;
}

}  // namespace

void run_entry(System& s, const EditorEntry& editor) {
    auto& m = s.machine;
    s.files_untranslated = true;
    s.config.default_program_name = kNoName;
    terminate_command_tail(m);
    prefer_upper_memory(m);
    if (s.args.empty()) s.args.push_back(m.config().program_path);

    if (s.names_directory.is_null()) s.names_directory = m.data().reserve(kNamesDirectoryBytes);
    m.memory().fill(s.names_directory.linear(), 0, kNamesDirectoryBytes);

    if (!s.strings.initialise()) {
        // Nothing of the screen or the vectors is touched yet; only the strategy
        // changed above, and DOS would keep it for the programs that come after.
        dos_call(m, 0x5803, 0x0000);
        dos_call(m, 0x5801, 0x0000);
        throw ProcessExit{static_cast<uint8_t>(-8)};
    }
    s.string_arena = {0, s.strings.arena(0).segment};

    auto run_stack = machine::allocate_block(m, kRunStackParagraphs * 16);
    if (!run_stack.is_null()) {
        s.run_stack_segment = run_stack.segment;
        s.run_stack_paragraphs = kRunStackParagraphs;
        s.run_stack_initial_sp = kRunStackInitialSp;
    }
    // Without a run stack no program can run, but the editor still needs its screen,
    // so the adapter, the text mode and the font are set up all the same.
    detect_adapter(s);
    set_text_mode(s);
    copy_rom_font(s);

    install_break_handlers(s);
    s.ems.start();

    choose_colours(s);
    read_configuration(s.config, m, s.args[0], s.config_file, s.program_host_dir);
    s.current_program_name = s.config.default_program_name;
    s.enhanced_keyboard = detect_enhanced_keyboard(s);

    s.text_save_block = machine::allocate_block(m, kTextSaveInitialBytes);
    if (s.text_save_block.is_null()) exit_routine(s, -1);
    s.text_save_bytes = 0;
    set_text_mode(s);
    // The menu-bar clock belongs to the editor screen switch, which is not built yet.
    s.ega_vga = s.adapter_type == kAdapterEgaVga;

    editor(s);
    exit_routine(s, 0);
}

}  // namespace lyn::startup
