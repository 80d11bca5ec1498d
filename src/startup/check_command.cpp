// `lyn --check FILE`: the program's first syntax or structure problem, without running it.
#include "startup/check_command.h"

#include <cstdio>
#include <string>

#include "editor/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "runtime/core/run_error.h"
#include "translator/translator.h"

namespace lyn::startup {

namespace {

void report(const std::string& file, long line, std::string_view message) {
    std::fprintf(stderr, "%s:%ld: %.*s\n", file.c_str(), line, static_cast<int>(message.size()), message.data());
}

// Loads a program file or merges a listing. Returns -1 when loaded, 0 or more
// for the first text line (from 1) that failed the syntax check, or -2 after
// reporting why nothing could be loaded.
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

}  // namespace

int check_command(const CommandLine& cl) {
    if (cl.mode_args.size() != 1) {
        std::fprintf(stderr, "lyn: --check needs one file\n");
        return 2;
    }
    const std::string& file = cl.mode_args[0];
    progfile::ToolSession session{machine::MachineConfig{}};
    progfile::Program& program = session.program();
    try {
        const long failed_line = load_input(session, file);
        if (failed_line == -2) return 2;
        // A line that did not tokenize comes first: the structure errors after it may be its echo.
        if (failed_line >= 0) {
            report(file, failed_line, "Syntax Error");
            return 1;
        }
        translator::NameCounts counts{};
        for (int k = 0; k < editor::kNameKinds; ++k) counts[static_cast<size_t>(k)] = program.names.count(k);
        translator::Translator translator(program.machine, program.store);
        const translator::TranslationResult r = translator.translate(counts, program.empty_string);
        if (r.ok()) return 0;
        report(file, r.line + 1, translator::structure_message(r.code));
        return 1;
    } catch (const progfile::LoadRestart&) {
        std::fprintf(stderr, "%s: File I/O Error\n", file.c_str());
    } catch (const runtime::RunError& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(),
                     e.number == 122 ? "Proc/Func too big"
                     : e.number == runtime::error::kOutOfMemory ? "Out of memory"
                                                                : "Error");
    }
    return 2;
}

}  // namespace lyn::startup
