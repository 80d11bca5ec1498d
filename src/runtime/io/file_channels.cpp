// The channel table: open, close, byte I/O through files and devices, positions.
#include "runtime/io/file_channels.h"

#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "runtime/io/channels.h"
#include "machine/dos_blocks.h"

namespace lyn::runtime::io {

namespace {

// Keeps a run's table of channels and moves bytes between them and DOS streams or devices.
// put_file or put_device fills a channel, and channel_write and channel_read_char then choose by
// its code: a file uses its own stream, while a device is selected in the text I/O state for one
// call to that layer. Traffic also comes the other way, as text output to a file channel arrives
// through the hooks at the bottom. connect_file_channels must therefore run before text output can
// reach a file. Failures are raised as run errors, with DOS codes negated.
constexpr uint16_t kDtaBytes = 48;
constexpr uint8_t kCtrlZ = 26;

[[noreturn]] void raise_dos(uint16_t code) { raise_error(-static_cast<int>(code)); }
// A stream's failure is raised once: its sticky error is cleared first.
void check(machine::DosStream& s, uint16_t e) {
    if (!e) return;
    s.clear_error();
    raise_dos(e);
}

// A device channel goes through the text I/O layer's own output with that channel
// selected for the one transfer (printers and serial ports are its DOS devices).
class DeviceSelected {
public:
    // m_io is declared first and so initialised first, which the two saved values rely on. They
    // are read before the body overwrites the selection.
    DeviceSelected(Run& r, int32_t n, int16_t code) : m_io(text_io(r)), m_output(m_io.output), m_channel(m_io.channel) {
        m_io.output = code;
        m_io.channel = static_cast<int16_t>(n);
    }
    // Runs during unwinding too, so a device error does not leave the program's output on this
    // channel.
    ~DeviceSelected() {
        m_io.output = m_output;
        m_io.channel = m_channel;
    }
    DeviceSelected(const DeviceSelected&) = delete;
    DeviceSelected& operator=(const DeviceSelected&) = delete;

private:
    TextIo& m_io;
    int16_t m_output, m_channel;
};

}  // namespace

FileChannels::FileChannels(Run& run) : m_run(run), m_dos(run.machine.dos()) {
    m_dta = machine::allocate_block(run.machine, kDtaBytes);
}

FileChannels::~FileChannels() {
    // Streams close themselves; a failure at this point has nobody to tell.
    if (!m_dta.is_null()) machine::release_block(m_run.machine, m_dta);
}

Channel& FileChannels::channel(int32_t n) {
    if (!valid(n)) raise_error(err::wrong_file_number);
    return m_channels[static_cast<size_t>(n)];
}

machine::DosStream& FileChannels::file(int32_t n) {
    Channel& c = channel(n);
    // The code kFile promises a stream: put_file sets the two together, and close clears the code
    // before it gives up the stream.
    if (c.code != channel_code::kFile) raise_error(err::file_not_opened);
    return *c.stream;
}

RandomSlot& FileChannels::random(int32_t n) {
    // is_file also checks the range, so the index is valid once it passes. A bad channel number
    // gives the random I/O error here, not the wrong-file one.
    if (!is_file(n) || m_channels[static_cast<size_t>(n)].random == 0) raise_error(err::random_io);
    // Slots are stored one higher than their index, leaving 0 for "not random": 3 means
    // m_slots[2].
    return m_slots[m_channels[static_cast<size_t>(n)].random - 1u];
}

void FileChannels::put_file(int32_t n, std::unique_ptr<machine::DosStream> stream) {
    Channel& c = channel(n);
    c.code = channel_code::kFile;
    c.column = 0;
    c.random = 0;
    c.stream = std::move(stream);
}

void FileChannels::put_device(int32_t n, int16_t code) {
    Channel& c = channel(n);
    c.code = code;
    c.column = 0;
    // The old slot's bit in m_slots_in_use is not released here, so the channel must have been
    // closed beforehand.
    c.random = 0;
}

void FileChannels::make_random(int32_t n, uint16_t record_length) {
    Channel& c = channel(n);
    for (int k = 0; k < kRandomSlots; ++k) {
        // With slots 1 and 3 taken the mask is 0b0101; k = 1 is the first free bit, the channel
        // stores 2 and the mask becomes 0b0111.
        if (m_slots_in_use & (1u << k)) continue;
        m_slots_in_use = static_cast<uint16_t>(m_slots_in_use | (1u << k));
        // Clears the field list and width sum left by the slot's previous user.
        m_slots[static_cast<size_t>(k)] = RandomSlot{};
        m_slots[static_cast<size_t>(k)].record_length = record_length;
        c.random = static_cast<uint8_t>(k + 1);
        return;
    }
    raise_error(err::random_io);
}

void FileChannels::close(int32_t n) {
    if (!valid(n)) return;
    Channel& c = m_channels[static_cast<size_t>(n)];
    if (c.random) m_slots_in_use = static_cast<uint16_t>(m_slots_in_use & ~(1u << (c.random - 1)));
    c.random = 0;
    // The table entry is cleared before the stream is closed, so the channel counts as closed even
    // if that close raises.
    c.code = channel_code::kClosed;
    if (!c.stream) return;
    std::unique_ptr<machine::DosStream> stream = std::move(c.stream);
    if (uint16_t e = stream->close()) raise_dos(e);
}

void FileChannels::close_all() {
    int first_error = 0;
    for (int n = 0; n < kChannels; ++n) {
        try {
            close(n);
        } catch (const RunError& e) {
            // Keeps the first failure and goes on, so one bad file does not leave the later
            // channels open.
            if (!first_error) first_error = e.number;
        }
    }
    m_slots_in_use = 0;
    if (first_error) raise_error(first_error);
}

bool FileChannels::share_installed() {
    if (m_share < 0) {
        machine::Registers regs;
        regs.ax = 0x1000;
        m_run.machine.interrupts().raise(0x2F, regs);
        // An answer of 0xFF in AL means SHARE is installed. The result is kept in m_share, so the
        // interrupt is raised once per table.
        m_share = (regs.ax & 0xFF) == 0xFF ? 1 : 0;
    }
    return m_share == 1;
}

FileChannels& file_channels(Run& r) {
    if (!r.files) r.files = std::make_shared<FileChannels>(r);
    return *static_cast<FileChannels*>(r.files.get());
}

void close_all_files(Run& r) {
    // Without a table there is nothing to close, and none is made just for this.
    if (r.files) file_channels(r).close_all();
}

void reset_files(Run& r) {
    if (!r.files) return;
    FileChannels& f = file_channels(r);
    // Set before close_all, which may raise and would otherwise leave the old base.
    f.record_base = 0;
    f.close_all();
}

void channel_write(Run& r, int32_t n, const uint8_t* bytes, size_t count) {
    FileChannels& f = file_channels(r);
    Channel& c = f.channel(n);
    if (c.code == channel_code::kClosed) raise_error(err::file_not_opened);
    if (c.code != channel_code::kFile) {
        DeviceSelected device(r, n, c.code);
        return write_chars(r, bytes, count);
    }
    check(*c.stream, c.stream->write(bytes, count));
}

int channel_read_char(Run& r, int32_t n, bool end_gives_minus_one) {
    FileChannels& f = file_channels(r);
    Channel& c = f.channel(n);
    if (c.code == channel_code::kClosed) raise_error(err::file_not_opened);
    if (c.code != channel_code::kFile) {
        DeviceSelected device(r, n, c.code);
        return read_channel_char(r, end_gives_minus_one);
    }
    int ch = c.stream->get_char();
    if (ch >= 0) return ch;
    // A negative result means either a failure or the end of the file. A stream error is raised
    // first, so what follows deals with the end alone.
    check(*c.stream, c.stream->error());
    if (end_gives_minus_one) return -1;
    raise_error(err::end_of_file);
}

int32_t file_loc(Run& r, int32_t n) {
    FileChannels& f = file_channels(r);
    if (!f.is_file(n)) return 0;
    return static_cast<int32_t>(f.file(n).tell());
}

int32_t file_lof(Run& r, int32_t n) {
    FileChannels& f = file_channels(r);
    if (!f.is_file(n)) return 0;
    machine::DosStream& s = f.file(n);
    // Pending output counts; the flush also puts the handle at the stream's position.
    uint32_t here = s.tell();
    check(s, s.flush());
    uint32_t end = 0, back = 0;
    machine::DosResult res = f.dos().seek(s.handle(), 0, 2, end);
    // The position is put back before the result is checked, so a failed seek to the end does not
    // skip the restore.
    f.dos().seek(s.handle(), static_cast<int32_t>(here), 0, back);
    if (!res.ok()) raise_dos(res.error);
    return static_cast<int32_t>(end);
}

int32_t file_eof(Run& r, int32_t n) {
    if (!FileChannels::valid(n)) return -2;
    FileChannels& f = file_channels(r);
    if (!f.is_file(n)) return 0;
    machine::DosStream& s = f.file(n);
    int c = s.get_char();
    if (c < 0) {
        // Any failed read counts as the end here, and clearing the error keeps this test from
        // spoiling the next operation.
        s.clear_error();
        return -1;
    }
    // The character goes back before the position is compared. For the last byte of a 10-byte file
    // tell gives 9, and the length 10 equals 9 + 1; a Ctrl+Z further forward is ordinary data.
    s.unget_char(c);
    // A Ctrl+Z as the file's last byte marks its end.
    if (c == kCtrlZ && static_cast<uint32_t>(file_lof(r, n)) == s.tell() + 1) return -1;
    return 0;
}

void file_seek(Run& r, int32_t n, int32_t position, bool relative) {
    FileChannels& f = file_channels(r);
    Channel& c = f.channel(n);
    if (c.code == channel_code::kClosed) raise_error(err::file_not_opened);
    if (c.code != channel_code::kFile) return;
    // Relative moves start at the current position whatever their sign. Otherwise -10 means 10
    // bytes before the end, and 0 or more counts from the start.
    uint8_t whence = relative ? 1 : position < 0 ? 2 : 0;
    check(*c.stream, c.stream->seek(position, whence));
}

}  // namespace lyn::runtime::io

namespace lyn::runtime::io {

namespace {

// The text I/O layer's view: a file channel's output code is its number.
int16_t hook_output_code(Run& r, int n) {
    FileChannels& f = file_channels(r);
    // Tested before channel(), which would raise for a bad number instead of reporting it as not
    // open.
    if (!FileChannels::valid(n)) return code::kNotOpen;
    int16_t c = f.channel(n).code;
    if (c == channel_code::kClosed) return code::kNotOpen;
    // kFile is 1, which the text layer would take for file 1, so a file answers with its own
    // number: channel 5 gives 5. A device keeps its negative code, which also stops write_chars
    // from coming back through the hooks.
    return c == channel_code::kFile ? static_cast<int16_t>(n) : c;
}
void hook_write(Run& r, int16_t n, const uint8_t* chars, size_t count) { channel_write(r, n, chars, count); }
int hook_read_char(Run& r, int16_t n, bool end_as_minus_one) { return channel_read_char(r, n, end_as_minus_one); }

}  // namespace

void connect_file_channels() {
    FileChannelHooks& hooks = file_channel_hooks();
    hooks.output_code = hook_output_code;
    hooks.write = hook_write;
    hooks.read_char = hook_read_char;
}

}  // namespace lyn::runtime::io
