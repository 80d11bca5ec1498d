// The command-line file tools' machine: a temporary C:, copies in and out.
#include "progfile/tool_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "program/program_store.h"
#include "machine/machine.h"
#include "progfile/program_file.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

namespace lyn::progfile {

namespace fs = std::filesystem;

// Sets up a DOS machine whose C: is a directory of the host, and moves files in and out of it.
// ToolSession builds the machine, store and tokenizer together in Parts and keeps pointers into
// it, so what program() and source() return lives as long as the session. copy_in, put_file and
// copy_out work directly on the host directory, and refuse when m_root is empty, which marks a
// session without a temporary drive. The destructor drops the machine first and the directory
// after it.
struct ToolSession::Parts {
    explicit Parts(const machine::MachineConfig& config)
        : machine(config),
          store(machine),
          table(machine),
          tokenizer(table),
          names(table),
          source(tokenizer, false),
          program{machine, store, names} {
        // The settings of a system started without a configuration file.
        table.set_lower_names(true);
        table.set_check_new_names(false);
    }
    // Members are built in this order and destroyed in reverse, and each one is constructed from
    // members above it, so the order must stay.
    machine::Machine machine;
    lyn::program::ProgramStore store;
    tokenizer::NamesTable table;
    tokenizer::LineTokenizer tokenizer;
    TableNames names;
    TokenizerSource source;
    Program program;
};

ToolSession::ToolSession(const machine::MachineConfig& base_config) : ToolSession(base_config, true) {}

ToolSession::ToolSession(const machine::MachineConfig& base_config, bool temporary_drive) {
    if (!temporary_drive) {
        m_parts = std::make_unique<Parts>(base_config);
        m_program = &m_parts->program;
        m_source = &m_parts->source;
        return;
    }
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::string pattern = (tmp / "lyn-tool-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so afterwards pattern holds the real
    // path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    m_root = pattern;
    machine::MachineConfig config = base_config;
    config.drive_c = m_root;
    m_parts = std::make_unique<Parts>(config);
    m_program = &m_parts->program;
    m_source = &m_parts->source;
}

ToolSession::~ToolSession() {
    // The machine goes before its C: is deleted under it. With an empty m_root the drive belongs
    // to the caller and stays.
    m_parts.reset();
    if (m_root.empty()) return;
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

tokenizer::NamesTable& ToolSession::names_table() { return m_parts->table; }

bool ToolSession::copy_in(const std::string& host_path, const std::string& dos_name) {
    // Only a temporary C: may be written behind DOS's back.
    if (m_root.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(host_path, ec)) return false;
    return fs::copy_file(host_path, fs::path(m_root) / dos_name, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool ToolSession::put_file(const std::string& dos_name, const void* bytes, size_t count) {
    if (m_root.empty()) return false;
    std::ofstream out(fs::path(m_root) / dos_name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

bool ToolSession::copy_out(const std::string& dos_name, const std::string& host_path, std::string* why) {
    if (m_root.empty()) return false;
    // Copied beside the target first and renamed over it: the old file stays whole
    // until the new one is.
    std::error_code ec;
    // The partial file lies in the target's directory, so the rename stays within one file system.
    const fs::path partial = host_path + ".lyn-partial";
    fs::copy_file(fs::path(m_root) / dos_name, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, host_path, ec);
    if (ec && why) *why = ec.message();
    // A second error code keeps the clean-up from overwriting the failure that the return value
    // reports.
    std::error_code ignored;
    if (ec) fs::remove(partial, ignored);
    return !ec;
}

bool ToolSession::is_program_file(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    uint8_t header[kHeaderBytes] = {};
    in.read(reinterpret_cast<char*>(header), kHeaderBytes);
    // gcount passes on how much was really read: a short file gives fewer bytes, one that cannot
    // be opened gives 0.
    return is_program_file_header(header, static_cast<size_t>(in.gcount()));
}

}  // namespace lyn::progfile
