// The command line parser: every option the system knows is listed once here.
#include "startup/command_line.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lyn::startup {

namespace {

bool take_value(const std::string& arg, const char* name, std::string& out) {
    size_t n = std::strlen(name);
    if (arg.compare(0, n, name) != 0) return false;
    if (arg.size() == n) throw CommandLineError{std::string(name) + " needs a value (" + name + "=VALUE)"};
    if (arg[n] != '=') return false;
    out = arg.substr(n + 1);
    return true;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandLineError{"cannot read " + path};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void set_mode(CommandLine& cl, Mode mode) {
    if (cl.mode != Mode::Ide && cl.mode != mode) throw CommandLineError{"only one of --tokens, --list, --convert, --check, --run, --lsp, --grammar"};
    cl.mode = mode;
}

}  // namespace

const char* command_line_help() {
    return "Usage: lyn [OPTIONS] [FILE | +FILE | + FILE]\n"
           "  FILE            load a program file (.LYN) or merge a listing; + runs it after loading\n"
           "Modes:\n"
           "  --tokens FILE   print the token line of every line of a listing\n"
           "  --optimised     with --tokens: print the lines after the peephole pass\n"
           "  --names         with --tokens: the token names after the words (\"; name operands ...\")\n"
           "  --list FILE     print the listing of a program file or listing\n"
           "  --convert IN OUT  turn a listing into a program file or back, by OUT's extension\n"
           "  --check FILE    translate FILE without running it; report the first problem\n"
           "  --run FILE [ARGS]  run FILE without the editor\n"
           "  --lsp           serve the language server protocol on stdin and stdout (for editors)\n"
           "  --grammar       print the TextMate grammar of the language (made from the keyword tables)\n"
           "  --no-optimise   do not run the peephole pass on tokenized lines (a debugging aid:\n"
           "                  arithmetic is then done in reals as written, so integer results\n"
           "                  past 32 bits do not wrap as the optimised forms do)\n"
           "Machine and host:\n"
           "  --host=auto|sdl|tty|headless   how the machine is shown (default auto)\n"
           "  --keys=SCRIPT   type keys: text, {Enter}, {Esc}, {F1}, {Ctrl-Y}, {Wait:MS}, {{ ...\n"
           "                  mouse: {Mouse:X,Y} moves, {Mouse:X,Y,B} holds buttons B (1 left, 2 right),\n"
           "                  {Click:X,Y} {RClick:X,Y} click; X, Y in screen pixels (a text cell is 8 x 16)\n"
           "  --keys-file=FILE  read the key script from FILE\n"
           "  --screen=FILE   write the text screen as UTF-8 at exit\n"
           "  --screenshot=FILE.png  write the rendered screen as PNG at exit\n"
           "  --config=FILE   read this configuration file instead of searching for ZAVUDEVI.CFG\n"
           "                  (with --run: the printer settings LLIST uses)\n"
           "  --drive-c=DIR   host directory of drive C: (default: the current directory)\n"
           "  --cpu=8086|286  processor class of the machine (default 286)\n"
           "  --bios-date=MM/DD/YY  BIOS date at F000:FFF5\n"
           "  --ems=KB        expanded memory of the machine (default 2048; 0: no manager)\n"
           "  --lpt1=FILE .. --lpt4=FILE  printer output files (default LPTn.PRN)\n"
           "  --com1=FILE .. --com4=FILE  serial port files (default: not connected)\n"
           "  --help          this text\n"
           "  --version       the version\n";
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine cl;
    cl.program_path = argc > 0 ? argv[0] : "lyn";
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (options_done || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (cl.mode == Mode::Ide) cl.program_args.push_back(arg);
            else cl.mode_args.push_back(arg);
            // After --run FILE everything belongs to the program.
            if (cl.mode == Mode::Run) options_done = true;
            continue;
        }
        if (arg == "--") { options_done = true; continue; }
        if (arg == "--help") { set_mode(cl, Mode::Help); continue; }
        if (arg == "--version") { set_mode(cl, Mode::Version); continue; }
        if (arg == "--tokens") { set_mode(cl, Mode::Tokens); continue; }
        if (arg == "--list") { set_mode(cl, Mode::List); continue; }
        if (arg == "--convert") { set_mode(cl, Mode::Convert); continue; }
        if (arg == "--check") { set_mode(cl, Mode::Check); continue; }
        if (arg == "--run") { set_mode(cl, Mode::Run); continue; }
        if (arg == "--lsp") { set_mode(cl, Mode::Lsp); continue; }
        if (arg == "--grammar") { set_mode(cl, Mode::Grammar); continue; }
        if (arg == "--optimised" || arg == "--optimized") { cl.optimised = true; continue; }
        if (arg == "--names") { cl.token_names = true; continue; }
        if (arg == "--no-optimise" || arg == "--no-optimize") { cl.no_optimise = true; continue; }
        if (take_value(arg, "--host", value)) {
            if (value == "auto") cl.host = HostChoice::Auto;
            else if (value == "sdl") cl.host = HostChoice::Sdl;
            else if (value == "tty") cl.host = HostChoice::Tty;
            else if (value == "headless") cl.host = HostChoice::Headless;
            else throw CommandLineError{"--host must be auto, sdl, tty or headless"};
            continue;
        }
        if (take_value(arg, "--keys-file", value)) { cl.keys = read_file(value); cl.has_keys = true; continue; }
        if (take_value(arg, "--keys", value)) { cl.keys = value; cl.has_keys = true; continue; }
        if (take_value(arg, "--screenshot", value)) { cl.screenshot_file = value; continue; }
        if (take_value(arg, "--screen", value)) { cl.screen_file = value; continue; }
        if (take_value(arg, "--config", value)) { cl.config_file = value; continue; }
        if (take_value(arg, "--drive-c", value)) { cl.drive_c = value; continue; }
        if (take_value(arg, "--bios-date", value)) {
            if (value.size() != 8 || value[2] != '/' || value[5] != '/') throw CommandLineError{"--bios-date must be MM/DD/YY"};
            cl.bios_date = value;
            continue;
        }
        if (take_value(arg, "--ems", value)) {
            char* end = nullptr;
            long kb = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || kb < 0 || kb > 32768) throw CommandLineError{"--ems must be 0 to 32768 (KB)"};
            cl.ems_kb = kb;
            continue;
        }
        if (take_value(arg, "--cpu", value)) {
            if (value == "8086" || value == "8088") cl.cpu_8086 = true;
            else if (value == "286" || value == "80286" || value == "386") cl.cpu_8086 = false;
            else throw CommandLineError{"--cpu must be 8086 or 286"};
            continue;
        }
        bool matched = false;
        for (int n = 0; n < 4 && !matched; ++n) {
            std::string lpt = "--lpt" + std::to_string(n + 1);
            std::string com = "--com" + std::to_string(n + 1);
            if (take_value(arg, lpt.c_str(), value)) { cl.lpt_files[n] = value; matched = true; }
            else if (take_value(arg, com.c_str(), value)) { cl.com_files[n] = value; matched = true; }
        }
        if (matched) continue;
        throw CommandLineError{"unknown option " + arg + " (see --help)"};
    }
    return cl;
}

}  // namespace lyn::startup
