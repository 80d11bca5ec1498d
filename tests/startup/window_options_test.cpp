// The window's options: from the settings file, the command line winning.
#include <gtest/gtest.h>

#include "startup/command_line.h"

using namespace lyn::startup;

TEST(WindowOptions, SettingsAndCommandLine) {
    const char* none[] = {"lyn"};
    // Only the program name is passed, so both options come from the settings text.
    CommandLine cl = parse_command_line(1, none, "aspect = 4:3\nfullscreen = yes\n");
    EXPECT_TRUE(cl.aspect_4_3);
    EXPECT_TRUE(cl.fullscreen);
    const char* back[] = {"lyn", "--aspect=pixels", "--fullscreen=no"};
    // The settings text is unchanged and the arguments say the opposite, so both arguments must
    // win.
    cl = parse_command_line(3, back, "aspect = 4:3\nfullscreen = yes\n");
    EXPECT_FALSE(cl.aspect_4_3);
    EXPECT_FALSE(cl.fullscreen);
    const char* bare[] = {"lyn", "--fullscreen"};
    EXPECT_TRUE(parse_command_line(2, bare).fullscreen);
    const char* bad[] = {"lyn", "--aspect=16:9"};
    EXPECT_THROW(parse_command_line(2, bad), CommandLineError);
    try {
        parse_command_line(1, none, "fullscreen = maybe\n", "lyn.conf");
        // Reached only when nothing is thrown; without it an accepted "maybe" would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const CommandLineError& e) {
        EXPECT_EQ(e.message, "lyn.conf:1: --fullscreen must be yes or no");
    }
}
