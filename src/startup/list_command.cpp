// `lyn --list FILE`: the listing of a program file or of a merged text file,
// exactly as Write would put it in a .LST file, with LF line ends.
#include "startup/list_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "program/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "errors/run_error.h"
#include "startup/host_files.h"
#include "startup/text_encoding.h"

namespace lyn::startup {

namespace {

// Only the printer files are taken from the command line; an empty name keeps the machine's own
// setting.
machine::MachineConfig tool_config(const CommandLine& cl) {
    machine::MachineConfig config;
    for (int n = 0; n < 4; ++n)
        if (!cl.lpt_files[n].empty()) config.lpt_files[n] = cl.lpt_files[n];
    return config;
}

// Pipes and terminals are not regular files, and a failing fstat() counts the same way. Under
// Auto, `--list A.LYN > A.LST` therefore keeps code page bytes, while piping the same listing
// gives UTF-8.
bool stdout_is_file() {
    struct stat st {};
    return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Copies the host file into the session under a fixed DOS name, so the host name need not be one
// DOS accepts, then loads or merges that copy. Both --list and --convert use it: they stop at
// status 2, but after 1 they still write the program out and return the 1 at the end.
int load_tool_input(progfile::ToolSession& session, const std::string& host_path) {
    using namespace progfile;
    const bool binary = ToolSession::is_program_file(host_path);
    // The load prepares names with .LYN and the merge with .LST: give each its own extension.
    const std::string dos_name = binary ? "INPUT.LYN" : "INPUT.LST";
    if (!session.copy_in(host_path, dos_name)) {
        // The reason is looked up only after the copy has failed. An empty one means the host file
        // itself is readable, so the general message stands in.
        const std::string why = unreadable_reason(host_path);
        std::fprintf(stderr, "lyn: cannot read %s: %s\n", host_path.c_str(),
                     why.empty() ? "cannot copy it" : why.c_str());
        return 2;
    }
    Program& program = session.program();
    try {
        if (binary) {
            LoadStatus status = load_program(program, dos_name);
            if (status != LoadStatus::loaded) {
                // The message is printed by its length, which does not rely on a closing zero.
                std::fprintf(stderr, "%s: %.*s\n", host_path.c_str(),
                             static_cast<int>(load_status_message(status).size()), load_status_message(status).data());
                return 2;
            }
            // Such a file loads without an error, so it has to be refused separately before a
            // caller tries to write its lines.
            if (program.run_only) {
                std::fprintf(stderr, "%s: a run-only program file holds no text\n", host_path.c_str());
                return 2;
            }
            return 0;
        }
        int failed = 0;
        MergeSeams seams;
        // Line numbers in the messages go with the host name, not INPUT.LST, so the user can find
        // the line. The result is a flag and not a count: three bad lines give three messages and
        // still status 1.
        seams.syntax_error = [&](uint32_t line) {
            std::fprintf(stderr, "%s:%u: Syntax Error\n", host_path.c_str(), static_cast<unsigned>(line));
            failed = 1;
        };
        program.store.locate(program.store.total_lines());
        merge_listing(program, session.source(), dos_name, seams);
        return failed;
    } catch (const LoadRestart&) {
        std::fprintf(stderr, "%s: File I/O Error\n", host_path.c_str());
    } catch (const runtime::RunError& e) {
        std::fprintf(stderr, "%s: %s\n", host_path.c_str(),
                     e.number == 122                  ? "Proc/Func too big"
                     : e.number == err::out_of_memory ? "Out of memory"
                                                      : "Error");
    }
    // Reached only from the two handlers above, as every path through the try block returns. Other
    // exceptions pass on to the caller.
    return 2;
}

int list_command(const CommandLine& cl) {
    if (cl.mode_args.size() != 1) {
        std::fprintf(stderr, "lyn: --list needs one file\n");
        return 2;
    }
    progfile::ToolSession session(tool_config(cl));
    int status = load_tool_input(session, cl.mode_args[0]);
    // Status 1 goes on: the listing is still printed, and the exit status tells the shell that
    // lines failed.
    if (status == 2) return status;
    progfile::Program& program = session.program();
    // A terminal or a pipe gets UTF-8; a file stays a listing in code page 437.
    const bool utf8 = cl.encoding == TextEncoding::Utf8 || (cl.encoding == TextEncoding::Auto && !stdout_is_file());
    progfile::for_each_display_line(program, 0, program.store.total_lines(), [utf8](const progfile::DisplayLine& d) {
        const std::string text = utf8 ? code_page_to_utf8(d.text) : std::string(d.text);
        // Written by size, so a zero byte within a line does not cut it short.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return true;
    });
    return status;
}

}  // namespace lyn::startup
