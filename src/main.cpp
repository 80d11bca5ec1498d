// lyn: the process entry; chooses the mode and the host, then hands over.
#include <cstdio>
#include <string>

#include "startup/command_line.h"
#include "startup/program_entry.h"

int main(int argc, char** argv) {
    try {
        const std::string settings_path = lyn::startup::settings_file_path();
        const std::string settings = lyn::startup::read_settings_file(settings_path);
        auto cl = lyn::startup::parse_command_line(argc, argv, settings, settings_path);
        lyn::startup::prepare_record_or_replay(cl);
        return lyn::startup::program_entry(cl);
    } catch (const lyn::startup::CommandLineError& e) {
        std::fprintf(stderr, "lyn: %s\n", e.message.c_str());
        return 2;
    }
}
