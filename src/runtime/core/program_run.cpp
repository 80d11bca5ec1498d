// Running the program: translate, clear, run the main block; LOAD and CHAIN.
#include "runtime/core/program_run.h"

#include "errors/run_error.h"
#include "progfile/program_file.h"
#include "program/program_store.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

// The run state keeps plain pointers to the string store, the array store and the program, so all
// three must outlive this object.
ProgramRunner::ProgramRunner(progfile::Program& program, runtime::memory::StringStore& strings,
                             runtime::memory::ArrayStore& arrays, uint16_t stack_segment, uint16_t stack_bytes,
                             uint16_t stack_initial_sp)
    : m_program(program),
      m_translator(std::make_unique<translator::Translator>(program.machine, program.store)),
      m_run(program.machine, program.store, stack_segment, stack_bytes, stack_initial_sp) {
    m_run.strings = &strings;
    m_run.arrays = &arrays;
    m_run.hooks.program = &program;
}

ProgramRunner::~ProgramRunner() = default;

// Counts the names of each kind and hands the counts to the translator. A successful translation
// must be followed by bind_storage, because the run state caches addresses of the store's variable
// areas. After a failure the old bindings stay and the caller has to look at ok().
translator::TranslationResult ProgramRunner::translate() {
    translator::NameCounts counts{};
    for (int k = 0; k < lyn::program::kNameKinds; ++k) counts[static_cast<size_t>(k)] = m_program.names.count(k);
    translator::TranslationResult t = m_translator->translate(counts, m_program.empty_string);
    if (t.ok()) {
        m_run.tables.data_head_cell = m_translator->data_chain_head();
        m_run.bind_storage();
    }
    return t;
}

// A structure error returns before anything is cleared or started.
ProgramRunResult ProgramRunner::run_program() {
    lyn::program::ProgramStore& store = m_program.store;
    if (!store.translated) {
        translator::TranslationResult t = translate();
        if (!t.ok()) {
            ProgramRunResult result;
            result.end = ProgramRunEnd::Structure;
            result.structure = t;
            return result;
        }
    }
    // A reset already done elsewhere saves one clearing. The flag is lowered right after, so it
    // counts for this run alone and the next one clears again.
    if (!store.runtime_reset_done) runtime::clear_all_variables(m_run);
    store.runtime_reset_done = false;
    return run_from_start();
}

// Each turn of the loop is one execution of the main block. A normal end returns through finish,
// while LOAD, CHAIN and RUN arrive as exceptions that unwind the interpreter first, then prepare
// the state and let the loop execute again.
ProgramRunResult ProgramRunner::run_from_start() {
    lyn::program::ProgramStore& store = m_program.store;
    if (store.last_block() < 0 || store.block_pointer(0).is_null()) return {};
    runtime::start_run(m_run, store.block_pointer(0) + store.token_offset(0, 0));
    for (;;) {
        try {
            return finish(runtime::execute(m_run));
        } catch (const runtime::ProgramLoadRequest& request) {
            // The old program's strings and arrays go with it; CHAIN keeps the files open.
            if (m_run.table->clear_variables) m_run.table->clear_variables(m_run);
            if (!request.chain && m_run.table->close_files) m_run.table->close_files(m_run);
            progfile::LoadStatus status;
            try {
                status = progfile::load_program(m_program, request.name);
            } catch (const progfile::LoadRestart&) {
                status = progfile::LoadStatus::damaged;
            } catch (const runtime::RunError&) {
                status = progfile::LoadStatus::damaged;  // out of memory while loading
            }
            // Reached whether the load returned or threw, so the flag is down before either result
            // is handled.
            m_program.loading = false;
            if (status != progfile::LoadStatus::loaded) return load_error();
            // A plain LOAD of an editable program stops here. CHAIN, or a program marked run-only,
            // goes on to be translated and started.
            if (!request.chain && !m_program.run_only) {
                ProgramRunResult result;
                result.end = ProgramRunEnd::Loaded;
                return result;
            }
            // A structure error in the loaded program is reported as a load error, not as
            // Structure, and so carries no line.
            if (!translate().ok()) return load_error();
            runtime::clear_all_variables(m_run);
            store.runtime_reset_done = false;
            // Here an empty program ends through finish, so files are closed and leave_system is
            // filled in.
            if (store.last_block() < 0 || store.block_pointer(0).is_null()) return finish({});
            runtime::start_run(m_run, store.block_pointer(0) + store.token_offset(0, 0));
        } catch (const runtime::ProgramRestartRequest& request) {
            if (request.clear_program) {
                // finish closes the files, then its end code is replaced by NewProgram.
                ProgramRunResult result = finish({});
                result.end = ProgramRunEnd::NewProgram;
                return result;
            }
            // RUN: as a fresh Run, every variable cleared and every file closed.
            runtime::clear_all_variables(m_run);
            store.runtime_reset_done = false;
            // The tokens have not changed, so RUN needs no new translation.
            runtime::start_run(m_run, store.block_pointer(0) + store.token_offset(0, 0));
        }
    }
}

// Turns the interpreter's outcome into the caller's result. The failing line is looked up from the
// error position now, while the program that failed is still in the store.
ProgramRunResult ProgramRunner::finish(const runtime::RunOutcome& out) {
    ProgramRunResult result;
    switch (out.end) {
        case runtime::RunEnd::Ended: result.end = ProgramRunEnd::Ended; break;
        case runtime::RunEnd::Quit:
            result.end = ProgramRunEnd::Quit;
            result.quit_status = out.quit_status;
            break;
        case runtime::RunEnd::Error:
            result.end = ProgramRunEnd::Error;
            result.error = out.error;
            result.line = m_program.store.line_of_position(out.error_position);
            break;
    }
    // A break's "Stopped" may be continued: its files stay open.
    bool stopped = result.end == ProgramRunEnd::Error && result.error == err::stopped;
    if (!stopped && m_run.table->close_files) m_run.table->close_files(m_run);
    result.leave_system = m_program.run_only;
    return result;
}

// The program that ran is gone (or was never replaced): error 126 without a line.
ProgramRunResult ProgramRunner::load_error() {
    ProgramRunResult result;
    result.end = ProgramRunEnd::Error;
    result.error = err::load_error;
    // The number also goes into the run state, where the err token reads it.
    m_run.err = err::load_error;
    if (m_run.table->close_files) m_run.table->close_files(m_run);
    return result;
}

}  // namespace lyn::runtime
