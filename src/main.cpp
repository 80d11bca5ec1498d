// lyn: the process entry; chooses the mode and the host, then hands over.
#include <cstdio>

#include "startup/command_line.h"
#include "startup/program_entry.h"

int main(int argc, char** argv) {
    try {
        auto cl = lyn::startup::parse_command_line(argc, argv);
        return lyn::startup::program_entry(cl);
    } catch (const lyn::startup::CommandLineError& e) {
        std::fprintf(stderr, "lyn: %s\n", e.message.c_str());
        return 2;
    }
}
