// Output channels: the dispatch of every character run on the current output code.
#include "runtime/io/channels.h"

#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/io/keyboard_input.h"

namespace lyn::runtime::io {

namespace {

// Sends each run of output characters to the destination named by the current output code, and
// reads single characters by the same code. The select functions store a code and a channel number
// in the run's TextIo; write_chars then takes the destination from the code and the column counter
// from the channel, so selecting must come before writing. Codes from 0 up go through the file
// hooks, which have to be filled first, and negative ones to the screen driver, the text page or a
// DOS device. Screen and text page output is also copied to the batch echo.
constexpr uint8_t kReturn = 13, kLineFeed = 10, kBackspace = 8;
constexpr uint8_t kPageAttribute = 7;
constexpr int kPageColumns = 80, kPageRows = 25;

// Collects what the screen shows for the batch echo, in a fixed buffer.
class Echo final : public EchoSink {
public:
    explicit Echo(Run& r) : m_run(r) {}
    // Delivers the last partial buffer, also when an error unwinds through the writer.
    ~Echo() { flush(); }
    Echo(const Echo&) = delete;
    Echo& operator=(const Echo&) = delete;
    void put(uint8_t ch) override {
        if (m_length == m_buffer.size()) flush();
        m_buffer[m_length++] = static_cast<char>(ch);
    }

private:
    // The view passed to the hook points into m_buffer, which is refilled afterwards, so the hook
    // has to use the text before it returns. The length is reset even without a hook, which keeps
    // put within the buffer.
    void flush() {
        if (m_length && m_run.hooks.echo_text) m_run.hooks.echo_text(std::string_view(m_buffer.data(), m_length));
        m_length = 0;
    }
    Run& m_run;
    std::array<char, 256> m_buffer{};
    size_t m_length = 0;
};

// Every character other than return, backspace and line feed counts as one column, a tab included.
// "AB" and a backspace from column 0 give 1, and a backspace at 0 stays there.
void count_column(uint16_t& column, uint8_t ch) {
    if (ch == kReturn)
        column = 0;
    else if (ch == kBackspace)
        column = column ? static_cast<uint16_t>(column - 1) : 0;
    else if (ch != kLineFeed)
        ++column;
}

bool break_pending(Run& r) {
    return (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested);
}

// A DOS device handle of LPTn or COMn, opened at first use; -1 when DOS refuses.
int32_t device_handle(Run& r, std::array<int32_t, 4>& handles, int unit, const char* prefix) {
    // A reference into the table, so a successful open is remembered for later calls. A refused
    // one leaves -1, and the next call tries again.
    int32_t& h = handles[static_cast<size_t>(unit)];
    if (h < 0) {
        char name[5] = {prefix[0], prefix[1], prefix[2], static_cast<char>('1' + unit), 0};
        machine::DosResult res = r.machine.dos().open(name, 2);
        if (res.ok()) h = res.value;
    }
    return h;
}

void write_device(Run& r, int16_t output, const uint8_t* chars, size_t count, uint16_t& column) {
    TextIo& io = text_io(r);
    const bool printer = output >= code::kLpt4;
    // Codes fall as unit numbers rise: -5 gives unit 2, LPT3, and -8 gives unit 1, COM2. The
    // caller has already limited the code to -3..-10, which keeps the unit in 0..3.
    const int unit = printer ? code::kLpt1 - output : code::kCom1 - output;
    const int error_number = printer ? err::lpt_error : err::com_error;
    for (size_t k = 0; k < count; ++k) {
        count_column(column, chars[k]);
        // A break ends the wait on a device that does not take the character.
        if (printer && break_pending(r)) return;
        int32_t h = device_handle(r, printer ? io.lpt_handle : io.com_handle, unit, printer ? "LPT" : "COM");
        if (h < 0) raise_error(error_number);
        machine::DosResult res = r.machine.dos().write(static_cast<uint16_t>(h), &chars[k], 1);
        if (!res.ok() || res.value != 1) raise_error(error_number);
    }
}

void write_text_page(Run& r, const uint8_t* chars, size_t count, uint16_t& column, EchoSink& echo) {
    TextIo& io = text_io(r);
    auto& mem = r.machine.memory();
    const uint32_t base = uint32_t{r.machine.video().mode().segment} * 16;
    // A cell takes two bytes, so column 5 of row 2 lies (2 * 80 + 5) * 2 = 330 bytes past the
    // base.
    auto cell = [&](int col, int row) { return base + static_cast<uint32_t>((row * kPageColumns + col) * 2); };
    for (size_t k = 0; k < count; ++k) {
        const uint8_t ch = chars[k];
        count_column(column, ch);
        if (ch == kReturn) {
            io.page_col = 0;
        } else if (ch == kLineFeed) {
            // Only the line feed is echoed as a newline; the return is not, so a CR LF pair gives
            // one line end in the echo.
            echo.put('\n');
            if (++io.page_row >= kPageRows) {
                io.page_row = kPageRows - 1;
                // Rows are copied from the top down, so each is read before it is overwritten. The
                // bottom row is then filled with spaces in attribute 7.
                for (int row = 0; row + 1 < kPageRows; ++row)
                    for (int col = 0; col < kPageColumns; ++col)
                        mem.write16(cell(col, row), mem.read16(cell(col, row + 1)));
                for (int col = 0; col < kPageColumns; ++col) mem.write16(cell(col, kPageRows - 1), 0x0720);
            }
        } else {
            // The character goes in the low byte and the attribute in the high one: 'A' is stored
            // as 0x0741.
            mem.write16(cell(io.page_col, io.page_row), static_cast<uint16_t>(ch | kPageAttribute << 8));
            echo.put(ch);
            if (io.page_col < kPageColumns - 1) ++io.page_col;  // past column 79 overwrites 79
        }
    }
}

}  // namespace

FileChannelHooks& file_channel_hooks() {
    static FileChannelHooks hooks;
    return hooks;
}

TextIo::TextIo(Run& r) : screen(r.machine) {}

TextIo& text_io(Run& r) {
    if (!r.text_io) r.text_io = std::make_shared<TextIo>(r);
    return *r.text_io;
}

void write_chars(Run& r, const uint8_t* chars, size_t count) {
    TextIo& io = text_io(r);
    uint16_t& column = io.column();
    const int16_t output = io.output;
    if (output >= 0) {
        const FileChannelHooks& hooks = file_channel_hooks();
        if (!hooks.write) raise_error(err::file_not_opened);
        // The file path counts its columns here, before the hook runs, so a write that raises has
        // already moved the counter.
        for (size_t k = 0; k < count; ++k) count_column(column, chars[k]);
        hooks.write(r, output, chars, count);
        return;
    }
    switch (output) {
        case code::kScreen:
        case code::kScreenRaw: {
            Echo echo(r);
            // A graphics mode set behind the run-time's back still gets its text drawn.
            if (!io.screen.has_graphics_text() && !io.screen.text_mode()) graphics::attach_current_mode(r);
            // Nothing is counted here for the screen; the column is handed to the driver instead.
            io.screen.write(chars, count, output == code::kScreen ? 32 : 0, column, &echo);
            return;
        }
        case code::kTextPage: {
            Echo echo(r);
            write_text_page(r, chars, count, column, echo);
            return;
        }
        // Any other negative code matches no destination, and its text is dropped without an
        // error.
        default:
            if (output <= code::kLpt1 && output >= code::kCom4) write_device(r, output, chars, count, column);
            return;
    }
}

void write_newline(Run& r) {
    static constexpr uint8_t kCrLf[2] = {kReturn, kLineFeed};
    write_chars(r, kCrLf, 2);
}

void write_spaces(Run& r, size_t count) {
    static constexpr std::array<uint8_t, 64> kSpaces = [] {
        std::array<uint8_t, 64> a{};
        a.fill(' ');
        return a;
    }();
    // Goes out in blocks of up to 64: 150 spaces become 64, 64 and 22.
    while (count) {
        size_t n = count < kSpaces.size() ? count : kSpaces.size();
        write_chars(r, kSpaces.data(), n);
        count -= n;
    }
}

// Besides the output, this drops INPUT fields not yet taken and the pending prompt, which the
// other select functions leave alone.
void select_screen(Run& r) {
    TextIo& io = text_io(r);
    io.output = code::kScreen;
    io.channel = kScreenChannel;
    io.pending_active = false;
    io.pending_length = io.pending_at = 0;
    io.ask_prompt = false;
}

void select_printer(Run& r) {
    TextIo& io = text_io(r);
    io.output = code::kLpt1;
    io.channel = kPrinterChannel;
}

void select_channel(Run& r, int32_t n) {
    if (n < 0 || n >= kFileChannels) raise_error(err::wrong_file_number);
    const FileChannelHooks& hooks = file_channel_hooks();
    // A missing hook counts as a closed channel. Both checks come before the state is touched, so
    // a raised error leaves the previous selection in force.
    int16_t c = hooks.output_code ? hooks.output_code(r, n) : code::kNotOpen;
    if (c == code::kNotOpen) raise_error(err::file_not_opened);
    TextIo& io = text_io(r);
    io.output = c;
    // The channel can differ from the code: a printer opened as channel 5 has code -3 but counts
    // in column counter 5.
    io.channel = static_cast<int16_t>(n);
}

int read_channel_char(Run& r, bool end_as_minus_one) {
    TextIo& io = text_io(r);
    const int16_t output = io.output;
    if (output >= 0) {
        const FileChannelHooks& hooks = file_channel_hooks();
        if (!hooks.read_char) raise_error(err::file_not_opened);
        return hooks.read_char(r, output, end_as_minus_one);
    }
    // The low byte is the character; the scan code in the high byte is dropped.
    if (output == code::kScreen || output == code::kScreenRaw || output == code::kTextPage) return wait_key(r) & 0xFF;
    if (output <= code::kCom1 && output >= code::kCom4) {
        int unit = code::kCom1 - output;
        int32_t h = device_handle(r, io.com_handle, unit, "COM");
        uint8_t ch = 0;
        // Unlike writing, a refused open, a break or a failed read raises nothing here and gives a
        // line feed.
        if (h < 0 || break_pending(r)) return kLineFeed;
        machine::DosResult res = r.machine.dos().read(static_cast<uint16_t>(h), &ch, 1);
        if (!res.ok() || res.value != 1) return kLineFeed;
        return ch;
    }
    return kLineFeed;  // a printer gives line feeds
}

}  // namespace lyn::runtime::io
