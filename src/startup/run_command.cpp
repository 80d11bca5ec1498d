// `lyn --run FILE`: the program runs on a machine of its own, shown by the
// chosen host; in batch runs (headless) what it prints on the screen also goes
// to stdout. Errors go to stderr as FILE:LINE: message once the host is gone.
#include "startup/run_command.h"
#include "startup/session_port.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "errors/run_error.h"
#include "gui/alert.h"
#include "host/cp437.h"
#include "host/host_factory.h"
#include "machine/dos_blocks.h"
#include "machine/machine.h"
#include "machine/machine_config.h"
#include "machine/machine_stop.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "program/program_store.h"
#include "runtime/core/error_messages.h"
#include "runtime/core/program_run.h"
#include "runtime/run_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/string_store.h"
#include "startup/entry.h"
#include "startup/host_files.h"
#include "startup/program_entry.h"
#include "startup/run_signals.h"
#include "startup/tool_input.h"
#include "system/system.h"
#include "tokenizer/names_table.h"
#include "translator/translator.h"

namespace lyn::startup {

using runtime::ProgramRunEnd;
using runtime::ProgramRunner;
using runtime::ProgramRunResult;
using system::install_break_handlers;
using system::kRunStackInitialSp;
using system::kRunStackParagraphs;
using system::printer_options;
using system::read_configuration;
using system::restore_break_handlers;
using system::System;

namespace {

constexpr uint16_t kRunStackBytes = kRunStackParagraphs * 16;

// What goes to stderr once the host has restored the terminal.
struct Report {
    std::string text;
    void line(const std::string& file, long line, std::string_view message) {
        text += file + ":" + std::to_string(line) + ": " + std::string(message) + "\n";
    }
    void plain(const std::string& file, std::string_view message) { text += file + ": " + std::string(message) + "\n"; }
};

host::HostKind chosen_host(HostChoice choice) {
    switch (choice) {
        case HostChoice::Sdl: return host::HostKind::Sdl;
        case HostChoice::Tty: return host::HostKind::Tty;
        case HostChoice::Headless: return host::HostKind::Headless;
        case HostChoice::Auto: break;
    }
    // Output into a pipe or a file is a batch run.
    return ::isatty(STDOUT_FILENO) ? host::HostKind::Auto : host::HostKind::Headless;
}

// The screen channels' text in UTF-8; the screen driver gives line feeds for new lines.
void echo_utf8(host::Host& host, std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto ch = static_cast<uint8_t>(c);
        if (ch == '\r') continue;
        if (ch == '\n' || ch == '\t')
            out.push_back(static_cast<char>(ch));
        else
            out += host::cp437_utf8(ch);
    }
    host.echo_text(out);
}

// Loads the file and runs it; the exit status.
int load_and_run(const std::string& file, const std::string& dos_path, progfile::ToolSession& session, System& system,
                 host::Host& host, bool no_user, Report& report) {
    progfile::Program& program = session.program();
    machine::Machine& machine = program.machine;
    if (!system.strings.initialise()) {
        report.plain(file, "Out of memory");
        return 2;
    }
    program.empty_string = system.strings.empty_string();
    const ToolInput input = load_tool_program(session, file, dos_path);
    if (!input.problem.empty()) report.text += input.problem + "\n";
    const long failed_line = input.status;
    if (failed_line == -2) return 2;
    if (failed_line >= 0) {
        report.line(file, failed_line, "Syntax Error");
        return 2;
    }
    machine::FarPtr stack = machine::allocate_block(machine, kRunStackBytes);
    if (stack.is_null()) {
        report.plain(file, "Out of memory");
        return 2;
    }
    install_break_handlers(system);
    system.ems.start();
    ProgramRunner runner(program, system.strings, system.arrays, stack.segment, kRunStackBytes, kRunStackInitialSp);
    runtime::Run& run = runner.run();
    run.ems = &system.ems;
    run.hooks.echo_text = [&host](std::string_view cp437) { echo_utf8(host, cp437); };
    run.hooks.break_requested = &system.break_requested;
    const progfile::PrintOptions print_options = printer_options(system.config);
    run.hooks.print_options = &print_options;
    // Without a key script nobody can answer the alert: its default, OK, stops.
    run.hooks.ask_stop = [&machine, no_user] {
        if (no_user) return true;
        gui::DialogContext context{machine};
        // Esc leaves the alert like Cont: the program goes on.
        return gui::alert(context, 2, "Stop ?", 1, "OK|Cont") == 1;
    };
    const ProgramRunResult result = runner.run_program();
    system.ems.finish();
    restore_break_handlers(system);
    std::fflush(stdout);
    int status = 0;
    switch (result.end) {
        case ProgramRunEnd::Ended:
        case ProgramRunEnd::Loaded:
        case ProgramRunEnd::NewProgram: status = 0; break;
        case ProgramRunEnd::Quit: return result.quit_status;
        case ProgramRunEnd::Structure:
            report.line(file, result.structure.line + 1, translator::structure_message(result.structure.code));
            return 2;
        case ProgramRunEnd::Error:
            report.line(file, result.line + 1, runtime::editor_error_text(result.error));
            status = 1;
            break;
    }
    // A run-only program leaves the system with 0, however it ended.
    return result.leave_system ? 0 : status;
}

}  // namespace

