// Runs from the editor: the program from block 0, the run screen kept between
// runs, and direct mode's lines tokenized and run at once.
#include "editor/editor_run.h"

#include <algorithm>

#include "errors/run_error.h"
#include "gui/alert.h"
#include "gui/dialog_input.h"
#include "gui/graphics_alert.h"
#include "machine/bios_data_area.h"
#include "machine/dos_blocks.h"
#include "machine/machine.h"
#include "progfile/program_file.h"
#include "program/primitive_table.h"
#include "runtime/core/error_messages.h"
#include "runtime/core/program_run.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/io/channels.h"
#include "system/exit_routine.h"
#include "system/system.h"
#include "tokenizer/token_catalogue.h"
#include "translator/translator.h"

namespace lyn::editor {

using program::kNameKinds;

namespace {

namespace tok = tokens::tok;
// Two bytes for each word of the code array in direct_line, so whatever that array holds fits into
// the block.
constexpr uint16_t kDirectCodeBytes = 2 * (progfile::kMaxLineTokenWords + 4);

}  // namespace

EditorRun::EditorRun(const Parts& parts) : m_parts(parts), m_screen(parts.system) {}

// The runner goes before the block, since its run state may still point into the code of the last
// direct line.
EditorRun::~EditorRun() {
    m_runner.reset();
    if (!m_direct_code.is_null()) machine::release_block(m_parts.system.machine, m_direct_code);
}

// Makes the runner at its first use, so an editor that runs nothing needs none. Without a run
// stack this raises out of memory, and the next call tries again.
runtime::ProgramRunner& EditorRun::runner() {
    if (!m_runner) {
        system::System& s = m_parts.system;
        if (s.run_stack_segment == 0) runtime::raise_error(err::out_of_memory);
        // The stack size goes over in bytes as a 16-bit number, so 4095 paragraphs, or 65520
        // bytes, is the most it can express.
        m_runner = std::make_unique<runtime::ProgramRunner>(m_parts.program, s.strings, s.arrays, s.run_stack_segment,
                                                            static_cast<uint16_t>(s.run_stack_paragraphs * 16),
                                                            s.run_stack_initial_sp);
        runtime::Run& run = m_runner->run();
        // The hooks keep pointers to the system and to m_print_options, so both have to outlive
        // the runner.
        run.hooks.break_requested = &s.break_requested;
        m_print_options = system::printer_options(s.config);
        run.hooks.print_options = &m_print_options;
        run.ems = &s.ems;
        // Button 1 is OK and stops the program; Cont lets it go on.
        run.hooks.ask_stop = [&s] { return gui::alert(s, 2, "Stop ?", 1, "OK|Cont") == 1; };
    }
    return *m_runner;
}

runtime::Run& EditorRun::run_state() { return runner().run(); }

void EditorRun::reset() {
    // The stopped program's frames go first (their string locals with them),
    // then every variable, array and file, as CLEAR does.
    if (!m_runner) return;
    runtime::Run& run = m_runner->run();
    if (m_stopped) runtime::unwind_all(run);
    m_stopped = false;
    runtime::clear_all_variables(run);
}

// ---- the run screen ----

void EditorRun::enter_run_screen() { m_screen.to_run_screen(); }

void EditorRun::leave_run_screen() { m_screen.to_editor_screen(); }

// Shows the run screen until the next key or other input event, then goes back.
void EditorRun::view() {
    enter_run_screen();
    gui::DialogContext context = gui::editor_dialogs(m_parts.system);
    gui::DialogInput input(context);
    input.next();
    leave_run_screen();
}

void EditorRun::program_end() {
    gui::DialogContext context = gui::editor_dialogs(m_parts.system);
    runtime::graphics::GraphicsState* g = nullptr;
    // The graphics box needs the run's own graphics state, so it is used only when a runner exists
    // and both the video mode and that state say graphics. Otherwise g stays null and the text box
    // is shown.
    if (!m_parts.system.machine.video().is_text_mode() && m_runner) {
        g = &runtime::graphics::graphics(m_runner->run());
        if (g->text_mode) g = nullptr;
    }
    if (g)
        gui::graphics_alert(*g, context, 0, "Program end", 1, "Return");
    else
        gui::alert(context, 0, "Program end", 1, "Return");
    // an empty program ends without ever showing the run screen
    if (m_screen.run_screen_active()) leave_run_screen();
}

// ---- Run ----

int EditorRun::translate() {
    progfile::Program& p = m_parts.program;
    // One count for each kind of name, indexed by the kind. The result is the translator's code,
    // where 0 means success.
    std::array<uint16_t, kNameKinds> counts{};
    for (int k = 0; k < kNameKinds; ++k) counts[static_cast<size_t>(k)] = p.names.count(k);
    return m_parts.translator.translate(counts, p.empty_string).code;
}

// Returns true when the program came to its own end, with its screen still up, and false when it
// was ended by an edit. The other outcomes leave by an exception or through the exit routine.
bool EditorRun::run_program() {
    progfile::Program& p = m_parts.program;
    runtime::ProgramRunner& r = runner();
    runtime::Run& run = r.run();
    // An empty program counts as ended at once. This comes before the frames and the screen are
    // touched, so a stopped state stays as it was.
    if (p.store.block_pointer(0).is_null() || p.store.token_area_size(0) == 0) return true;
    if (m_stopped) runtime::unwind_all(run);
    m_stopped = false;
    enter_run_screen();
    // the editor translated it (Test); its tables are the editor's translator's
    run.tables.data_head_cell = m_parts.translator.data_chain_head();
    // Bound anew for each run, as the variable storage may have been rebuilt since the last one.
    run.bind_storage();
    const runtime::ProgramRunResult result = r.run_program();
    // at its end the program's screen stays for the "Program end" box
    if (result.end == runtime::ProgramRunEnd::Ended && !run.ended_by_edit) return true;
    // The editor's screen is back before anything is thrown, since the handlers above draw their
    // boxes on it.
    leave_run_screen();
    switch (result.end) {
        // Only a program ended by an edit gets this far, as the plain end has returned above, so
        // the result here is false.
        case runtime::ProgramRunEnd::Ended: return !run.ended_by_edit;
        // Caught in ScreenEditor::enter, which starts again on the loaded program.
        case runtime::ProgramRunEnd::Loaded: throw progfile::LoadRestart{};
        // The true asks for the program to be cleared; direct_mode tests the same field to tell
        // NEW from RUN.
        case runtime::ProgramRunEnd::NewProgram: throw runtime::ProgramRestartRequest{true};
        // There is no break here: the code relies on the exit routine not returning, or control
        // would run on into the next case.
        case runtime::ProgramRunEnd::Quit: system::exit_routine(m_parts.system, result.quit_status);
        case runtime::ProgramRunEnd::Structure:
            runtime::raise_error(err::out_of_memory);  // translated before: cannot happen
        case runtime::ProgramRunEnd::Error: break;
    }
    // Only a stop leaves the program's frames in place, for direct mode and CONT. The position is
    // set before the throw, because the editor asks for it when it catches the error.
    m_stopped = result.error == err::stopped;
    m_error_position = m_stopped ? run.break_position : run.error_position;
    runtime::raise_error(result.error);
}

// Does for a continued program what run_program does after a fresh run. CONT calls execute
// directly and not through the runner, so the files are closed here.
bool EditorRun::program_outcome(const runtime::RunOutcome& out) {
    runtime::Run& run = run_state();
    switch (out.end) {
        case runtime::RunEnd::Ended:
            if (run.table->close_files) run.table->close_files(run);
            return !run.ended_by_edit;
        case runtime::RunEnd::Quit: system::exit_routine(m_parts.system, out.quit_status);
        case runtime::RunEnd::Error: break;
    }
    m_stopped = out.error == err::stopped;
    // After a stop the files stay open, since CONT may go on using them; another error ends the
    // program and closes them.
    if (!m_stopped && run.table->close_files) run.table->close_files(run);
    m_error_position = out.error_position;
    runtime::raise_error(out.error);
}

// ---- direct mode ----

void EditorRun::print(std::string_view text) {
    auto& ints = m_parts.system.machine.interrupts();
    for (char c : text) {
        machine::Registers r;
        // Teletype output of INT 10h: A becomes 0x0E41. The cast to an unsigned byte matters for
        // characters from 0x80 up, whose sign would otherwise spread into AH and change the
        // function.
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        r.bx = 0x0007;
        ints.raise(0x10, r);
    }
}

std::string EditorRun::read_line() {
    gui::DialogContext context = gui::editor_dialogs(m_parts.system);
    gui::DialogInput input(context);
    std::string line;
    for (;;) {
        const gui::DialogEvent e = input.next();
        // Mouse and other events are passed over; only keys edit the line.
        if (e.kind != gui::DialogEvent::Kind::Key) continue;
        const uint8_t c = e.ascii();
        if (c == gui::key::kEnter) break;
        if (c == gui::key::kBackspace) {
            if (!line.empty()) {
                line.pop_back();
                // Back, a blank over the character, and back again, since a backspace alone moves
                // the cursor without erasing.
                print("\b \b");
            }
        } else if (c == gui::key::kEsc) {
            // Esc wipes the line but does not finish it, so typing goes on at the same prompt.
            // Only Enter on an empty line returns an empty string.
            while (!line.empty()) {
                line.pop_back();
                print("\b \b");
            }
        } else if (c >= 32 && line.size() < kDirectLineMax) {
            line.push_back(static_cast<char>(c));
            print(std::string_view(&line.back(), 1));
        }
    }
    print("\r\n");
    return line;
}

// Checks the line, turns its tokens into code in a DOS block, and executes that. Refusals are
// printed and return to the prompt, while run errors of the line itself come back as an outcome
// and are printed at the end.
void EditorRun::direct_line(const std::string& line) {
    progfile::Program& p = m_parts.program;
    progfile::TokenizedLine tokens;
    if (!m_parts.source.tokenizes(line, tokens)) {
        print("Syntax error\r\n");
        return;
    }
    if (tokens.line_class != 1) {
        print("Not allowed in direct mode\r\n");
        return;
    }
    const uint16_t first = tokens.tokens.empty() ? 0 : tokens.tokens[0];
    if (first == tok::new_program) {
        print("Not allowed in direct mode\r\n");
        return;
    }
    // The tokenizer still answers for the line just tokenized, so this has to be asked before it
    // takes another. A line that calls no procedure can run without a translated program.
    if (m_parts.tokenizer.calls_procedure() && !p.store.translated) {
        if (translate() != 0) {
            print("Structure error\r\n");
            return;
        }
    }
    if (tokens.tokens.empty()) return;
    // The line's tokens as primitive addresses, led by a line start and ended by the end token.
    std::array<uint16_t, progfile::kMaxLineTokenWords + 4> code{};
    size_t n = 0;
    code[n++] = lyn::program::primitive_address(tok::line_start);
    // The bound n + 1 keeps one cell free for the end token, here and in the inner loop.
    for (size_t at = 0; at < tokens.tokens.size() && n + 1 < code.size();) {
        const size_t words = tokens::checked_token_words(&tokens.tokens[at], tokens.tokens.size() - at);
        if (words == 0) break;
        // Only the first word of a token is turned into an address; the others are its operands
        // and are copied as they are. A token of three words t, a, b gives address(t), a, b, and
        // at moves on by 3.
        code[n++] = lyn::program::primitive_address(tokens.tokens[at]);
        for (size_t k = 1; k < words && n + 1 < code.size(); ++k) code[n++] = tokens.tokens[at + k];
        at += words;
    }
    code[n++] = lyn::program::primitive_address(0);
    machine::Machine& m = m_parts.system.machine;
    // Allocated with the first line, used again for the later ones and released by the destructor.
    if (m_direct_code.is_null()) m_direct_code = machine::allocate_block(m, kDirectCodeBytes);
    if (m_direct_code.is_null()) runtime::raise_error(err::out_of_memory);
    m.memory().write_block(m_direct_code.linear(), code.data(), static_cast<uint32_t>(n * 2));
    // New names of the line need their storage before it runs.
    p.rebuild_variable_storage();
    runtime::Run& run = run_state();
    run.tables.data_head_cell = m_parts.translator.data_chain_head();
    run.bind_storage();
    // The prompt and the typed line went through the BIOS: the line's output starts
    // below them, not where the last line's output stopped.
    runtime::io::TextIo& io = runtime::io::text_io(run);
    io.screen.attach();
    // The column is counted from the window's left edge: absolute column 12 in a window that
    // starts at 10 gives 2.
    io.columns[runtime::io::TextIo::counter_index(runtime::io::kScreenChannel)] =
        static_cast<uint16_t>(io.screen.absolute_column() - io.screen.window_left());
    runtime::RunOutcome out;
    if (m_stopped) {
        // the line sees the stopped program's stacks and leaves them as they were
        const uint16_t fp = run.fp, machine_sp = run.machine_sp;
        uint8_t* const sp = run.sp;
        const int32_t current_try = run.current_try;
        const machine::FarPtr break_position = run.break_position, resume = run.line_position();
        runtime::continue_run(run, m_direct_code);
        out = runtime::execute(run, true);
        run.fp = fp;
        run.sp = sp;
        run.machine_sp = machine_sp;
        run.current_try = current_try;
        run.break_position = break_position;
        // Back to the program's own position first, since record_line works from where the run
        // then stands.
        run.jump_to(resume);
        run.record_line();
    } else {
        // With no stopped program there are no frames to keep, so the line starts a run of its
        // own.
        runtime::start_run(run, m_direct_code);
        out = runtime::execute(run);
    }
    if (out.end == runtime::RunEnd::Quit) system::exit_routine(m_parts.system, out.quit_status);
    // The error is printed, not raised, so the prompt stays and m_stopped keeps its value.
    if (out.end == runtime::RunEnd::Error) print(runtime::editor_error_text(out.error) + "\r\n");
}

// LOAD and CHAIN typed in direct mode replace the program as they do from a running one.
// LOAD starts the editor again on the new program; CHAIN runs it, as Run does.
bool EditorRun::load_from_direct_mode(const runtime::ProgramLoadRequest& request) {
    runtime::Run& run = run_state();
    // The old program's frames go before its variables are cleared and before the load replaces
    // the code they refer to.
    if (m_stopped) runtime::unwind_all(run);
    m_stopped = false;
    if (run.table->clear_variables) run.table->clear_variables(run);
    // CHAIN keeps the files open for the program it starts; LOAD closes them.
    if (!request.chain && run.table->close_files) run.table->close_files(run);
    progfile::Program& p = m_parts.program;
    // Starts as damaged, so a load that leaves by one of the two exceptions caught below is
    // reported like a damaged file.
    progfile::LoadStatus status = progfile::LoadStatus::damaged;
    try {
        status = progfile::load_program(p, request.name);
    } catch (const progfile::LoadRestart&) {
    } catch (const runtime::RunError&) {
    }
    // A load that ended in an exception may have left the flag set, and show_error_alert would
    // then take a later error for one of loading.
    p.loading = false;
    if (status != progfile::LoadStatus::loaded) print(std::string(progfile::load_status_message(status)) + "\r\n");
    if (status == progfile::LoadStatus::loaded && request.chain) {
        if (translate() == 0) {
            runtime::clear_all_variables(run);
            // The variables have just been cleared, so the note that changed lines reset the
            // run-time is withdrawn before the new run.
            p.store.runtime_reset_done = false;
            return run_program();
        }
        print("Structure error\r\n");
    }
    leave_run_screen();
    // Thrown after a failed load as well as after a good LOAD: in both cases the editor has to
    // draw itself again from the store.
    throw progfile::LoadRestart{};
}

// Reads and runs lines until an empty line, EDIT, CONT or a line that starts or loads a program.
// The result is true only when a program ran to its own end; false means a plain return to the
// editor.
bool EditorRun::direct_mode() {
    enter_run_screen();
    bool cont = false;
    for (;;) {
        print("> ");
        const std::string line = read_line();
        if (line.empty()) break;
        progfile::TokenizedLine probe;
        // EDIT and CONT are caught here because they end the loop and do not run as lines. A line
        // that does not tokenize goes on to direct_line, which prints the syntax error.
        if (m_parts.source.tokenizes(line, probe) && !probe.tokens.empty() &&
            (probe.tokens[0] == tok::edit || probe.tokens[0] == tok::cont)) {
            cont = probe.tokens[0] == tok::cont;
            break;
        }
        try {
            direct_line(line);
        } catch (const runtime::RunError& e) {
            print(runtime::editor_error_text(e.number) + "\r\n");
        } catch (const runtime::ProgramRestartRequest& request) {
            // RUN runs the program as the Run command does; NEW stays refused
            // however the line reached it (a single-line IF)
            if (request.clear_program) {
                print("Not allowed in direct mode\r\n");
                continue;
            }
            if (!m_parts.program.store.translated && translate() != 0) {
                print("Structure error\r\n");
                continue;
            }
            // Clears the variables and any stopped frames, unless a changed line has done so
            // already; the flag is then taken back, so that the next RUN clears again.
            if (!m_parts.program.store.runtime_reset_done) reset();
            m_parts.program.store.runtime_reset_done = false;
            // Called from inside a handler, so what it throws is not caught by the handlers beside
            // it but goes up to the editor.
            return run_program();
        } catch (const runtime::ProgramLoadRequest& request) {
            return load_from_direct_mode(request);
        }
    }
    // CONT goes on where the break stopped the program, unless a changed line reset the run-time
    if (!cont || !m_stopped || m_parts.program.store.runtime_reset_done) {
        leave_run_screen();
        return false;
    }
    runtime::Run& run = run_state();
    // Reset before going on; program_outcome sets it again if the program is stopped once more.
    m_stopped = false;
    runtime::continue_run(run, run.break_position);
    const runtime::RunOutcome out = runtime::execute(run);
    // After a normal end the run screen stays up for the Program end box. In the other cases the
    // editor's screen has to be back before program_outcome throws.
    if (out.end != runtime::RunEnd::Ended || run.ended_by_edit) leave_run_screen();
    return program_outcome(out);
}

}  // namespace lyn::editor
