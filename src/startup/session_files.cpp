// Carrying the session's program file in its recording.
#include "startup/session_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lyn::startup {

namespace {

namespace fs = std::filesystem;

// Programs beyond this stay out of the recording (they are not typed ones).
constexpr std::uintmax_t kLargestRecordedFile = 4u << 20;

// --run takes a host path; the editor's FILE is looked for on drive C.
fs::path search_root(const CommandLine& cl) {
    std::error_code error;
    // With --run the current directory is the root even when --drive-c is given. The error_code
    // overloads return an empty path on failure instead of throwing.
    return cl.drive_c.empty() || cl.mode == Mode::Run ? fs::current_path(error) : fs::absolute(cl.drive_c, error);
}

std::string named_program(const CommandLine& cl) {
    if (cl.mode == Mode::Run) return cl.mode_args.empty() ? std::string() : cl.mode_args[0];
    for (const auto& arg : cl.program_args) {
        // A lone + leaves an empty name and the loop moves on, so "+ FILE" and "+FILE" both give
        // FILE.
        std::string name = !arg.empty() && arg[0] == '+' ? arg.substr(1) : arg;
        if (!name.empty()) return name;
    }
    return {};
}

fs::path where(const CommandLine& cl, const std::string& name) {
    const fs::path path(name);
    return path.is_absolute() ? path : search_root(cl) / path;
}

}  // namespace

std::vector<machine::RecordedFile> session_files_of(const CommandLine& cl) {
    std::string name = named_program(cl);
    if (name.empty()) return {};
    for (char& c : name)
        if (c == '\\') c = '/';
    std::vector<std::string> candidates{name};
    // PROG is tried as PROG, PROG.lyn, PROG.LYN, PROG.lst and PROG.LST, and the first usable one
    // wins; a name with an extension is tried only as typed.
    if (!fs::path(name).has_extension())
        for (const char* ext : {".lyn", ".LYN", ".lst", ".LST"}) candidates.push_back(name + ext);
    for (const auto& candidate : candidates) {
        std::error_code error;
        const fs::path path = where(cl, candidate);
        // A failed file_size returns the largest uintmax_t, which is over the limit, so that
        // candidate is skipped too.
        if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kLargestRecordedFile) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An empty file sets the fail bit of bytes, not of in, so it is still carried, with empty
        // contents.
        if (!in) continue;
        // The name stays as typed, extension added, so a relative one is resolved again from the
        // replay's own root.
        return {{candidate, bytes.str()}};
    }
    return {};
}

void restore_session_files(const CommandLine& cl, const std::vector<machine::RecordedFile>& files) {
    for (const auto& file : files) {
        const fs::path path = where(cl, file.name);
        std::error_code error;
        if (fs::exists(path, error)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str() != file.bytes)
                throw CommandLineError{path.string() +
                                       " is not the file the session was recorded with; "
                                       "replay it in another folder, where the recorded one is written"};
            continue;
        }
        std::ofstream out(path, std::ios::binary);
        out << file.bytes;
        // Closing flushes the buffer, so the test below also sees a write that fails only then.
        out.close();
        if (!out) throw CommandLineError{"cannot write " + path.string() + " from the recording"};
    }
}

}  // namespace lyn::startup
