// The process entry: dispatch on the mode; the IDE builds the machine and its
// host, runs the system's start-up, and finishes the host however the session ends.
#include "startup/program_entry.h"
#include "startup/session_port.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "editor/screen_editor.h"
#include "host/host_factory.h"
#include "host/key_script.h"
#include "lsp/language_server.h"
#include "lsp/textmate_grammar.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"
#include "progfile/program_file.h"
#include "startup/entry.h"
#include "startup/host_files.h"
#include "host/screen_still.h"
#include "startup/text_encoding.h"

#include "startup/check_command.h"
#include "startup/list_command.h"
#include "startup/run_command.h"
#include "startup/tokens_command.h"
#include "tokenizer/line_tokenizer.h"

namespace lyn::startup {

using system::kSystemName;
using system::kVersionText;
using system::ProcessExit;
using system::System;

namespace {

host::HostKind host_kind(HostChoice choice) {
    switch (choice) {
        case HostChoice::Sdl: return host::HostKind::Sdl;
        case HostChoice::Tty: return host::HostKind::Tty;
        case HostChoice::Headless: return host::HostKind::Headless;
        case HostChoice::Auto: break;
    }
    return host::HostKind::Auto;
}

// The executable as DOS sees it: inside drive C its own directory, else the root.
std::string dos_program_path(const std::string& self_path, const std::string& drive_c) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path root = fs::weakly_canonical(drive_c.empty() ? fs::current_path(error) : fs::path(drive_c), error);
    fs::path self = fs::weakly_canonical(fs::absolute(self_path, error), error).parent_path();
    std::string dos = "C:\\";
    if (!error) {
        fs::path relative = self.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != "..") {
            for (const auto& part : relative) {
                if (part == ".") continue;
                for (char c : part.string())
                    dos.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
                dos.push_back('\\');
            }
        }
    }
    return dos + "LYN.EXE";
}

}  // namespace

machine::MachineConfig machine_config_for(const CommandLine& cl) {
    machine::MachineConfig mc;
    mc.drive_c = cl.drive_c;
    mc.cpu = cl.cpu_8086 ? machine::CpuClass::i8088 : machine::CpuClass::i80286;
    if (!cl.bios_date.empty()) mc.bios_date = cl.bios_date;
    if (cl.ems_kb >= 0) mc.ems_kb = static_cast<uint32_t>(cl.ems_kb);
    mc.adapter = cl.adapter;
    mc.monochrome_monitor = cl.mono_monitor;
    for (int n = 0; n < 4; ++n) {
        if (!cl.lpt_files[n].empty()) mc.lpt_files[n] = cl.lpt_files[n];
        if (!cl.com_files[n].empty()) mc.com_files[n] = cl.com_files[n];
    }
    mc.program_path = dos_program_path(executable_path(cl.program_path), cl.drive_c);
    mc.clock_start_ms = cl.clock_start_ms;
    return mc;
}

std::string program_host_dir(const CommandLine& cl) {
    const std::string self = executable_path(cl.program_path);
    // Beside a program inside drive C, DOS finds the configuration itself.
    if (dos_program_path(self, cl.drive_c) != "C:\\LYN.EXE") return {};
    std::error_code error;
    return std::filesystem::absolute(self, error).parent_path().string();
}

namespace {

// Every part of a relative path is an 8.3 name.
bool dos_can_name(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view part = std::string_view(path).substr(at, end - at);
        const size_t dot = part.find('.');
        const size_t base = part.substr(0, dot).size();
        const size_t ext = dot == std::string_view::npos ? 0 : part.size() - dot - 1;
        const bool dots = part == "." || part == "..";
        if (!dots && (base == 0 || base > 8 || ext > 3 || part.find(' ') != std::string_view::npos ||
                      (dot != std::string_view::npos && part.find('.', dot + 1) != std::string_view::npos)))
            return false;
        at = end + 1;
    }
    return true;
}

// A program named on the command line by its host name: the name DOS knows it by
// (an alias, or a path on a spare drive when it lies outside drive C).
std::string dos_argument(machine::Dos& dos, const CommandLine& cl, const std::string& arg) {
    namespace fs = std::filesystem;
    std::string name = arg;
    const bool run = !name.empty() && name[0] == '+';
    if (run) name.erase(0, 1);
    if (name.empty()) return arg;
    std::string host = name;
    for (char& c : host)
        if (c == '\\') c = '/';
    std::error_code error;
    fs::path file = fs::path(host).is_absolute()
                        ? fs::path(host)
                        : (cl.drive_c.empty() ? fs::current_path(error) : fs::path(cl.drive_c)) / host;
    std::vector<fs::path> candidates{file};
    if (!fs::path(host).has_extension())
        for (const char* ext : {".lyn", ".LYN", ".lst", ".LST"}) candidates.push_back(fs::path(file.string() + ext));
    for (const auto& candidate : candidates) {
        if (!fs::is_regular_file(candidate, error)) continue;
        const bool inside = !dos.dos_path_of(candidate.string()).empty();
        // A name DOS takes as it was typed stays as it was typed.
        if (inside && dos_can_name(host)) return arg;
        std::string path = dos_path_for(dos, candidate.string());
        if (path.empty()) break;
        if (inside && !fs::path(host).is_absolute() && path.compare(0, 3, "C:\\") == 0) path.erase(0, 3);
        return run ? "+" + path : path;
    }
    return arg;
}

