// The command line parser: every option the system knows is listed once here.
#include "startup/command_line.h"
#include "startup/session_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace lyn::startup {

namespace {

// Tells three cases apart for one option name. With "--keys", the argument "--keys=a" stores "a"
// and gives true, a bare "--keys" throws, and "--keys-file=a" gives false because the character
// after the name is '-'. Thus a short name never takes a longer option that begins with it. An
// empty value, as in "--keys=", is accepted here, and any objection to it is left to the caller.
// out is written only on a match.
bool take_value(const std::string& arg, const char* name, std::string& out) {
    size_t n = std::strlen(name);
    if (arg.compare(0, n, name) != 0) return false;
    if (arg.size() == n) throw CommandLineError{std::string(name) + " needs a value (" + name + "=VALUE)"};
    // arg is longer than the name here: a shorter one fails the comparison and an equal one has
    // thrown, so this index is in range.
    if (arg[n] != '=') return false;
    out = arg.substr(n + 1);
    return true;
}

// Reads in binary, so line ends and bytes above 127 arrive unchanged. A file that cannot be opened
// is an error here, unlike in read_settings_file, because the user named it.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandLineError{"cannot read " + path + ": " + std::strerror(errno)};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Mode::Ide stands for "no mode chosen yet". Repeating a mode is accepted, but a second, different
// one throws, and that includes help and version: "--help --check" is refused.
void set_mode(CommandLine& cl, Mode mode) {
    if (cl.mode != Mode::Ide && cl.mode != mode)
        throw CommandLineError{"only one of --tokens, --list, --convert, --check, --run, --lsp, --grammar"};
    cl.mode = mode;
}

}  // namespace

// The text is one string literal, joined from adjacent pieces, so the caller neither frees nor
// changes it. It is not built from the parser's tests: a new option or a changed value range has
// to be entered here as well.
const char* command_line_help() {
    return "Usage: lyn [OPTIONS] [FILE | +FILE | + FILE]\n"
           "  FILE            load a program file (.LYN) or merge a listing (.LST); + runs it after loading\n"
           "                  (a name without an extension tries .LYN, then .LST)\n"
           "Modes:\n"
           "  --tokens FILE   print the token line of every line of a listing\n"
           "  --optimised     with --tokens: print the lines after the peephole pass\n"
           "  --names         with --tokens: the token names after the words (\"; name operands ...\")\n"
           "  --list FILE     print the listing of a program file or listing (UTF-8, or code page 437\n"
           "                  when stdout is a file; see --encoding)\n"
           "  --convert IN OUT  turn a listing into a program file or back, by OUT's extension\n"
           "  --check FILE    translate FILE without running it; report the first problem\n"
           "  --run FILE [ARGS]  run FILE without the editor; C: is the current directory (or --drive-c).\n"
           "                  Everything after FILE is the program's own arguments, options included:\n"
           "                  give lyn's options before --run\n"
           "  --lsp           serve the language server protocol on stdin and stdout (for editors)\n"
           "  --grammar       print the TextMate grammar of the language (made from the keyword tables)\n"
           "  --no-optimise   do not run the peephole pass on tokenized lines (a debugging aid:\n"
           "                  arithmetic is then done in reals as written, so integer results\n"
           "                  past 32 bits do not wrap as the optimised forms do)\n"
           "  --no-journal    the editor keeps no edit journal (in $XDG_STATE_HOME/lyn)\n"
           "  Messages of --check and --run (FILE:LINE: message) count lines from 1;\n"
           "  the editor's status line counts them from 0.\n"
           "Machine and host:\n"
           "  --host=auto|sdl|tty|headless   how the machine is shown (default auto)\n"
           "  --keys=SCRIPT   type keys: text, {Enter}, {Esc}, {F1}, {Ctrl-Y}, {Alt-R}, {Wait:MS}, {{ ...\n"
           "                  {Break}, {Close} (the window's close button), {Hold:Ctrl-Shift} holds\n"
           "                  shift keys until {Release}\n"
           "                  mouse: {Mouse:X,Y} moves, {Mouse:X,Y,B} holds buttons B (1 left, 2 right, 4 middle),\n"
           "                  {Click:X,Y} {RClick:X,Y} click; X, Y in screen pixels (a text cell is 8 x 16)\n"
           "                  {Paste} pastes the clipboard, {Paste:TEXT} pastes TEXT (\\n a line break)\n"
           "  --keys-file=FILE  read the key script from FILE\n"
           "  --screen=FILE   write the text screen as UTF-8 at exit\n"
           "  --screenshot=FILE.png  write the rendered screen as PNG at exit\n"
           "  --record=FILE   write the session (settings, clock, every key and mouse event) to FILE\n"
           "  --replay=FILE   play a recorded session back, its clock driven by the recording, so the\n"
           "                  same screens come back; give only --host, --screen, --screenshot beside it\n"
           "  --config=FILE   read this configuration file instead of searching for ZAVUDEVI.CFG\n"
           "                  (with --run: the printer settings LLIST uses)\n"
           "  --drive-c=DIR   host directory of drive C: (default: the current directory)\n"
           "  --adapter=vga|ega|cga|hercules|mda  display adapter of the machine (default vga)\n"
           "  --monitor=colour|mono  the EGA's or VGA's monitor (default colour)\n"
           "  --cpu=8086|286  processor class of the machine (default 286)\n"
           "  --bios-date=MM/DD/YY  BIOS date at F000:FFF5\n"
           "  --ems=KB        expanded memory of the machine (default 2048; 0: no manager)\n"
           "  --encoding=auto|utf8|cp437  how listings are read (auto: UTF-8 when the file is valid\n"
           "                  UTF-8 of code page 437 characters, else code page 437) and how --list writes\n"
           "  --aspect=4:3|pixels  the window shows the picture 4:3, as a monitor did, or with\n"
           "                  square pixels (default pixels)\n"
           "  --fullscreen[=yes|no]  the window starts full screen (Alt-Enter turns it over)\n"
           "  In the window: Shift-Ins and the middle button paste the clipboard as typed lines,\n"
           "  Print Screen writes the picture as LYN0001.PNG, LYN0002.PNG ... in the current folder\n"
           "  --lpt1=FILE .. --lpt4=FILE  printer output files (default LPTn.PRN)\n"
           "  --com1=FILE .. --com4=FILE  serial port files (default: not connected)\n"
           "  -h, --help      this text\n"
           "  --version       the version\n"
           "Settings: lines KEY=VALUE in $XDG_CONFIG_HOME/lyn/lyn.conf (else ~/.config/lyn/lyn.conf)\n"
           "  set the options adapter, monitor, cpu, bios-date, ems, encoding, host, aspect and\n"
           "  fullscreen; the command line wins.\n";
}

