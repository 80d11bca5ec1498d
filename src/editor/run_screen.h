// The run screen kept while the editor's text screen is shown: the two
// switches between them, with video memory kept by the mode switch and the
// part that text mode overwrites saved in expanded memory or DOS blocks.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "editor/menu_bar_clock.h"
#include "machine/far_ptr.h"

namespace lyn::system {
struct System;
}

namespace lyn::editor {

class RunScreen {
public:
    explicit RunScreen(system::System& s);
    ~RunScreen();
    RunScreen(const RunScreen&) = delete;
    RunScreen& operator=(const RunScreen&) = delete;

    // Saves the run screen and sets the editor's text mode, video memory kept.
    void to_editor_screen();
    // Sets the saved mode again, memory kept, and puts the saved parts back;
    // nothing when the run screen is shown already. Before the first save it
    // gives the program a fresh text screen.
    void to_run_screen();
    bool run_screen_active() const { return m_active; }
    // For the exit routine: text mode, showing the program's last text screen.
    void to_text_screen_at_exit();

    // Where the last save went.
    enum class Place : uint8_t { Nothing, Expanded, DosBlocks };
    Place place() const { return m_place; }

private:
    // What a mode switch resets on the adapter beside video memory.
    struct Adapter {
        std::array<uint8_t, 17> palette{};
        std::array<std::array<uint8_t, 3>, 256> dac{};
        std::array<uint8_t, 32> crtc{};
        std::vector<uint8_t> glyphs;           // 256 x 32 bytes
        std::array<uint8_t, 30> bios_video{};  // BIOS data 449h-466h
        std::array<uint8_t, 5> bios_ega{};     // BIOS data 484h-488h
        int cols = 80, rows = 25, char_height = 16;
        bool blink = true;
        uint8_t colour_select = 0x30;
        uint8_t mode_control = 0x29;
        std::array<uint8_t, 9> graphics_controller{};
        std::array<uint8_t, 5> sequencer{};
        bool hercules_graphics = false;
    };
    enum class Region : uint8_t { Text, Planes, Chained };

    Region region_of(uint8_t mode) const;
    void save_adapter();
    void restore_adapter();
    void save_text();
    void restore_text();
    void save_planes(int count);
    void restore_planes(int count);
    void release_plane_blocks();
    // The planes' bytes at A000:0000 through the read map / map mask.
    void read_plane(int plane, uint8_t* out, uint32_t bytes);
    void write_plane(int plane, const uint8_t* in, uint32_t bytes);

    system::System& m_system;
    MenuBarClock m_clock;  // runs while the editor's screen is shown
    bool m_active = false;
    bool m_saved = false;
    uint8_t m_mode = 3;  // BIOS mode of the run screen
    Region m_region = Region::Text;
    Place m_place = Place::Nothing;
    Adapter m_adapter;
    std::array<machine::FarPtr, 3> m_plane_blocks{};
    uint16_t m_record_entry = 0;  // the expanded-memory record's place, to take back only our own
    uint16_t m_record_offset = 0;
    uint16_t m_record_count = 0;
    std::vector<uint8_t> m_buffer;  // one plane's bytes on their way
};

}  // namespace lyn::editor
