// Running the program: translation when it changed, clearing the variables,
// the run of the main block, and the LOAD and CHAIN that replace the program
// during a run. The editor's Run and `lyn --run` both run programs through it.
#pragma once
#include <memory>

#include "progfile/program.h"
#include "runtime/run_state.h"
#include "translator/translator.h"

namespace lyn::runtime::memory {
class StringStore;
class ArrayStore;
}  // namespace lyn::runtime::memory

namespace lyn::runtime {

enum class ProgramRunEnd : uint8_t {
    Ended,       // the end of the main block, END, STOP answered with OK
    Error,       // a run-time error (-128 "Stopped" after a break; CONT may follow)
    Quit,        // QUIT n, SYSTEM
    Structure,   // the translation found a structure error; nothing ran
    Loaded,      // LOAD replaced the program; the caller shows the new one
    NewProgram,  // NEW ended the run; the editor offers to clear the program
};

struct ProgramRunResult {
    ProgramRunEnd end = ProgramRunEnd::Ended;
    int error = 0;                            // Error: the error number
    int line = -1;                            // Error: the failing line (0-based), -1 when none
    int quit_status = 0;                      // Quit
    translator::TranslationResult structure;  // Structure: the code and line
    // A run-only program ran (given to run, or loaded by LOAD or CHAIN): the
    // system is left with exit code 0 (QUIT n keeps its own code).
    bool leave_system = false;
};

// One per program store; keeps the run's state between runs, so that the
// variables of a run stay for direct mode and CONT.
class ProgramRunner {
public:
    // The run stack is a DOS block of `stack_bytes` whose machine stack starts at `stack_initial_sp`.
    ProgramRunner(progfile::Program& program, runtime::memory::StringStore& strings,
                  runtime::memory::ArrayStore& arrays, uint16_t stack_segment, uint16_t stack_bytes,
                  uint16_t stack_initial_sp);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // The run's hooks (echo, ask_stop, break flag, print options) are the caller's to set.
    runtime::Run& run() { return m_run; }

    // Translates when the store is not translated, clears all variables when
    // the run-time was not reset since the last run (store.runtime_reset_done),
    // runs the main block from its first line. LOAD, CHAIN and RUN are done here.
    // Files are closed when the run is over, but not after a break's "Stopped".
    // Lets machine::MachineStop (the host went away) through.
    ProgramRunResult run_program();

    // Translation alone (for direct mode before a run): true when it worked.
    translator::TranslationResult translate();

private:
    ProgramRunResult run_from_start();
    ProgramRunResult finish(const runtime::RunOutcome& out);
    ProgramRunResult load_error();

    progfile::Program& m_program;
    std::unique_ptr<translator::Translator> m_translator;
    runtime::Run m_run;
};

}  // namespace lyn::runtime