namespace {

// The options that take a value; false when arg is none of them.
bool apply_value_option(CommandLine& cl, const std::string& arg) {
    // Shared by all the tests below, as take_value fills it only on a match. Each branch changes
    // cl only once the value has been accepted, and a bad value throws instead of returning false,
    // so false means that no name matched.
    std::string value;
    if (take_value(arg, "--host", value)) {
        // Values are compared exactly, so case matters: "--host=SDL" ends in the error.
        if (value == "auto")
            cl.host = HostChoice::Auto;
        else if (value == "sdl")
            cl.host = HostChoice::Sdl;
        else if (value == "tty")
            cl.host = HostChoice::Tty;
        else if (value == "headless")
            cl.host = HostChoice::Headless;
        else
            throw CommandLineError{"--host must be auto, sdl, tty or headless"};
        return true;
    }
    // Both key options fill the same field, so the last one given wins. has_keys is kept apart
    // from the text because an empty script still counts as given.
    if (take_value(arg, "--keys-file", value)) {
        cl.keys = read_file(value);
        cl.has_keys = true;
        return true;
    }
    if (take_value(arg, "--keys", value)) {
        cl.keys = value;
        cl.has_keys = true;
        return true;
    }
    if (take_value(arg, "--screenshot", value)) {
        cl.screenshot_file = value;
        return true;
    }
    if (take_value(arg, "--screen", value)) {
        cl.screen_file = value;
        return true;
    }
    if (take_value(arg, "--record", value)) {
        cl.record_file = value;
        return true;
    }
    if (take_value(arg, "--replay", value)) {
        cl.replay_file = value;
        return true;
    }
    if (take_value(arg, "--config", value)) {
        cl.config_file = value;
        return true;
    }
    if (take_value(arg, "--drive-c", value)) {
        cl.drive_c = value;
        return true;
    }
    if (take_value(arg, "--bios-date", value)) {
        // The guest reads these eight bytes as a date: digits where the date has them.
        bool date = value.size() == 8;
        // Positions 2 and 5 must be slashes and the other six digits, as in 12/31/91. The loop
        // stops at the first mismatch, since date is part of its condition. A value of another
        // length never enters it.
        for (size_t i = 0; date && i < value.size(); ++i)
            date = (i == 2 || i == 5) ? value[i] == '/' : (value[i] >= '0' && value[i] <= '9');
        if (!date) throw CommandLineError{"--bios-date must be MM/DD/YY"};
        cl.bios_date = value;
        return true;
    }
    if (take_value(arg, "--ems", value)) {
        char* end = nullptr;
        long kb = std::strtol(value.c_str(), &end, 10);
        // strtol turns an empty string into 0 with end at the terminator, hence the separate test
        // for empty. The test of *end refuses trailing text such as "64K". A number too large for
        // long comes back as the largest long, which the upper limit catches.
        if (value.empty() || *end != '\0' || kb < 0 || kb > 32768)
            throw CommandLineError{"--ems must be 0 to 32768 (KB)"};
        cl.ems_kb = kb;
        return true;
    }
    if (take_value(arg, "--cpu", value)) {
        if (value == "8086" || value == "8088")
            cl.cpu_8086 = true;
        else if (value == "286" || value == "80286")
            cl.cpu_8086 = false;
        else
            throw CommandLineError{"--cpu must be 8086 or 286 (the machine has no other processor)"};
        return true;
    }
    if (take_value(arg, "--adapter", value)) {
        using machine::AdapterModel;
        static constexpr std::pair<const char*, AdapterModel> kAdapters[] = {{"vga", AdapterModel::Vga},
                                                                             {"ega", AdapterModel::Ega},
                                                                             {"cga", AdapterModel::Cga},
                                                                             {"hercules", AdapterModel::Hercules},
                                                                             {"mda", AdapterModel::Mda}};
        // The first equal name returns at once, so leaving the loop means that none matched and
        // the value is refused.
        for (const auto& [name, model] : kAdapters)
            if (value == name) {
                cl.adapter = model;
                return true;
            }
        throw CommandLineError{"--adapter must be vga, ega, cga, hercules or mda"};
    }
    if (take_value(arg, "--monitor", value)) {
        if (value == "colour" || value == "color")
            cl.mono_monitor = false;
        else if (value == "mono")
            cl.mono_monitor = true;
        else
            throw CommandLineError{"--monitor must be colour or mono"};
        return true;
    }
    if (take_value(arg, "--aspect", value)) {
        if (value == "4:3")
            cl.aspect_4_3 = true;
        else if (value == "pixels")
            cl.aspect_4_3 = false;
        else
            throw CommandLineError{"--aspect must be 4:3 or pixels"};
        return true;
    }
    if (take_value(arg, "--fullscreen", value)) {
        if (value == "yes")
            cl.fullscreen = true;
        else if (value == "no")
            cl.fullscreen = false;
        else
            throw CommandLineError{"--fullscreen must be yes or no"};
        return true;
    }
    if (take_value(arg, "--encoding", value)) {
        if (value == "auto")
            cl.encoding = TextEncoding::Auto;
        else if (value == "utf8" || value == "utf-8")
            cl.encoding = TextEncoding::Utf8;
        else if (value == "cp437")
            cl.encoding = TextEncoding::Cp437;
        else
            throw CommandLineError{"--encoding must be auto, utf8 or cp437"};
        return true;
    }
    // Options count from 1 and the arrays from 0: "--lpt1" fills lpt_files[0] and "--com4" fills
    // com_files[3]. "--lpt5=X" matches no turn and falls through to the false below.
    for (int n = 0; n < 4; ++n) {
        std::string lpt = "--lpt" + std::to_string(n + 1);
        std::string com = "--com" + std::to_string(n + 1);
        if (take_value(arg, lpt.c_str(), value)) {
            cl.lpt_files[n] = value;
            return true;
        }
        if (take_value(arg, com.c_str(), value)) {
            cl.com_files[n] = value;
            return true;
        }
    }
    return false;
}

// The settings a user may keep in the settings file.
constexpr const char* kSettingKeys[] = {"adapter",  "monitor", "cpu",    "bios-date", "ems",
                                        "encoding", "host",    "aspect", "fullscreen"};

// Cuts blanks, tabs and carriage returns from both ends, so lines ending in CR LF read the same as
// lines ending in LF. Text made only of these characters gives an empty string.
std::string trimmed(std::string_view text) {
    size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string_view::npos) return {};
    size_t to = text.find_last_not_of(" \t\r");
    return std::string(text.substr(from, to - from + 1));
}

