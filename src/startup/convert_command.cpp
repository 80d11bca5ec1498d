// `lyn --convert IN OUT`: a listing to a program file or a program file to a
// listing, chosen by OUT's extension (.LYN makes a program file).
#include <cstdio>
#include <string>
#include <filesystem>

#include "program/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "startup/list_command.h"

namespace lyn::startup {

namespace {

bool wants_program_file(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return ext == ".LYN";
}

}  // namespace

int convert_command(const CommandLine& cl) {
    if (cl.mode_args.size() != 2) {
        std::fprintf(stderr, "lyn: --convert needs an input and an output file\n");
        return 2;
    }
    const std::string& in = cl.mode_args[0];
    const std::string& out = cl.mode_args[1];
    machine::MachineConfig config;
    progfile::ToolSession session(config);
    int status = load_tool_input(session, in);
    if (status == 2) return status;
    progfile::Program& program = session.program();
    // Written on C: under a name of its own, so no backup file lands beside OUT.
    const bool binary = wants_program_file(out);
    const std::string dos_name = binary ? "OUTPUT.LYN" : "OUTPUT.LST";
    bool written = binary ? progfile::save_program(program, dos_name)
                          : progfile::write_listing(program, dos_name, 0, program.store.total_lines());
    if (!written) {
        std::fprintf(stderr, "lyn: cannot write %s: the machine's drive refused it\n", out.c_str());
        return 2;
    }
    if (std::string why; !session.copy_out(dos_name, out, &why)) {
        std::fprintf(stderr, "lyn: cannot write %s: %s\n", out.c_str(), why.c_str());
        return 2;
    }
    return status;
}

}  // namespace lyn::startup
