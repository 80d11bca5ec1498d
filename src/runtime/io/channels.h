// Output channels: the current output code, the per-channel column counters,
// and the one routine every output primitive ends in (write_chars), which
// dispatches on the code to the screen driver, the text page, the printer and
// serial devices, or a file of the file family.
//
//   output code  destination                    channel number (column counter)
//   0..          a file (the file family's code) 0..99
//   -1 / -2      screen, with / without control  -1
//   -3..-6       LPT1..LPT4 (DOS devices)        -2
//   -7..-10      COM1..COM4 (DOS devices)        the channel that opened it
//   -11          the fixed 80 x 25 text page     -1
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/dos.h"
#include "runtime/io/text_screen.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime {
struct Run;
}

namespace lyn::runtime::io {

namespace code {
inline constexpr int16_t kScreen = -1;
inline constexpr int16_t kScreenRaw = -2;
inline constexpr int16_t kLpt1 = -3;
inline constexpr int16_t kLpt4 = -6;
inline constexpr int16_t kCom1 = -7;
inline constexpr int16_t kCom4 = -10;
inline constexpr int16_t kTextPage = -11;
inline constexpr int16_t kNotOpen = -32768;  // answer of the file family for a closed channel
}  // namespace code

inline constexpr int kFileChannels = 100;
inline constexpr int16_t kScreenChannel = -1;
inline constexpr int16_t kPrinterChannel = -2;

// What the file family does for channels 0..99. Unset entries mean no file is open.
struct FileChannelHooks {
    // The output code of an open channel, code::kNotOpen for a closed one.
    int16_t (*output_code)(Run&, int channel) = nullptr;
    // Appends to the file of a code >= 0; raises the negated system error on failure.
    void (*write)(Run&, int16_t code, const uint8_t* chars, size_t count) = nullptr;
    // The next character of the file of a code >= 0; at the end -1 when
    // end_as_minus_one, else raises 62.
    int (*read_char)(Run&, int16_t code, bool end_as_minus_one) = nullptr;
};
// One table for the process, filled when the file family registers.
FileChannelHooks& file_channel_hooks();

// The state of text output and input of a run.
struct TextIo {
    explicit TextIo(Run& r);

    TextScreen screen;
    int16_t output = code::kScreen;
    int16_t channel = kScreenChannel;
    // Column counters: files 0..99, then the screen, then the printer.
    std::array<uint16_t, kFileChannels + 2> columns{};
    uint16_t& column() { return columns[counter_index(channel)]; }
    static size_t counter_index(int16_t channel) {
        return channel >= 0                 ? static_cast<size_t>(channel)
               : channel == kPrinterChannel ? kFileChannels + 1
                                            : kFileChannels;
    }

    // The 80 x 25 text page of code -11.
    uint8_t page_col = 0, page_row = 0;

    // INPUT: the fields of the last line not yet taken.
    std::array<uint8_t, 258> pending{};
    uint16_t pending_length = 0, pending_at = 0;
    bool pending_active = false;
    bool ask_prompt = false;  // "? " before the next line read from the keyboard

    // PRINT USING: the format of the statement and the position in it.
    std::array<uint8_t, 256> format{};
    uint16_t format_length = 0, format_at = 0;

    // Line history ring: 5 entries of 100 bytes (length byte, up to 99 characters).
    std::array<uint8_t, 500> history{};
    uint16_t history_store = 0, history_browse = 0;

    // DOS handles of LPT1..LPT4 and COM1..COM4, opened at first use (-1 none).
    std::array<int32_t, 4> lpt_handle{-1, -1, -1, -1};
    std::array<int32_t, 4> com_handle{-1, -1, -1, -1};

    // Joystick: coordinates of the last STICK(0), press latches of STRIG.
    std::array<uint16_t, 4> stick{};
    uint8_t strig_latch = 0;
};

// The run's text I/O state, made at first use.
TextIo& text_io(Run& r);

// Writes a run of characters to the current output.
void write_chars(Run& r, const uint8_t* chars, size_t count);
inline void write_text(Run& r, std::string_view s) {
    write_chars(r, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
void write_newline(Run& r);
void write_spaces(Run& r, size_t count);

// ---- selecting the output ----
void select_screen(Run& r);
void select_printer(Run& r);
// PRINT #n / INPUT #n: raises 21 for a number outside 0..99, 24 for a closed channel.
void select_channel(Run& r, int32_t n);

// Reads one character from the current output's source (INPUT #, LINE INPUT #,
// INPUT$ with a channel): a file, the keyboard, a serial port, a printer (line feed).
int read_channel_char(Run& r, bool end_as_minus_one);

// While it lives, DOS's console (INT 21h and handles 0-2) is the run's screen
// and keyboard; the console that was there before comes back afterwards.
class ConsoleLink {
public:
    explicit ConsoleLink(Run& r);
    ~ConsoleLink();
    ConsoleLink(const ConsoleLink&) = delete;
    ConsoleLink& operator=(const ConsoleLink&) = delete;

private:
    machine::Machine& m_machine;
    machine::DosConsole m_saved;
};

}  // namespace lyn::runtime::io