// Turns each setting into the option of the same name and sends it through apply_value_option, so
// both sources share one set of checks. " cpu = 8086" becomes "--cpu=8086". Any bad line throws,
// with the file name and line number put before the message.
void apply_settings(CommandLine& cl, std::string_view settings, const std::string& name) {
    int number = 0;
    while (!settings.empty()) {
        // Counted before blank lines and comments are skipped, so the number in an error is the
        // line's true place in the file, from 1.
        ++number;
        size_t end = settings.find('\n');
        std::string line = trimmed(settings.substr(0, end));
        // A last line without a line feed leaves end at npos. The remainder is then set to empty,
        // which ends the loop; end + 1 would wrap to 0 and read the same text again.
        settings = end == std::string_view::npos ? std::string_view{} : settings.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = name + ":" + std::to_string(number) + ": ";
        // Only the first equals sign divides the line, so a value may contain others.
        size_t equals = line.find('=');
        if (equals == std::string::npos) throw CommandLineError{where + "KEY=VALUE expected"};
        const std::string key = trimmed(std::string_view(line).substr(0, equals));
        bool known = false;
        // This list keeps other value options, such as keys-file, out of the settings file. The
        // result of apply_value_option is not tested below, so a key added to the list also needs
        // its branch there.
        for (const char* k : kSettingKeys) known = known || key == k;
        if (!known) throw CommandLineError{where + "unknown setting " + key};
        try {
            const std::string option = "--" + key + "=" + trimmed(std::string_view(line).substr(equals + 1));
            apply_value_option(cl, option);
            // Kept in option form so that a recorded session can be parsed again with the same
            // settings. The host is left out for the same reason that shapes_the_machine leaves it
            // out.
            if (key != "host") cl.machine_args.push_back(option);
        } catch (const CommandLineError& e) {
            throw CommandLineError{where + e.message};
        }
    }
}

