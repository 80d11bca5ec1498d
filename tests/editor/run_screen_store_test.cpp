// Where the run screen's planes wait while the editor is shown: expanded
// memory when it has room, DOS blocks otherwise, and given back on return.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor/run_screen.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "startup/entry.h"
#include "system/system.h"

using lyn::editor::RunScreen;
using lyn::machine::Machine;
using lyn::machine::MachineConfig;
using lyn::machine::Registers;

namespace {

Registers call(Machine& m, uint8_t number, uint16_t ax, uint16_t bx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    m.interrupts().raise(number, r);
    return r;
}

// A byte into one plane through the map mask.
void poke_plane(Machine& m, int plane, uint32_t offset, uint8_t value) {
    m.ports().out(0x3C4, 2);
    m.ports().out(0x3C5, static_cast<uint8_t>(1 << plane));
    m.memory().write8(0xA0000 + offset, value);
    m.ports().out(0x3C5, 0x0F);
}

// How many 8 KB blocks DOS could still give (all given back at once).
int free_plane_blocks(Machine& m) {
    std::vector<uint16_t> taken;
    for (;;) {
        Registers r = call(m, 0x21, 0x4800, 512);
        if (r.carry()) break;
        taken.push_back(r.ax);
    }
    for (uint16_t segment : taken) {
        Registers r;
        r.ax = 0x4900;
        r.es = segment;
        m.interrupts().raise(0x21, r);
    }
    return static_cast<int>(taken.size());
}

void run_with(MachineConfig config, const std::function<void(lyn::system::System&)>& body) {
    Machine m(config);
    lyn::system::System s(m);
    s.args.push_back(m.config().program_path);
    try {
        lyn::startup::run_entry(s, body);
    } catch (const lyn::system::ProcessExit&) {
    }
}

}  // namespace

TEST(RunScreenStore, PlanesWaitInExpandedMemoryOrDosBlocks) {
    struct Case {
        uint32_t ems_kb;
        RunScreen::Place place;
        int dos_blocks_taken;  // while the editor is shown
        bool record_pushed;    // on the EMS stack's top
    };
    // clang-format off
    const Case cases[] = {
        {2048, RunScreen::Place::Expanded,  0, true},
        {0,    RunScreen::Place::DosBlocks, 3,     false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ems_kb);
        MachineConfig config;
        config.ems_kb = c.ems_kb;
        run_with(config, [&](lyn::system::System& s) {
            Machine& m = s.machine;
            RunScreen screen(s);
            screen.to_run_screen();
            call(m, 0x10, 0x0012);
            // inside the saved 8 KB, past it, and plane 3, which is not saved
            for (int p = 0; p < 4; ++p) {
                poke_plane(m, p, 0, static_cast<uint8_t>(0x11 * (p + 1)));
                poke_plane(m, p, 8191, static_cast<uint8_t>(0x21 + p));
                poke_plane(m, p, 20000, static_cast<uint8_t>(0x41 + p));
            }
            const int free_before = free_plane_blocks(m);
            const uint32_t top_size_before = s.ems.present() ? s.ems.top().size : 0;

            screen.to_editor_screen();
            EXPECT_EQ(m.memory().read8(lyn::machine::bda::kVideoMode), 3);
            EXPECT_EQ(screen.place(), c.place);
            EXPECT_EQ(free_before - free_plane_blocks(m), c.dos_blocks_taken);
            if (c.record_pushed) {
                EXPECT_EQ(s.ems.top().size, 3u * 8192);
            }
            // the editor writes its text over what text mode shares with the planes
            for (uint32_t i = 0; i < 4000; i += 2) m.memory().write16(0xB8000 + i, 0x1F41);

            screen.to_run_screen();
            screen.to_run_screen();  // the second does nothing
            EXPECT_EQ(m.memory().read8(lyn::machine::bda::kVideoMode), 0x12);
            EXPECT_EQ(free_plane_blocks(m), free_before);
            if (s.ems.present()) {
                EXPECT_EQ(s.ems.top().size, top_size_before);
            }
            const auto& planar = m.video().planar();
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(planar.plane_byte(p, 0), 0x11 * (p + 1)) << p;
                EXPECT_EQ(planar.plane_byte(p, 8191), 0x21 + p) << p;
                EXPECT_EQ(planar.plane_byte(p, 20000), 0x41 + p) << p;
            }
            EXPECT_EQ(planar.sequencer_register(2), 0x0F);
        });
    }
}