int run_command(const CommandLine& cl) {
    if (cl.mode_args.empty()) {
        std::fprintf(stderr, "lyn: --run needs a file\n");
        return 2;
    }
    const std::string& file = cl.mode_args[0];
    // Only a batch run: in a terminal the break key is a key, not a signal.
    std::optional<RunSignals> signals;
    if (host::resolve_host_kind(chosen_host(cl.host)) == host::HostKind::Headless) signals.emplace();
    machine::MachineConfig config = machine_config_for(cl);
    for (size_t k = 1; k < cl.mode_args.size(); ++k) config.command_tail += " " + cl.mode_args[k];
    host::HostOptions host_options;
    host_options.kind = chosen_host(cl.host);
    host_options.keys = cl.keys;
    host_options.has_keys = cl.has_keys;
    host_options.screen_file = cl.screen_file;
    host_options.screenshot_file = cl.screenshot_file;
    host_options.aspect_4_3 = cl.aspect_4_3;
    host_options.fullscreen = cl.fullscreen;
    std::unique_ptr<host::Host> host;
    try {
        host_options.echo_stdout = host::resolve_host_kind(host_options.kind) == host::HostKind::Headless;
        host = host::create_host(host_options);
    } catch (const std::runtime_error& e) {  // HostError, KeyScriptError
        std::fprintf(stderr, "lyn: %s\n", e.what());
        return 2;
    }
    const bool batch = host_options.echo_stdout;
    // The program's last screen stays in the terminal after the run.
    host->set_keep_screen_on_exit(true);

    // C: is the user's directory (or --drive-c): what the program reads and writes is theirs.
    progfile::ToolSession session{config, false};
    machine::Machine& machine = session.program().machine;
    std::optional<SessionPort> port;
    try {
        port.emplace(cl, *host, machine.clock());
    } catch (const machine::RecordingError& e) {
        host->finish(machine.video());
        std::fprintf(stderr, "lyn: %s\n", e.what());
        return 2;
    }
    machine.set_host(port->port());
    const std::string dos_path = dos_path_for(machine.dos(), file);
    if (dos_path.empty()) {
        host->finish(machine.video());
        const std::string why = unreadable_reason(file);
        std::fprintf(stderr, "lyn: cannot read %s: %s\n", file.c_str(), why.empty() ? "no drive for it" : why.c_str());
        return 2;
    }
    // Ticks drive TIMER's tick count and the break checks at line starts; a
    // batch run without a key script reads its keys only when it waits. A
    // recorded session's clock moves only with the ticks.
    if (!batch || cl.has_keys || !cl.record_file.empty()) machine.start_ticks();
    System system(machine);
    // The configuration (--config, or the search) gives LLIST its printer settings and the names their case.
    read_configuration(system.config, machine, config.program_path, cl.config_file, program_host_dir(cl));
    session.names_table().set_lower_names(system.config.lower_names != 0);
    Report report;
    int status = 2;
    try {
        status = load_and_run(file, dos_path, session, system, *host, batch && !cl.has_keys, report);
    } catch (const machine::MachineStop& stop) {
        // The keys ran out while the program waited for more.
        status = stop.exit_status;
    } catch (const progfile::LoadRestart&) {
        report.plain(file, "File I/O Error");
    } catch (const runtime::RunError& e) {
        report.plain(file, runtime::editor_error_text(e.number));
    }
    machine.stop_ticks();
    std::fflush(stdout);
    try {
        host->finish(machine.video());
    } catch (const host::HostError& e) {
        report.text += std::string("lyn: ") + e.what() + "\n";
        if (status == 0) status = 2;
    }
    try {
        port->finish();
    } catch (const machine::RecordingError& e) {
        report.text += std::string("lyn: ") + e.what() + "\n";
        if (status == 0) status = 2;
    }
    std::fputs(report.text.c_str(), stderr);
    return status;
}

}  // namespace lyn::startup