// What a recording leaves out: how the session is shown and fed, not what it is.
bool shapes_the_machine(const std::string& arg) {
    // A name matches only when it is the whole argument or is followed by '='. "--screen"
    // therefore does not match "--screenshot=A.png", which has its own entry, and anything not in
    // this list, such as "--config=A", is kept.
    for (const char* name : {"--host", "--keys", "--keys-file", "--screen", "--screenshot", "--record", "--replay"}) {
        const size_t n = std::strlen(name);
        if (arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=')) return false;
    }
    return true;
}

}  // namespace

// XDG_CONFIG_HOME comes before HOME, and a variable set to an empty string counts as unset. With
// neither, the path is empty, which read_settings_file takes as no settings.
std::string settings_file_path() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/lyn/lyn.conf";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/lyn/lyn.conf";
    return {};
}

// Settings are optional, so an empty path or a file that cannot be opened gives empty text and no
// error.
std::string read_settings_file(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

CommandLine parse_command_line(int argc, const char* const* argv, std::string_view settings,
                               const std::string& settings_name) {
    CommandLine cl;
    // The settings go first so that the command line can overwrite them: cpu=8086 in the file and
    // --cpu=286 as an argument leave cpu_8086 false.
    apply_settings(cl, settings, settings_name);
    // Marks where the settings end in machine_args. Entries past this index come from the command
    // line, which is how prepare_record_or_replay tells the two apart.
    cl.settings_args = cl.machine_args.size();
    cl.program_path = argc > 0 ? argv[0] : "lyn";
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only "-h" and words starting with "--" are options. "+", "+FILE" and "-x" are plain
        // words and go to the argument lists.
        const bool option = arg == "-h" || (arg.size() >= 2 && arg.compare(0, 2, "--") == 0);
        // Plain words are kept whatever they look like: after --run FILE, a "--host=tty" belongs
        // to the program and must come back in a replay.
        if (options_done || !option || shapes_the_machine(arg)) cl.machine_args.push_back(arg);
        // The mode at this moment picks the list, so order matters: in "A.LYN --check B.LYN" the
        // first name goes to program_args and the second to mode_args.
        if (options_done || !option) {
            if (cl.mode == Mode::Ide)
                cl.program_args.push_back(arg);
            else
                cl.mode_args.push_back(arg);
            // After --run FILE everything belongs to the program.
            if (cl.mode == Mode::Run) options_done = true;
            continue;
        }
        // The marker itself is already in machine_args, so parsing the recorded arguments again
        // stops taking options at the same place.
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            set_mode(cl, Mode::Help);
            continue;
        }
        if (arg == "--version") {
            set_mode(cl, Mode::Version);
            continue;
        }
        if (arg == "--tokens") {
            set_mode(cl, Mode::Tokens);
            continue;
        }
        if (arg == "--list") {
            set_mode(cl, Mode::List);
            continue;
        }
        if (arg == "--convert") {
            set_mode(cl, Mode::Convert);
            continue;
        }
        if (arg == "--check") {
            set_mode(cl, Mode::Check);
            continue;
        }
        if (arg == "--run") {
            set_mode(cl, Mode::Run);
            continue;
        }
        if (arg == "--lsp") {
            set_mode(cl, Mode::Lsp);
            continue;
        }
        if (arg == "--grammar") {
            set_mode(cl, Mode::Grammar);
            continue;
        }
        if (arg == "--optimised" || arg == "--optimized") {
            cl.optimised = true;
            continue;
        }
        if (arg == "--names") {
            cl.token_names = true;
            continue;
        }
        if (arg == "--no-optimise" || arg == "--no-optimize") {
            cl.no_optimise = true;
            continue;
        }
        if (arg == "--no-journal") {
            cl.no_journal = true;
            continue;
        }
        // The bare form has to be handled before apply_value_option, where take_value would throw
        // because no value follows the name.
        if (arg == "--fullscreen") {
            cl.fullscreen = true;
            continue;
        }
        if (apply_value_option(cl, arg)) continue;
        throw CommandLineError{"unknown option " + arg + " (see --help)"};
    }
    return cl;
}

