// The command line: values it refuses, and the options its help shares with the README and the manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "startup/command_line.h"

using lyn::startup::CommandLineError;
using lyn::startup::parse_command_line;

namespace {

// Slot 0 gets a program name as in a real argv, so callers list only options. Only
// CommandLineError counts as a refusal; another exception type escapes and fails the calling test.
bool refused(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"lyn"};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        parse_command_line(static_cast<int>(argv.size()), argv.data());
    } catch (const CommandLineError&) {
        return true;
    }
    return false;
}

// A file that cannot be opened gives an empty string, not an error, so callers must check for that
// before searching the text.
std::string read_text(const std::string& relative) {
    std::ifstream in(std::string(LYN_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(CommandLine, RefusesWrongValuesAndTakesGoodOnes) {
    struct Case {
        const char* arg;
        bool bad;
    };
    for (const Case& c :
         {Case{"--bios-date=01/02/91", false}, Case{"--bios-date=ab/cd/ef", true}, Case{"--bios-date=1/2/1991", true},
          Case{"--ems=0", false}, Case{"--ems=abc", true}, Case{"--ems=40000", true}, Case{"--cpu=8086", false},
          Case{"--cpu=386", true}, Case{"--adapter=ega", false}, Case{"--adapter=svga", true}, Case{"--bogus", true}})
        EXPECT_EQ(refused({c.arg}), c.bad) << c.arg;
}

TEST(CommandLine, EveryOptionOfTheHelpIsInTheReadmeAndTheManualPage) {
    const std::string help = lyn::startup::command_line_help();
    std::string manual = read_text("docs/lyn.1");
    // Manual page source writes a hyphen as \-, so an option may stand there as \-\-ems; undoing
    // that lets the same plain search serve both documents.
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    const std::string readme = read_text("README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    std::set<std::string> options;
    // A match ends at the first character that is not a lower-case letter, digit or hyphen, so
    // --ems=0 would give --ems; the set folds repeats.
    const std::regex option(R"(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    // Without this the loop below would pass with nothing checked if the pattern stopped matching
    // the help.
    EXPECT_GT(options.size(), 20u);
    for (const std::string& name : options) {
        EXPECT_NE(readme.find(name), std::string::npos) << name << " is not in the README";
        EXPECT_NE(manual.find(name), std::string::npos) << name << " is not in the manual page";
    }
}
