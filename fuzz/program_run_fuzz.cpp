// Arbitrary bytes as a listing: merged, translated and, when sound, run on a
// machine of their own with a line budget, as `lyn --run` does without a host.
// Whatever the program does (POKEs included), the host process must survive.
#include <cstddef>
#include <cstdint>

#include "editor/program_store.h"
#include "machine/machine.h"
#include "machine/machine_config.h"
#include "machine/machine_stop.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "errors/run_error.h"
#include "runtime/memory/dos_blocks.h"
#include "startup/entry.h"
#include "startup/program_run.h"
#include "startup/system.h"

namespace {

// Enough for a few thousand loop passes, few enough for a fast fuzz run.
constexpr uint32_t kLineBudget = 5000;

void run_listing(lyn::progfile::ToolSession& session, lyn::startup::System& system) {
    using namespace lyn;
    progfile::Program& program = session.program();
    if (!system.strings.initialise()) return;
    program.empty_string = system.strings.empty_string();
    program.store.locate(program.store.total_lines());
    merge_listing(program, session.source(), "INPUT.LST");
    constexpr uint16_t kStackBytes = startup::kRunStackParagraphs * 16;
    machine::FarPtr stack = runtime::memory::allocate_block(program.machine, kStackBytes);
    if (stack.is_null()) return;
    startup::install_break_handlers(system);
    startup::ProgramRunner runner(program, system.strings, system.arrays, stack.segment, kStackBytes,
                                  startup::kRunStackInitialSp);
    runner.run().line_budget = kLineBudget;
    runner.run_program();
    startup::restore_break_handlers(system);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lyn;
    // A fresh machine for every input: a program may POKE anything.
    progfile::ToolSession session{machine::MachineConfig{}};
    session.put_file("INPUT.LST", data, size);
    startup::System system(session.program().machine);
    try {
        run_listing(session, system);
    } catch (const machine::MachineStop&) {
    } catch (const progfile::LoadRestart&) {
    } catch (const runtime::RunError&) {
    }
    return 0;
}
