// A buffered byte stream over a DOS handle: the file layer the system itself
// uses for program files, listings, the configuration file and the files of
// BASIC's OPEN. Untranslated (binary) always. Failures come back as DOS error
// codes (0 = none), never as exceptions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/dos.h"

namespace lyn::machine {

class DosStream {
public:
    enum class Mode : uint8_t {
        Read,             // existing file, reading
        Write,            // created or truncated, writing
        Append,           // writing at the end, created when absent
        ReadWrite,        // existing file, reading and writing
        ReadWriteCreate,  // reading and writing, created when absent
    };
    static constexpr size_t kDefaultBuffer = 4096;
    static constexpr size_t kMaxBuffer = 0xFFF0;

    explicit DosStream(Dos& dos, size_t buffer_size = kDefaultBuffer);
    ~DosStream();  // closes; a failure then goes unreported
    DosStream(const DosStream&) = delete;
    DosStream& operator=(const DosStream&) = delete;

    // sharing: the sharing bits of the DOS open mode (dos_open::kDenyNone ...), 0 for compatibility.
    uint16_t open(std::string_view dos_name, Mode mode, uint8_t sharing = 0);
    // Takes over an open handle (the stream closes it).
    void attach(uint16_t handle, bool append = false);
    uint16_t close();
    bool is_open() const { return m_open; }
    uint16_t handle() const { return m_handle; }
    // 0 makes the stream unbuffered; the pending output is written first.
    uint16_t set_buffer(size_t size);

    // Reads up to capacity - 1 characters, through the first line feed, and ends them with a 0
    // byte, as fgets does. False at the end of the file with nothing read, or on a failure.
    bool read_line(char* out, size_t capacity);
    size_t read(void* out, size_t count);  // bytes read; fewer at the end or on a failure
    int get_char();                        // -1 at the end or on a failure
    void unget_char(int c);                // one character back, read again next
    uint16_t write(const void* data, size_t count);
    uint16_t put_char(uint8_t c) { return write(&c, 1); }
    uint16_t flush();
    uint16_t seek(int64_t offset, uint8_t whence);  // 0 from the start, 1 from here, 2 from the end
    uint32_t tell() const;
    bool eof();  // no byte left to read
    uint16_t error() const { return m_error; }
    void clear_error() { m_error = 0; }

private:
    uint16_t flush_output();
    uint16_t drop_input();
    bool fill();
    uint16_t note(uint16_t error);

    Dos& m_dos;
    uint16_t m_handle = 0;
    bool m_open = false;
    bool m_append = false;
    std::vector<uint8_t> m_buffer;
    size_t m_capacity;
    size_t m_read_pos = 0;   // next byte of the input in the buffer
    size_t m_read_len = 0;   // input bytes in the buffer
    size_t m_write_len = 0;  // output bytes waiting in the buffer
    uint32_t m_base = 0;     // file position of m_buffer[0]
    int m_pushed = -1;
    uint16_t m_error = 0;
};

}  // namespace lyn::machine
