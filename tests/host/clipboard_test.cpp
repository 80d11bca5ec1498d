// The clipboard: pasted text arrives as typed lines (in a script, from a
// terminal's bracketed paste), and a copied block comes back with {Paste}.
#define NCURSES_WIDECHAR 1
#include <gtest/gtest.h>
#include <ncursesw/curses.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/key_script.h"
#include "host/tty_keys.h"

using namespace lyn::host;
using lyn::machine::HostEvent;
namespace fs = std::filesystem;

namespace {

// What a player types, as text: "\n" for Enter, "<Tab>", "<XXXX>" for other keys.
std::string typed(KeyScriptPlayer& player) {
    std::string out;
    HostEvent e;
    while (player.next(e, 0)) {
        if (e.kind != HostEvent::Kind::Key) continue;
        const auto ch = static_cast<uint8_t>(e.bios_key & 0xFF);
        if (e.bios_key == 0x1C0D)
            out += "\n";
        else if (e.bios_key == 0x0F09)
            out += "<Tab>";
        else if (ch >= 0x20 && ch < 0x7F)
            out.push_back(static_cast<char>(ch));
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%04X>", e.bios_key);
            out += hex;
        }
    }
    return out;
}

std::string pasted(std::string_view text) {
    std::vector<ScriptStep> steps;
    append_pasted_text(steps, text);
    KeyScriptPlayer player(steps);
    return typed(player);
}

}  // namespace

TEST(PastedText, LinesEndWithEnterAndControlsAreNoCommands) {
    const struct {
        const char* text;
        const char* keys;
    } cases[] = {
        {"a=1\nb=2\n", "a=1\nb=2\n"},
        {"a=1\r\nb=2", "a=1\nb=2"},  // CR LF is one line break; no Enter after the last line
        {"x\ry", "x\ny"},
        {"\tIF a", "<Tab>IF a"},
        {"p\x1b\x03q", "p??q"},      // Esc and Ctrl-C arrive as characters, not as keys
        {"\xE2\x94\x80", "<00C4>"},  // a box line: code page 437 C4h
        {"\xF0\x9F\x98\x80", "?"},   // nothing in the code page
        {"\xE2\x98\xBA", "<0001>"},  // a smiley: the character, not Ctrl-A
    };
    for (const auto& c : cases) EXPECT_EQ(pasted(c.text), c.keys) << c.text;
}

TEST(PastedText, ScriptPastesTextAndTheClipboardWhereTheyStand) {
    KeyScriptPlayer player(parse_key_script("x{Paste:a\\nb}{Paste}y"));
    int asked = 0;
    player.set_clipboard([&] {
        ++asked;
        return std::string("c\n");
    });
    EXPECT_EQ(typed(player), "xa\nbc\ny");
    EXPECT_EQ(asked, 1);
    KeyScriptPlayer none(parse_key_script("{Paste}z"));  // no clipboard: nothing pasted
    EXPECT_EQ(typed(none), "z");
}

TEST(BracketedPaste, TextBetweenTheMarksComesOutWholeAndNothingElseIsTaken) {
    BracketedPaste paste;
    EXPECT_FALSE(paste.take(OK, 'a'));  // typed keys are the caller's
    EXPECT_FALSE(paste.take(KEY_CODE_YES, KEY_F(1)));
    std::string text;
    EXPECT_FALSE(paste.finished(text));
    ASSERT_TRUE(paste.take(KEY_CODE_YES, kPasteStartCode));
    for (char32_t c : std::u32string(U"PRINT 1\r\x1b[A\x03\x2500"))
        EXPECT_TRUE(paste.take(OK, static_cast<uint32_t>(c)));
    EXPECT_TRUE(paste.take(KEY_CODE_YES, KEY_UP));  // inside a paste: not a key press
    EXPECT_FALSE(paste.finished(text));
    EXPECT_TRUE(paste.take(KEY_CODE_YES, kPasteEndCode));
    ASSERT_TRUE(paste.finished(text));
    EXPECT_EQ(text, "PRINT 1\r\x1b[A\x03\xE2\x94\x80");
    EXPECT_FALSE(paste.finished(text));  // taken once
    EXPECT_FALSE(paste.take(OK, 'b'));
    EXPECT_EQ(pasted(text), "PRINT 1\n?[A?<00C4>");
}

namespace {

std::vector<std::string> run_headless(const fs::path& dir, const std::string& keys) {
    const std::string command = "cd '" + dir.string() + "' && '" + LYN_BINARY +
                                "' --host=headless --no-journal --drive-c=. '--keys=" + keys + "' --screen=out.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(dir / "out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// A block copied with Ctrl-K C is on the clipboard; pasting it types its lines,
// each checked as it is committed.
TEST(Clipboard, CopiedBlockPastesBackAsCheckedLines) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-clipboard-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto lines = run_headless(dir,
                              "a = 1{Enter}if a then{Enter}print a{Enter}endif{Enter}"
                              "{Ctrl-Home}{Ctrl-K}b{Down}{Down}{Down}{Down}{Ctrl-K}k{Ctrl-End}{Ctrl-K}c"
                              "{Ctrl-End}{Paste}{Paste:x = (\\n}");
    ASSERT_EQ(lines.size(), 25u);
    const std::vector<std::string> block = {"a = 1", "IF a THEN", "  PRINT a", "ENDIF"};
    for (size_t copy = 0; copy < 3; ++copy)
        for (size_t k = 0; k < block.size(); ++k) EXPECT_EQ(lines[1 + 4 * copy + k], block[k]) << copy << " " << k;
    EXPECT_EQ(lines[13], "x = (");  // pasted, and refused as a typed line would be
    EXPECT_NE(lines[24].find("Syntax Error"), std::string::npos) << lines[24];
    fs::remove_all(dir);
}

// A paste far longer than the keyboard's buffer loses no key.
TEST(Clipboard, LongPasteLosesNoKey) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-clipboard-long-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string text;
    for (int k = 0; k < 40; ++k) text += "value" + std::to_string(k) + " = " + std::to_string(k * 1000) + "\\n";
    auto lines = run_headless(dir, "{Paste:" + text + "}");
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[24].substr(0, 9), "   40   0");  // on the empty line after the 40
    for (int k = 18; k < 40; ++k)
        EXPECT_EQ(lines[static_cast<size_t>(k - 17)], "value" + std::to_string(k) + " = " + std::to_string(k * 1000));
    fs::remove_all(dir);
}
