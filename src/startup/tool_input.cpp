// Loading the file of a tool mode into its session's program.
#include "startup/tool_input.h"

#include "program/program_store.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "startup/host_files.h"

namespace lyn::startup {

// Brings one host file into the session's program and reports the outcome as a ToolInput. The
// program-file check picks the path: a program file goes to load_program, anything else is merged
// as a listing from the session's source. With an empty dos_path the file is first copied in under
// a fixed name, and a failed copy returns before the program is touched.
ToolInput load_tool_program(progfile::ToolSession& session, const std::string& host_path, const std::string& dos_path) {
    using namespace progfile;
    ToolInput result;
    const bool binary = ToolSession::is_program_file(host_path);
    std::string dos_name = dos_path;
    if (dos_name.empty()) dos_name = binary ? "INPUT.LYN" : "INPUT.LST";
    if (dos_path.empty() && !session.copy_in(host_path, dos_name)) {
        result.status = ToolInput::kNotLoaded;
        const std::string why = unreadable_reason(host_path);
        result.problem = "lyn: cannot read " + host_path + ": " + (why.empty() ? "cannot copy it" : why);
        return result;
    }
    Program& program = session.program();
    if (binary) {
        const LoadStatus status = load_program(program, dos_name);
        if (status != LoadStatus::loaded) {
            result.status = ToolInput::kNotLoaded;
            result.problem = host_path + ": " + std::string(load_status_message(status));
        }
        return result;
    }
    MergeSeams seams;
    seams.syntax_error = [&](uint32_t line) {
        // Keeps the first failing line only: kLoaded is negative, so once a line number is stored
        // later reports are skipped.
        if (result.status < 0) result.status = static_cast<long>(line);
    };
    program.store.locate(program.store.total_lines());
    merge_listing(program, session.source(), dos_name, seams);
    return result;
}

}  // namespace lyn::startup
