// The text dump of the screen and the exit dumps.
#include "host/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/cp437.h"
#include "host/png_writer.h"

namespace lyn::host {

// Turns the text screen into UTF-8 lines without trailing blanks, and writes that text and a
// rendered picture to the files named in the options. An empty file name skips its dump. The text
// goes first, so a failure there throws before the picture is rendered.
std::string screen_text(const machine::TextScreenView& view) {
    std::string out;
    out.reserve(static_cast<size_t>(view.rows) * (static_cast<size_t>(view.cols) + 1));
    for (int r = 0; r < view.rows; ++r) {
        size_t line_start = out.size();
        size_t kept = line_start;  // end of the last non-blank character
        for (int c = 0; c < view.cols; ++c) {
            size_t i = static_cast<size_t>(r) * static_cast<size_t>(view.cols) + static_cast<size_t>(c);
            // The low byte of a cell is its character; cells beyond the end of the view read as
            // spaces.
            uint8_t ch = i < view.cells.size() ? static_cast<uint8_t>(view.cells[i]) : 0x20;
            out += cp437_utf8(ch);
            // Measured in bytes after the character, since one may take up to three. Blanks inside
            // a line survive because a later character moves the mark past them.
            if (ch != 0x20 && ch != 0x00) kept = out.size();
        }
        out.resize(kept);
        out += '\n';
    }
    return out;
}

void write_exit_dumps(const HostOptions& options, const machine::Display& display) {
    if (!options.screen_file.empty()) {
        std::string text = screen_text(display.text_view());
        FILE* f = std::fopen(options.screen_file.c_str(), "wb");
        if (!f) throw HostError("cannot write " + options.screen_file + ": " + std::strerror(errno));
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Closing can fail when buffered text cannot be flushed, so its result counts too.
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) throw HostError("cannot write " + options.screen_file);
    }
    if (!options.screenshot_file.empty()) {
        machine::PixelFrame frame;
        display.render(frame);
        write_png(options.screenshot_file, frame);
    }
}

}  // namespace lyn::host
