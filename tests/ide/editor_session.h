// A whole system session in the test process: the machine with drive C in a
// temporary directory, a scripted host (keys, and mouse clicks written
// {Click:row,col} or {RightHold:row,col}), start-up and the editor, and the
// screen as it was when the session ended.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/host_port.h"

namespace lyn::test {

struct SessionEnd {
    machine::TextScreenView screen;
    machine::PixelFrame frame;           // the picture when the session waited last
    machine::TextScreenView after_exit;  // what the machine shows once the session is over
    std::string copied;                  // what the editor last put on the host's clipboard
    std::string program;                 // what it last told the host of its program: "NAME", "NAME changed"
    bool quit = false;                   // ended through the exit routine (rather than at the end of the keys)
    int status = 0;

    std::string row(int r) const;
    uint8_t attr(int r, int c) const {
        return static_cast<uint8_t>(screen.cells[static_cast<size_t>(r * screen.cols + c)] >> 8);
    }
    char ch(int r, int c) const {
        return static_cast<char>(screen.cells[static_cast<size_t>(r * screen.cols + c)] & 0xFF);
    }
    // The window's text rows (screen rows 1 to 23), trailing blanks removed.
    std::vector<std::string> window() const;
    std::string status_line() const { return row(screen.rows - 1); }
};

class EditorSession {
public:
    EditorSession();
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    const std::filesystem::path& drive_c() const { return m_dir; }
    void write_file(const std::string& name, const std::string& bytes) const;
    std::string read_file(const std::string& name) const;
    bool has_file(const std::string& name) const;

    // Runs start-up and the editor with these keys and command-line arguments.
    SessionEnd run(const std::string& keys, const std::vector<std::string>& args = {});

private:
    std::filesystem::path m_dir;
};

}  // namespace lyn::test