// Runs on the result of parse_command_line and does nothing when neither option was given. For a
// replay it builds a second CommandLine from the recorded arguments and puts it in place of cl.
// Every failure it handles leaves as a CommandLineError.
void prepare_record_or_replay(CommandLine& cl) {
    if (!cl.record_file.empty() && !cl.replay_file.empty()) throw CommandLineError{"only one of --record and --replay"};
    if (!cl.record_file.empty()) {
        // The start time is stored so that a replay can begin its clock at the same value, which
        // is taken back from start_ms below.
        cl.clock_start_ms = machine::MachineClock::host_now_ms();
        cl.session_files = session_files_of(cl);
        return;
    }
    if (cl.replay_file.empty()) return;
    // The settings file gives way to the recorded settings, as the command line would.
    if (cl.machine_args.size() > cl.settings_args || cl.has_keys)
        throw CommandLineError{
            "--replay takes the session from the recording: give only --host, --screen and --screenshot beside it"};
    machine::SessionRecording rec;
    try {
        rec = machine::read_recording(cl.replay_file);
    } catch (const machine::RecordingError& e) {
        throw CommandLineError{e.what()};
    }
    // The pointers refer to strings owned by cl and rec, so neither may change until
    // parse_command_line returns. Element 0 is the program path, because parsing starts at index
    // 1.
    std::vector<const char*> argv{cl.program_path.c_str()};
    for (const auto& arg : rec.args) argv.push_back(arg.c_str());
    CommandLine replay;
    try {
        // No settings text is passed: the recorded arguments already hold the settings of that
        // session, and today's file must not alter them.
        replay = parse_command_line(static_cast<int>(argv.size()), argv.data());
    } catch (const CommandLineError& e) {
        throw CommandLineError{cl.replay_file + ": the recorded settings: " + e.message};
    }
    // These belong to the present run, not to the recorded one. shapes_the_machine keeps their
    // options out of machine_args, so they have to be carried over from cl by hand.
    replay.host = cl.host;
    replay.screen_file = cl.screen_file;
    replay.screenshot_file = cl.screenshot_file;
    replay.replay_file = cl.replay_file;
    // The user's edit journal is no part of the replay: it neither offers
    // recovery nor takes the replayed typing for the user's own.
    replay.no_journal = true;
    // The keys come from the recording; the host gives none of its own.
    replay.keys.clear();
    replay.has_keys = true;
    replay.replay_events = std::move(rec.events);
    replay.clock_start_ms = rec.start_ms;
    restore_session_files(replay, rec.files);
    // cl is replaced only as the last step, so an error thrown earlier leaves it as it was parsed.
    cl = std::move(replay);
}

}  // namespace lyn::startup