int run_ide(const CommandLine& cl) {
    machine::MachineConfig config = machine_config_for(cl);
    // As DOS builds it: the blank after the program name starts the tail.
    for (const auto& arg : cl.program_args) config.command_tail += " " + arg;
    machine::Machine machine(config);
    host::HostOptions options;
    options.kind = host_kind(cl.host);
    options.keys = cl.keys;
    options.has_keys = cl.has_keys;
    options.screen_file = cl.screen_file;
    options.screenshot_file = cl.screenshot_file;
    options.aspect_4_3 = cl.aspect_4_3;
    options.fullscreen = cl.fullscreen;
    auto host = host::create_host(options);
    SessionPort port(cl, *host, machine.clock());
    machine.set_host(port.port());

    std::optional<host::ScreenStill> last_screen;
    int status = 0;
    try {
        machine.start_ticks();
        System system(machine);
        system.config_file = cl.config_file;
        system.keep_journal = !cl.no_journal;
        system.program_host_dir = program_host_dir(cl);
        system.args.push_back(machine.config().program_path);
        system.args.insert(system.args.end(), cl.program_args.begin(), cl.program_args.end());
        // The file the editor loads: the first argument, or the one after a lone "+".
        const size_t file = system.args.size() > 2 && system.args[1] == "+" ? 2 : 1;
        if (system.args.size() > file) system.args[file] = dos_argument(machine.dos(), cl, system.args[file]);
        system.before_screen_restore = [&] { last_screen.emplace(machine.video()); };
        run_entry(system, editor::enter_editor);
    } catch (const ProcessExit& e) {
        status = e.status;
    } catch (const machine::MachineStop& e) {
        status = e.exit_status;
    } catch (...) {
        machine.stop_ticks();
        host->finish(machine.video());
        throw;
    }
    machine.stop_ticks();
    // The dumps show what the user last saw, not the screen the exit cleared.
    if (last_screen)
        host->finish(*last_screen);
    else
        host->finish(machine.video());
    port.finish();
    return status;
}

// The host file of the program named on the command line (FILE, +FILE or + FILE)
// when it is a run-only program file; empty otherwise.
std::string run_only_program(const CommandLine& cl) {
    namespace fs = std::filesystem;
    std::string name;
    for (const auto& arg : cl.program_args) {
        name = arg;
        if (!name.empty() && name[0] == '+') name.erase(0, 1);
        if (!name.empty()) break;
    }
    if (name.empty()) return {};
    for (char& c : name)
        if (c == '\\') c = '/';
    std::error_code error;
    fs::path root = cl.drive_c.empty() ? fs::current_path(error) : fs::path(cl.drive_c);
    fs::path file = root / name;
    if (!fs::exists(file, error) && !fs::path(name).has_extension()) file += ".LYN";
    std::ifstream in(file, std::ios::binary);
    uint8_t header[progfile::kHeaderBytes] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    bool run_only = progfile::is_program_file_header(header, static_cast<size_t>(in.gcount())) &&
                    (header[0] & progfile::kRunOnlyBit) != 0;
    return run_only ? file.string() : std::string();
}

}  // namespace

int program_entry(const CommandLine& cl) {
    tokenizer::LineTokenizer::set_optimise_default(!cl.no_optimise);
    install_listing_encoding(cl.encoding);
    switch (cl.mode) {
        case Mode::Help: std::fputs(command_line_help(), stdout); return 0;
        case Mode::Version: std::printf("%s %s\n", kSystemName, kVersionText); return 0;
        case Mode::Tokens: return tokens_command(cl);
        case Mode::List: return list_command(cl);
        case Mode::Convert: return convert_command(cl);
        case Mode::Check: return check_command(cl);
        case Mode::Run: return run_command(cl);
        case Mode::Lsp: return lsp::serve_language_protocol(stdin, stdout);
        case Mode::Grammar: std::fputs(lsp::textmate_grammar().c_str(), stdout); return 0;
        case Mode::Ide:
            // A run-only program runs without the editor and leaves the system with 0.
            if (std::string file = run_only_program(cl); !file.empty()) {
                CommandLine run = cl;
                run.mode = Mode::Run;
                run.mode_args = {file};
                if (run.drive_c.empty()) run.drive_c = std::filesystem::current_path().string();
                return run_command(run);
            }
            // Both derive from runtime_error: a host that cannot start, a bad key
            // script, a dump that cannot be written.
            try {
                return run_ide(cl);
            } catch (const host::HostError& e) {
                std::fprintf(stderr, "lyn: %s\n", e.what());
                return 2;
            } catch (const host::KeyScriptError& e) {
                std::fprintf(stderr, "lyn: %s\n", e.what());
                return 2;
            } catch (const machine::RecordingError& e) {
                std::fprintf(stderr, "lyn: %s\n", e.what());
                return 2;
            }
        default: break;
    }
    std::fprintf(stderr, "lyn: this mode is not built yet\n");
    return 2;
}

}  // namespace lyn::startup
