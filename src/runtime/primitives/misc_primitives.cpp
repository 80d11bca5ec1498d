// MODE, the GC statements, and RUN and NEW inside a running program.
#include "runtime/run_state.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

// MODE n: the date and number formats (Run::format_mode); other bits are ignored.
void prim_mode(Run& r) {
    r.format_mode = static_cast<uint8_t>(pop_int(r) & (Run::kModeUsDate | Run::kModeDecimalComma));
}

// GC, CHGC, MKGC and RMGC #n have no effect; their argument is dropped so the
// value stack stays balanced.
void prim_drop_argument(Run& r) { r.sp -= 8; }

// The code that runs is about to be restarted or cleared: whoever started the
// run does it (runtime/core/program_run.h).
void prim_run(Run&) { throw ProgramRestartRequest{false}; }
void prim_new_program(Run&) { throw ProgramRestartRequest{true}; }

}  // namespace

void register_misc_primitives(PrimitiveTable& t) {
    t.set(tok::mode, prim_mode);
    t.set(tok::gc, prim_drop_argument);
    t.set(tok::mkgc, prim_drop_argument);
    t.set(tok::rmgc, prim_drop_argument);
    t.set(tok::run, prim_run);
    t.set(tok::new_program, prim_new_program);
}

}  // namespace lyn::runtime
