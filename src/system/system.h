// The system's start-up state: what the entry routine sets up and every later
// subsystem (editor, tokenizer, run-time) is handed by reference.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/far_ptr.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/ems_stack.h"
#include "runtime/memory/string_store.h"
#include "system/configuration.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::system {

// Ends the process with a status (0-255, as DOS reports the exit code). Thrown by
// the exit routine and caught only by the process entry, which finishes the host.
struct ProcessExit {
    int status = 0;
};

// Display adapter types, as the graphics code numbers them.
enum AdapterType : uint8_t { kAdapterMono = 0, kAdapterHercules = 1, kAdapterCga = 2, kAdapterEgaVga = 3 };

inline constexpr uint16_t kMonoTextSegment = 0xB000;
inline constexpr uint16_t kColourTextSegment = 0xB800;

// Sizes of the blocks obtained at start.
inline constexpr uint16_t kStringArenaParagraphs = 2048;
inline constexpr uint16_t kRunStackParagraphs = 1024;
inline constexpr uint16_t kRunStackInitialSp = kRunStackParagraphs * 16 - 2;
inline constexpr uint16_t kFontBytes = 2048;
inline constexpr uint16_t kTextSaveInitialBytes = 16;
// The names table directory: four arrays of 22 entries.
inline constexpr uint16_t kNamesDirectoryBytes = 264;

struct System {
    explicit System(machine::Machine& m) : machine(m), strings(m), arrays(m, strings), ems(m) {}
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    machine::Machine& machine;
    runtime::memory::StringStore strings;
    runtime::memory::ArrayStore arrays;  // DIM and ERASE over this machine's DOS blocks and strings
    runtime::memory::EmsStack ems;       // set up by the entry routine, given back by the exit routine

    // ---- given by the process entry before start-up ----
    std::string config_file;        // host path (--config); empty: search through DOS
    std::string program_host_dir;   // the executable's host directory when outside drive C
    std::vector<std::string> args;  // the process arguments; args[0] the program's own path
    bool keep_journal = false;      // the editor's edit journal (the IDE, unless --no-journal)
    // Called by the exit routine before it resets the screen, so that the last
    // picture the user saw can still be dumped.
    std::function<void()> before_screen_restore;
    // Set while the editor keeps a run screen: the exit routine's way back to the
    // program's last text screen. Unset: the exit routine just sets text mode.
    std::function<void()> restore_text_screen;

    // ---- set by the entry routine ----
    Configuration config;  // the file's settings; config.colours are the editor's colours
    std::string current_program_name;
    bool files_untranslated = false;  // default open mode of the buffered file layer
    machine::FarPtr names_directory;  // kNamesDirectoryBytes in the data segment, zeroed
    machine::FarPtr string_arena;     // the first string arena (kStringArenaParagraphs)
    uint16_t run_stack_segment = 0;   // 0: DOS refused it
    uint16_t run_stack_paragraphs = 0;
    uint16_t run_stack_initial_sp = 0;
    uint8_t adapter_type = kAdapterMono;
    uint16_t text_video_segment = kColourTextSegment;
    bool vga = false;           // INT 10h 1A00h answered
    machine::FarPtr font_8x14;  // ROM font pointers found on EGA/VGA, null if none
    machine::FarPtr font_8x16;
    uint16_t font_8x8_segment = 0;  // the 256-character 8x8 set, 2,048 bytes
    uint8_t enhanced_keyboard = 0;
    bool ega_vga = false;  // adapter type 3: the editor offers the small font
    machine::FarPtr text_save_block;
    uint16_t text_save_bytes = 0;

    // Set by the Ctrl-Break and Ctrl+Alt+left Shift handlers; the run loop takes it.
    bool break_requested = false;

    // ---- what the exit routine puts back ----
    bool vectors_installed = false;
    machine::FarPtr saved_break_vector;     // 1Bh
    machine::FarPtr saved_tick_vector;      // 1Ch
    machine::FarPtr saved_critical_vector;  // 24h
    uint8_t saved_break_check = 0;
};

}  // namespace lyn::system
