// The command line: `lyn [OPTIONS] [FILE | +FILE | + FILE]` and the options, parsed in one place.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine_config.h"
#include "machine/session_recording.h"

namespace lyn::startup {

enum class HostChoice { Auto, Sdl, Tty, Headless };

// How listings are read and how --list writes them.
enum class TextEncoding { Auto, Utf8, Cp437 };

// What the process is asked to do; the IDE is the default.
enum class Mode { Ide, Help, Version, Tokens, List, Convert, Check, Run, Lsp, Grammar };

struct CommandLine {
    Mode mode = Mode::Ide;
    HostChoice host = HostChoice::Auto;
    std::string keys;  // key script text (--keys, or read from --keys-file)
    bool has_keys = false;
    std::string screen_file;  // --screen
    std::string screenshot_file;
    std::string config_file;                                     // --config
    std::string drive_c;                                         // --drive-c
    bool cpu_8086 = false;                                       // --cpu=8086
    std::string bios_date;                                       // --bios-date
    long ems_kb = -1;                                            // --ems=KB; -1: the machine's default
    machine::AdapterModel adapter = machine::AdapterModel::Vga;  // --adapter
    bool mono_monitor = false;                                   // --monitor=mono (EGA, VGA)
    TextEncoding encoding = TextEncoding::Auto;                  // --encoding
    std::string lpt_files[4];                                    // --lpt1 .. --lpt4
    std::string com_files[4];                                    // --com1 .. --com4
    bool optimised = false;                                      // --optimised (with --tokens)
    bool token_names = false;                                    // --names (with --tokens)
    bool no_optimise = false;                                    // --no-optimise
    bool no_journal = false;                                     // --no-journal
    bool aspect_4_3 = false;                                     // --aspect=4:3 (the window)
    bool fullscreen = false;                                     // --fullscreen (the window)

    // The system's own arguments, as DOS would pass them: FILE, +FILE or + FILE.
    std::vector<std::string> program_args;
    // Files of the tool modes (--tokens FILE, --convert IN OUT, --run FILE ARGS).
    std::vector<std::string> mode_args;
    std::string program_path;  // argv[0]

    std::string record_file;  // --record
    std::string replay_file;  // --replay
    // The settings and arguments that shape the session (all but the host,
    // the keys, the dumps and record/replay), as a recording keeps them.
    std::vector<std::string> machine_args;
    size_t settings_args = 0;  // how many of them the settings file gave
    // A replay: the recorded events, and the clock both start from.
    std::vector<machine::RecordedEvent> replay_events;
    // A recording: the program file the session starts with.
    std::vector<machine::RecordedFile> session_files;
    int64_t clock_start_ms = -1;
};

struct CommandLineError {
    std::string message;
};

// Throws CommandLineError for an unknown option or a missing value. The user's
// settings (the text of the settings file) come first, so that the command line wins.
CommandLine parse_command_line(int argc, const char* const* argv, std::string_view settings = {},
                               const std::string& settings_name = "settings");
const char* command_line_help();

// --record: the session's clock starts now. --replay: the command line is the
// recording's, with this one's host and dumps. Throws CommandLineError (a
// recording that cannot be read, or settings given beside --replay).
void prepare_record_or_replay(CommandLine& cl);

// The settings file: $XDG_CONFIG_HOME/lyn/lyn.conf, else ~/.config/lyn/lyn.conf.
std::string settings_file_path();
// Its text, empty when there is none.
std::string read_settings_file(const std::string& path);

}  // namespace lyn::startup
