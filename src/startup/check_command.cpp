// `lyn --check FILE`: the program's first syntax or structure problem, without running it.
#include "startup/check_command.h"

#include <cstdio>
#include <string>

#include "program/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "errors/run_error.h"
#include "startup/tool_input.h"
#include "translator/translator.h"

namespace lyn::startup {

namespace {

// The message is a string_view, which need not end in a null byte, so it is printed with an
// explicit length through %.*s, and that length has to be an int.
void report(const std::string& file, long line, std::string_view message) {
    std::fprintf(stderr, "%s:%ld: %.*s\n", file.c_str(), line, static_cast<int>(message.size()), message.data());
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
        // A problem text alone does not end the check; the status decides. -2 returns 2, 0 or more
        // is the line to report, and other negative values go on to the translation.
        const ToolInput input = load_tool_program(session, file);
        if (!input.problem.empty()) std::fprintf(stderr, "%s\n", input.problem.c_str());
        const long failed_line = input.status;
        if (failed_line == -2) return 2;
        // A line that did not tokenize comes first: the structure errors after it may be its echo.
        if (failed_line >= 0) {
            report(file, failed_line, "Syntax Error");
            return 1;
        }
        // One count per name kind, taken once the file is loaded, because the translator is handed
        // these numbers rather than the name table.
        translator::NameCounts counts{};
        for (int k = 0; k < lyn::program::kNameKinds; ++k) counts[static_cast<size_t>(k)] = program.names.count(k);
        translator::Translator translator(program.machine, program.store);
        const translator::TranslationResult r = translator.translate(counts, program.empty_string);
        if (r.ok()) return 0;
        // The message counts lines from 1, so an r.line of 4 is printed as 5.
        report(file, r.line + 1, translator::structure_message(r.code));
        return 1;
    } catch (const progfile::LoadRestart&) {
        std::fprintf(stderr, "%s: File I/O Error\n", file.c_str());
    } catch (const runtime::RunError& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(),
                     e.number == 122                  ? "Proc/Func too big"
                     : e.number == err::out_of_memory ? "Out of memory"
                                                      : "Error");
    }
    // Reached only from the two catch blocks, since each path through the try block returns by
    // itself. Exceptions of other types pass on to the caller.
    return 2;
}

}  // namespace lyn::startup
