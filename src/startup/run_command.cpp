// `lyn --run FILE`: the program runs on a machine of its own; what it prints on
// the screen also goes to stdout, errors go to stderr as FILE:LINE: message.
#include "startup/run_command.h"

#include <cstdio>
#include <string>

#include "editor/program_store.h"
#include "host/cp437.h"
#include "host/host_factory.h"
#include "machine/machine.h"
#include "machine/machine_config.h"
#include "machine/machine_stop.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "runtime/core/error_messages.h"
#include "runtime/core/run_error.h"
#include "runtime/core/run_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/dos_blocks.h"
#include "runtime/memory/string_store.h"
#include "translator/translator.h"

namespace lyn::startup {

namespace {

constexpr uint16_t kRunStackBytes = 16384;
constexpr uint16_t kRunStackInitialSp = kRunStackBytes - 2;

void report(const std::string& file, long line, std::string_view message) {
    std::fprintf(stderr, "%s:%ld: %.*s\n", file.c_str(), line, static_cast<int>(message.size()), message.data());
}

// -1 when loaded, the first refused listing line (from 1), or -2 after a report.
long load_input(progfile::ToolSession& session, const std::string& host_path) {
    using namespace progfile;
    const bool binary = ToolSession::is_program_file(host_path);
    const std::string dos_name = binary ? "INPUT.LYN" : "INPUT.LST";
    if (!session.copy_in(host_path, dos_name)) {
        std::fprintf(stderr, "lyn: cannot read %s\n", host_path.c_str());
        return -2;
    }
    Program& program = session.program();
    if (binary) {
        const LoadStatus status = load_program(program, dos_name);
        if (status != LoadStatus::loaded) {
            const std::string_view why = load_status_message(status);
            std::fprintf(stderr, "%s: %.*s\n", host_path.c_str(), static_cast<int>(why.size()), why.data());
            return -2;
        }
        return -1;
    }
    long first_failed = -1;
    MergeSeams seams;
    seams.syntax_error = [&](uint32_t line) {
        if (first_failed < 0) first_failed = static_cast<long>(line);
    };
    program.store.locate(program.store.total_lines());
    merge_listing(program, session.source(), dos_name, seams);
    return first_failed;
}

// The screen channels' text in UTF-8; the screen driver gives line feeds for new lines.
void echo_utf8(host::Host& host, std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto ch = static_cast<uint8_t>(c);
        if (ch == '\r') continue;
        if (ch == '\n' || ch == '\t') out.push_back(static_cast<char>(ch));
        else out += host::cp437_utf8(ch);
    }
    host.echo_text(out);
}

}  // namespace

int run_command(const CommandLine& cl) {
    if (cl.mode_args.empty()) {
        std::fprintf(stderr, "lyn: --run needs a file\n");
        return 2;
    }
    const std::string& file = cl.mode_args[0];
    machine::MachineConfig config;
    for (size_t k = 1; k < cl.mode_args.size(); ++k) config.command_tail += " " + cl.mode_args[k];
    for (int n = 0; n < 4; ++n)
        if (!cl.lpt_files[n].empty()) config.lpt_files[n] = cl.lpt_files[n];
    progfile::ToolSession session{config};
    progfile::Program& program = session.program();
    // Keys from --keys, else the lines of stdin; the screen's text to stdout.
    host::HostOptions host_options;
    host_options.kind = host::HostKind::Headless;
    host_options.keys = cl.keys;
    host_options.has_keys = cl.has_keys;
    host_options.echo_stdout = true;
    std::unique_ptr<host::Host> host = host::create_host(host_options);
    program.machine.set_host(host.get());
    // The machine's string store: string variables start as its empty string.
    runtime::memory::StringStore strings(program.machine);
    if (!strings.initialise()) {
        std::fprintf(stderr, "%s: Out of memory\n", file.c_str());
        return 2;
    }
    program.empty_string = strings.empty_string();
    try {
        const long failed_line = load_input(session, file);
        if (failed_line == -2) return 2;
        if (failed_line >= 0) {
            report(file, failed_line, "Syntax Error");
            return 2;
        }
        runtime::memory::ArrayStore arrays(program.machine, strings);
        translator::NameCounts counts{};
        for (int k = 0; k < editor::kNameKinds; ++k) counts[static_cast<size_t>(k)] = program.names.count(k);
        translator::Translator translator(program.machine, program.store);
        const translator::TranslationResult t = translator.translate(counts, program.empty_string);
        if (!t.ok()) {
            report(file, t.line + 1, translator::structure_message(t.code));
            return 2;
        }
        if (program.store.last_block() < 0 || program.store.block_pointer(0).is_null()) return 0;
        machine::FarPtr stack = runtime::memory::allocate_block(program.machine, kRunStackBytes);
        if (stack.is_null()) {
            std::fprintf(stderr, "%s: Out of memory\n", file.c_str());
            return 2;
        }
        runtime::Run run(program.machine, program.store, stack.segment, kRunStackBytes, kRunStackInitialSp);
        run.hooks.echo_text = [&host](std::string_view cp437) { echo_utf8(*host, cp437); };
        run.tables.data_head_cell = translator.data_chain_head();
        run.strings = &strings;
        run.arrays = &arrays;
        run.bind_storage();
        machine::FarPtr start = program.store.block_pointer(0) + program.store.token_offset(0, 0);
        runtime::start_run(run, start);
        const runtime::RunOutcome out = runtime::execute(run);
        std::fflush(stdout);
        switch (out.end) {
        case runtime::RunEnd::Ended: return 0;
        case runtime::RunEnd::Quit: return out.quit_status;
        case runtime::RunEnd::Error: {
            const int line = program.store.line_of_position(out.error_position);
            report(file, line + 1, runtime::editor_error_text(out.error));
            return 1;
        }
        }
    } catch (const machine::MachineStop& stop) {
        // The keys ran out while the program waited for more.
        std::fflush(stdout);
        return stop.exit_status;
    } catch (const progfile::LoadRestart&) {
        std::fprintf(stderr, "%s: File I/O Error\n", file.c_str());
    } catch (const runtime::RunError& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), runtime::editor_error_text(e.number).c_str());
    }
    return 2;
}

}  // namespace lyn::startup
