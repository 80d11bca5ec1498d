// OPEN in its two forms: the mode letters, the mode byte of the long form, the device names.
#include <cctype>

#include "machine/dos.h"
#include "runtime/run_state.h"
#include "runtime/io/file_channels.h"

namespace lyn::runtime::io {

namespace {

using machine::DosStream;

struct DeviceName {
    std::string_view name;  // compared with the start of the file name, any case
    int16_t code;
};

// clang-format off
constexpr DeviceName kDevices[] = {
    // name     code
    {"CON:",  channel_code::kCon},
    {"VID:",  channel_code::kVid},
    {"MON:",  channel_code::kMon},
    {"LPT1:", channel_code::kLpt1},     {"LPT2:", channel_code::kLpt1 - 1},
    {"LPT3:", channel_code::kLpt1 - 2}, {"LPT4:", channel_code::kLpt1 - 3},
    {"COM1:", channel_code::kCom1},     {"COM2:", channel_code::kCom1 - 1},
    {"COM3:", channel_code::kCom1 - 2}, {"COM4:", channel_code::kCom1 - 3},
};

struct ModeLetter {
    char letter;
    DosStream::Mode mode;
};

constexpr ModeLetter kModeLetters[] = {
    // letter  stream mode
    {'I', DosStream::Mode::Read},             // existing file, reading
    {'O', DosStream::Mode::Write},            // created or truncated
    {'A', DosStream::Mode::Append},           // at the end, created when absent
    {'U', DosStream::Mode::ReadWrite},        // existing file, both ways
    {'R', DosStream::Mode::ReadWriteCreate},  // random records, created when absent
};

// Long-form mode numbers (bits 0-2 of the mode byte).
enum LongMode : int { kRandom = 1, kBinary = 2, kInput = 3, kOutput = 4, kAppend = 5, kUpdate = 6 };

// Sharing bits 5-6 of the mode byte -> DOS sharing mode.
constexpr uint8_t kSharing[4] = {
    machine::dos_open::kDenyAll,    // none, or LOCK READ WRITE
    machine::dos_open::kDenyNone,   // SHARED
    machine::dos_open::kDenyRead,   // LOCK READ
    machine::dos_open::kDenyWrite,  // LOCK WRITE
};
// Access bits 3-4 -> DOS access for RANDOM, BINARY and APPEND.
constexpr uint8_t kAccess[4] = {
    machine::dos_open::kReadWrite,  // no ACCESS clause
    machine::dos_open::kRead,       // READ
    machine::dos_open::kWrite,      // WRITE
    machine::dos_open::kReadWrite,  // READ WRITE
};
// clang-format on

void check_free(FileChannels& f, int32_t n) {
    if (f.channel(n).code != channel_code::kClosed) raise_error(err::file_already_open);
}

uint16_t checked_record_length(int32_t length) {
    // A record must hold at least one byte and its length fit the 16-bit slot.
    if (length < 1 || length > 0xFFFF) raise_error(err::random_io);
    return static_cast<uint16_t>(length);
}

// A character device opened by name (NUL, a port) transfers bytes as they are.
void make_raw(machine::Dos& dos, uint16_t handle) {
    machine::DosResult info = dos.device_info(handle);
    if (info.ok() && (info.value & 0x80))
        dos.set_device_info(handle, static_cast<uint16_t>((info.value & 0xFF) | 0x20));
}

// The file is in the channel; a random slot that cannot be had leaves it closed again.
void finish_random(FileChannels& f, int32_t n, uint16_t record_length) {
    try {
        f.make_random(n, record_length);
    } catch (const RunError&) {
        try {
            f.close(n);
        } catch (const RunError&) {
        }
        throw;
    }
}

}  // namespace

int16_t device_code(std::string_view name) {
    for (const DeviceName& d : kDevices) {
        if (name.size() < d.name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < d.name.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == d.name[k];
        if (same) return d.code;
    }
    return 0;
}

void open_short(Run& r, int32_t mode_letter, int32_t n, std::string_view name, int32_t length) {
    FileChannels& f = file_channels(r);
    check_free(f, n);
    if (int16_t code = device_code(name)) return f.put_device(n, code);
    const ModeLetter* mode = nullptr;
    for (const ModeLetter& m : kModeLetters)
        if (std::toupper(mode_letter & 0xFF) == m.letter && (mode_letter & ~0xFF) == 0) mode = &m;
    if (!mode) raise_error(err::open_mode_illegal);
    bool random = mode->letter == 'R';
    uint16_t record_length = random ? checked_record_length(length) : 0;
    auto stream = std::make_unique<DosStream>(f.dos());
    if (uint16_t e = stream->open(name, mode->mode)) raise_error(-static_cast<int>(e));
    make_raw(f.dos(), stream->handle());
    f.put_file(n, std::move(stream));
    if (random) finish_random(f, n, record_length);
}

void open_long(Run& r, int32_t mode_code, int32_t n, std::string_view name, int32_t length) {
    using namespace machine;
    FileChannels& f = file_channels(r);
    check_free(f, n);
    if (int16_t code = device_code(name)) return f.put_device(n, code);
    int mode = mode_code & 7;
    if (mode < kRandom || mode > kUpdate) raise_error(err::access_code);
    uint16_t record_length = mode == kRandom ? checked_record_length(length) : 0;
    uint8_t sharing = f.share_installed() ? kSharing[(mode_code >> 5) & 3] : 0;
    Dos& dos = f.dos();
    DosResult opened;
    switch (mode) {
        case kInput: opened = dos.open(name, static_cast<uint8_t>(dos_open::kRead | sharing)); break;
        case kUpdate: opened = dos.open(name, static_cast<uint8_t>(dos_open::kReadWrite | sharing)); break;
        case kOutput:
            opened = dos.create(name, 0);
            if (opened.ok()) {
                dos.close(opened.value);
                opened = dos.open(name, static_cast<uint8_t>(dos_open::kWrite | sharing));
            }
            break;
        default: {
            uint8_t access = static_cast<uint8_t>(kAccess[(mode_code >> 3) & 3] | sharing);
            opened = dos.open(name, access);
            if (opened.error == dos_error::kFileNotFound) {
                DosResult created = dos.create(name, 0);
                if (created.ok()) {
                    dos.close(created.value);
                    opened = dos.open(name, access);
                }
            }
            break;
        }
    }
    if (!opened.ok()) raise_error(err::access_code);
    auto stream = std::make_unique<DosStream>(dos);
    stream->attach(opened.value);
    make_raw(dos, opened.value);
    stream->set_buffer(length > 0 ? static_cast<size_t>(length) : 0);
    if (mode == kAppend) stream->seek(0, 2);
    f.put_file(n, std::move(stream));
    if (mode == kRandom) finish_random(f, n, record_length);
}

}  // namespace lyn::runtime::io
