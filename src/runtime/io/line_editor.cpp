// The line editor of INPUT, LINE INPUT and FORM INPUT: cursor keys, insert or
// overwrite by the BIOS Insert state, and the 5-entry history ring of direct mode.
#include <algorithm>
#include <cstring>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/keyboard_input.h"

namespace lyn::runtime::io {

namespace {

// Edits one input line in place: edit_line waits for a key, changes the caller's buffer and
// redraws the line from the cell where editing began. Redrawing writes cells directly and leaves
// the screen's own position alone, so the finished text can be printed again from that same cell.
// With history on, the line is also saved in a ring held in the shared TextIo state, which the up
// and down keys load back into the buffer. Throughout, cursor <= length <= max holds, so the
// buffer needs room for max bytes.
constexpr uint16_t kHistoryEntry = 100;
constexpr uint16_t kHistoryBytes = 500;
constexpr uint8_t kInsertFlag = 0x80;

uint8_t swapped(uint8_t attr) { return static_cast<uint8_t>((attr << 4) | (attr >> 4)); }

// Shows the text from the start cell, the character under the cursor inverted.
void draw(TextScreen& screen, int col0, int row0, const uint8_t* buf, uint16_t length, uint16_t cursor,
          uint16_t shown) {
    if (!screen.text_mode()) return;
    const uint8_t attr = screen.attribute();
    // Cells left from the start cell to the end of the screen. On 80 x 25, starting at column 70
    // of row 24 leaves 80 - 70 = 10, and longer text is cut there because put_cell does no
    // clipping.
    const int cells = (screen.rows() - row0) * screen.columns() - col0;
    // The extra cell shows the cursor when it stands behind the last character; going up to
    // `shown` blanks what a longer earlier state of the line left behind.
    const int count = std::min<int>(std::max<int>(shown, length) + 1, cells);
    for (int k = 0; k < count; ++k) {
        int at = col0 + k;
        uint8_t ch = k < length ? buf[k] : ' ';
        screen.put_cell(at % screen.columns(), row0 + at / screen.columns(), ch, k == cursor ? swapped(attr) : attr);
    }
}

void ring_store(TextIo& io, const uint8_t* buf, uint16_t length) {
    // An entry is one length byte and up to 99 characters; the rest of a longer line is not kept.
    uint16_t n = std::min<uint16_t>(length, kHistoryEntry - 1);
    io.history[io.history_store] = static_cast<uint8_t>(n);
    std::memcpy(&io.history[io.history_store + 1u], buf, n);
    io.history_browse = io.history_store;
    // The store offset steps down through the ring, 0 going to (0 + 500 - 100) % 500 = 400, so
    // older entries lie at higher offsets until the ring wraps and the oldest is overwritten.
    io.history_store = static_cast<uint16_t>((io.history_store + kHistoryBytes - kHistoryEntry) % kHistoryBytes);
}

uint16_t ring_load(TextIo& io, uint8_t* buf, uint16_t max) {
    // An entry may be longer than this buffer allows, so the load is cut at max.
    uint16_t n = std::min<uint16_t>(io.history[io.history_browse], max);
    std::memcpy(buf, &io.history[io.history_browse + 1u], n);
    return n;
}

}  // namespace

uint16_t edit_line(Run& r, uint8_t* buf, uint16_t length, uint16_t max, bool history) {
    TextIo& io = text_io(r);
    TextScreen& screen = io.screen;
    length = std::min(length, max);
    const int col0 = screen.absolute_column() < screen.columns() ? screen.absolute_column() : screen.columns() - 1;
    const int row0 = screen.absolute_row();
    // In raw screen output, control codes without an editing function can be typed as text;
    // otherwise codes below 32 are ignored.
    const uint8_t threshold = io.output == code::kScreenRaw ? 0 : 32;
    uint16_t cursor = length, shown = length;
    draw(screen, col0, row0, buf, length, cursor, shown);
    for (;;) {
        const uint16_t k = wait_key(r);
        const uint8_t ascii = static_cast<uint8_t>(k), scan = static_cast<uint8_t>(k >> 8);
        // Ctrl+J ends the line only with a nonzero scan code. With scan code 0 it goes on to the
        // threshold test like any other character.
        if (ascii == key::kEnter || (ascii == key::kCtrlJ && scan != 0)) break;
        if (ascii == 0 || ascii == 0xE0) {
            switch (scan) {
                case key::kLeft:
                    if (cursor) --cursor;
                    break;
                case key::kRight:
                    if (cursor < length) ++cursor;
                    break;
                case key::kHome: cursor = 0; break;
                case key::kEnd: cursor = length; break;
                case key::kDelete:
                    if (cursor < length) {
                        std::memmove(buf + cursor, buf + cursor + 1, length - cursor - 1u);
                        --length;
                    }
                    break;
                case key::kUp:
                case key::kDown:
                    if (!history) break;
                    // Adding kHistoryBytes before subtracting keeps the unsigned offset from going
                    // below zero; both directions wrap around the ring. The loaded entry replaces
                    // the text being edited.
                    if (scan == key::kUp)
                        io.history_browse = static_cast<uint16_t>((io.history_browse + kHistoryEntry) % kHistoryBytes);
                    else
                        io.history_browse =
                            static_cast<uint16_t>((io.history_browse + kHistoryBytes - kHistoryEntry) % kHistoryBytes);
                    length = cursor = ring_load(io, buf, max);
                    break;
                default: break;
            }
        } else if (ascii == key::kBackspace) {
            if (cursor) {
                std::memmove(buf + cursor - 1, buf + cursor, length - cursor);
                --cursor;
                --length;
            }
        } else if (ascii == key::kEscape) {
            length = cursor = 0;
        } else if (ascii >= threshold) {
            // Read anew for each character, so pressing Insert in the middle of a line takes
            // effect at once.
            const bool overwrite = r.machine.memory().read8(machine::bda::kShiftFlags) & kInsertFlag;
            // At the end of the line there is nothing to overwrite, so the character is appended
            // by the insert branch, which also checks max.
            if (overwrite && cursor < length) {
                buf[cursor++] = ascii;
            } else if (length < max) {
                std::memmove(buf + cursor + 1, buf + cursor, length - cursor);
                buf[cursor++] = ascii;
                ++length;
            } else {
                machine::Registers regs;
                regs.ax = 0x0E07;
                r.machine.interrupts().raise(0x10, regs);
            }
        }
        // `shown` only grows, so the cells of deleted characters are still blanked by later
        // redraws.
        shown = std::max(shown, length);
        draw(screen, col0, row0, buf, length, cursor, shown);
    }
    // The finished line goes through the screen channel like any output, so
    // that it wraps, scrolls and reaches the batch echo as printed text.
    cursor = length;
    // No cell index reaches 0xFFFF, so this redraw removes the inverted cursor cell.
    draw(screen, col0, row0, buf, length, 0xFFFF, shown);
    if (history) ring_store(io, buf, length);
    io.output = code::kScreen;
    io.channel = kScreenChannel;
    // Turns the 0-based screen position back into the 1-based window position the setters take:
    // with the window's left edge at 10, column 14 becomes 5. This has to precede write_chars,
    // which would otherwise print from wherever the screen position stands.
    screen.set_row(row0 - screen.window_top() + 1);
    screen.set_column(col0 - screen.window_left() + 1);
    write_chars(r, buf, length);
    write_newline(r);
    screen.update_cursor();
    return length;
}

}  // namespace lyn::runtime::io
