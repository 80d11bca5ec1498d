// A machine of its own for the command-line file tools: C: is a fresh
// temporary directory, host files are copied in and out under 8.3 names, so
// that every read and write still goes through DOS.
#pragma once
#include <memory>
#include <string>

#include "progfile/program.h"
#include "progfile/tokenizer_glue.h"

namespace lyn::machine {
struct MachineConfig;
}

namespace lyn::tokenizer {
class NamesTable;
}

namespace lyn::progfile {

class ToolSession {
public:
    // Throws std::runtime_error when no temporary directory can be made.
    explicit ToolSession(const machine::MachineConfig& base_config);
    // With temporary_drive false, C: is base_config.drive_c as given (a program run for a user).
    ToolSession(const machine::MachineConfig& base_config, bool temporary_drive);
    ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    Program& program() { return *m_program; }
    LineSource& source() { return *m_source; }
    // The names table's settings (lower-case names) follow a configuration file.
    tokenizer::NamesTable& names_table();

    // Copies a host file onto C: under `dos_name`; false when it cannot be read.
    bool copy_in(const std::string& host_path, const std::string& dos_name);
    // Writes bytes as a file of C: (fuzzing, benchmarks).
    bool put_file(const std::string& dos_name, const void* bytes, size_t count);
    // Copies a file of C: to the host; false when that fails (why, if given, says why).
    bool copy_out(const std::string& dos_name, const std::string& host_path, std::string* why = nullptr);

    // True when the host file begins with the program file header.
    static bool is_program_file(const std::string& host_path);

private:
    struct Parts;
    std::string m_root;
    std::unique_ptr<Parts> m_parts;
    Program* m_program = nullptr;
    LineSource* m_source = nullptr;
};

}  // namespace lyn::progfile
