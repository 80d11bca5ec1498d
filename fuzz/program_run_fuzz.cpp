// Arbitrary bytes as a listing: merged, translated and, when sound, run on a
// machine of their own with a line budget, as `lyn --run` does without a host.
// Whatever the program does (POKEs included), the host process must survive.
//
// An input that starts with FFh first damages the system's structures in memory:
// byte 1 gives the number of POKEs (up to 7), each three bytes {target, offset,
// value}, into an array descriptor, the MCB chain, the string store or the BIOS
// data area. The next byte chooses the first of the routines that walk them; it
// and those after it run in turn, and the rest of the input follows as the listing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "machine/machine.h"
#include "machine/machine_config.h"
#include "machine/machine_stop.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "program/program_store.h"
#include "runtime/core/program_run.h"
#include "startup/entry.h"
#include "system/system.h"

namespace {

// Enough for a few thousand loop passes, few enough for a fast fuzz run.
constexpr uint32_t kLineBudget = 5000;

void run_listing(lyn::progfile::ToolSession& session, lyn::system::System& system) {
    using namespace lyn;
    progfile::Program& program = session.program();
    if (!system.strings.initialise()) return;
    program.empty_string = system.strings.empty_string();
    program.store.locate(program.store.total_lines());
    merge_listing(program, session.source(), "INPUT.LST");
    constexpr uint16_t kStackBytes = system::kRunStackParagraphs * 16;
    machine::FarPtr stack = machine::allocate_block(program.machine, kStackBytes);
    if (stack.is_null()) return;
    system::install_break_handlers(system);
    runtime::ProgramRunner runner(program, system.strings, system.arrays, stack.segment, kStackBytes,
                                  system::kRunStackInitialSp);
    runner.run().line_budget = kLineBudget;
    runner.run_program();
    system::restore_break_handlers(system);
}

}  // namespace

// Arrays of one block, of pieces, of strings and a matrix; a MALLOC block whose
// header and free successor are MCBs; a string and its descriptor.
constexpr const char* kDamageSetUp =
    "DIM zq%(9), zr$(3), zd(2, 2), zb%(40000)\n"
    "zr$(1) = \"b\" + CHR$(65)\nzr$(2) = \"a\"\nzs$ = STRING$(20, \"s\")\n"
    "zm% = MALLOC(64)\n";

// Each target as an address expression followed by " + " and the offset.
constexpr const char* kDamageTargets[] = {
    "ARRPTR(zq%())",   "ARRPTR(zr$())", "ARRPTR(zd())",
    "ARRPTR(zb%())",   "zm% - 65536",   "zm% + 4 * 65536",  // the block's MCB, and the free one after it
    "VARPTR(zs$) - 6", "ARRPTR(zs$)",                       // a string block's header, a descriptor
    "&H400",                                                // the BIOS data area
};

// The routines that walk what was damaged.
constexpr const char* kDamageUses[] = {
    "QSORT zq%()",
    "SSORT zr$()",
    "zb%(39999) = 7",
    "MAT PRINT zd()",
    "zx$ = zs$ + zr$(1)",
    "zy$ = MID$(zs$, 2)",
    "zn% = MALLOC(100)",
    "zn% = FRE(0)",
    "ERASE zr$()",
    "ERASE zb%()",
    "PRINT zs$",
    "_AX = &H0601\n_BX = &H0700\n_DX = &H184F\nzn% = INTR(&H10)",
    "_AX = &H0E41\nzn% = INTR(&H10)",
    "DIM zc%(100)",
    "zn% = MFREE(zm%)",
};

std::string damage_prologue(const uint8_t*& data, size_t& size) {
    std::string text;
    if (size < 2 || data[0] != 0xFF) return text;
    size_t pokes = data[1] & 7;
    data += 2;
    size -= 2;
    text = kDamageSetUp;
    for (; pokes > 0 && size >= 3; --pokes, data += 3, size -= 3) {
        const size_t which = data[0] % std::size(kDamageTargets);
        const unsigned offset = which + 1 == std::size(kDamageTargets) ? data[1] : data[1] % 32u;
        text += std::string("POKE ") + kDamageTargets[which] + " + " + std::to_string(offset) + ", " +
                std::to_string(data[2]) + "\n";
    }
    // The uses from the chosen one on: the first error ends the run, as the damage may.
    size_t first = 0;
    if (size > 0) {
        first = data[0] % std::size(kDamageUses);
        ++data;
        --size;
    }
    for (size_t i = first; i < std::size(kDamageUses); ++i) text += std::string(kDamageUses[i]) + "\n";
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lyn;
    // A fresh machine for every input: a program may POKE anything.
    progfile::ToolSession session{machine::MachineConfig{}};
    std::string listing = damage_prologue(data, size);
    listing.append(reinterpret_cast<const char*>(data), size);
    session.put_file("INPUT.LST", listing.data(), listing.size());
    system::System system(session.program().machine);
    try {
        run_listing(session, system);
    } catch (const machine::MachineStop&) {
    } catch (const progfile::LoadRestart&) {
    } catch (const runtime::RunError&) {
    }
    return 0;
}
