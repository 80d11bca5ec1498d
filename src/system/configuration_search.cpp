// Finding and reading ZAVUDEVI.CFG: through DOS in the current directory or beside
// the program, or a host file named on the command line.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "system/configuration.h"

namespace lyn::system {

namespace {

uint8_t dos_major_version(machine::Machine& m) {
    machine::Registers r;
    r.ax = 0x3000;
    m.interrupts().raise(0x21, r);
    return r.al();
}

void read_host_file(Configuration& config, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    apply_configuration_stream(config, [&](uint8_t* buffer, size_t capacity) {
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
        return static_cast<size_t>(in.gcount());
    });
}

// The configuration file in a host directory, in any case of its name; empty when none.
std::string host_file_in(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == kConfigurationFileName && entry.is_regular_file(error)) return entry.path().string();
    }
    return {};
}

}  // namespace

void read_configuration(Configuration& config, machine::Machine& m, std::string_view program_path,
                        const std::string& host_file, const std::string& program_host_dir) {
    if (!host_file.empty()) return read_host_file(config, host_file);

    machine::DosStream file(m.dos());
    using Mode = machine::DosStream::Mode;
    bool found = file.open(kConfigurationFileName, Mode::Read) == 0;
    if (!found) {
        if (dos_major_version(m) >= 3) {
            size_t cut = program_path.rfind('\\');
            std::string beside(cut == std::string_view::npos ? std::string_view() : program_path.substr(0, cut + 1));
            found = file.open(beside + kConfigurationFileName, Mode::Read) == 0;
        } else {
            found = file.open(kConfigurationFileName, Mode::Read) == 0;
        }
    }
    if (!found) {
        if (program_host_dir.empty() || dos_major_version(m) < 3) return;
        if (std::string beside = host_file_in(program_host_dir); !beside.empty()) read_host_file(config, beside);
        return;
    }
    char line[kLineBufferBytes];
    // A line that cannot be read ends the file quietly.
    while (file.read_line(line, sizeof line))
        apply_configuration_line(config, std::string_view(line, std::strlen(line)));
}

}  // namespace lyn::system
