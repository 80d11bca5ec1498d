// The buffered stream over DOS handles. One buffer serves input or output:
// while reading, the handle stands at m_base + m_read_len; while writing or
// idle it stands at m_base.
#include "machine/dos_stream.h"

#include <algorithm>
#include <cstring>

namespace lyn::machine {

namespace {
// Keeps its own file position beside that of the DOS handle, so that the handle can run ahead of
// what callers have consumed. open() or attach() starts with an empty buffer; read() and
// get_char() take bytes that fill() loads, and write() gathers bytes that flush_output() sends.
// The two uses exclude each other: reading first sends pending output, and writing first gives up
// the read-ahead through drop_input(). tell() derives the logical position from m_base and the
// counts, so code that moves the handle must keep these in step.
constexpr uint16_t kChunk = 0xFFF0;  // one DOS transfer
}

DosStream::DosStream(Dos& dos, size_t buffer_size)
    : m_dos(dos), m_buffer(std::min(buffer_size, kMaxBuffer)), m_capacity(m_buffer.size()) {}

DosStream::~DosStream() {
    if (m_open) close();
}

uint16_t DosStream::note(uint16_t error) {
    if (error && !m_error) m_error = error;
    return error;
}

uint16_t DosStream::open(std::string_view dos_name, Mode mode, uint8_t sharing) {
    // Closing writes the old file's pending output. The error record is cleared only afterwards,
    // so a failure there does not count against the new file.
    if (m_open) close();
    m_error = 0;
    sharing &= 0x70;
    DosResult r;
    auto reopen = [&](uint8_t access) {
        // Create gives a compatibility-mode handle; open again for the sharing asked for.
        if (r.ok() && sharing) {
            // The created handle is given up before the second open, so r ends with the one handle
            // to keep, or with an error.
            m_dos.close(r.value);
            r = m_dos.open(dos_name, static_cast<uint8_t>(access | sharing));
        }
    };
    switch (mode) {
        case Mode::Read: r = m_dos.open(dos_name, static_cast<uint8_t>(dos_open::kRead | sharing)); break;
        case Mode::Write:
            r = m_dos.create(dos_name, 0);
            reopen(dos_open::kWrite);
            break;
        case Mode::ReadWrite: r = m_dos.open(dos_name, static_cast<uint8_t>(dos_open::kReadWrite | sharing)); break;
        case Mode::Append:
        case Mode::ReadWriteCreate: {
            uint8_t access = mode == Mode::Append ? dos_open::kWrite : dos_open::kReadWrite;
            r = m_dos.open(dos_name, static_cast<uint8_t>(access | sharing));
            if (r.error == dos_error::kFileNotFound) {
                r = m_dos.create_new(dos_name, 0);
                reopen(access);
                // Another process made the file in the meantime: open the one it made.
                if (!r.ok()) r = m_dos.open(dos_name, static_cast<uint8_t>(access | sharing));
            }
            break;
        }
    }
    if (!r.ok()) return note(r.error);
    if (mode == Mode::Append) m_dos.set_append(r.value);
    attach(r.value, mode == Mode::Append);
    return 0;
}

// A seek by 0 from the current place only asks for the position, while append moves to the end.
// The counts are reset without a flush, so a stream still in use is closed first, as open() does.
void DosStream::attach(uint16_t handle, bool append) {
    m_handle = handle;
    m_open = true;
    m_append = append;
    m_read_pos = m_read_len = m_write_len = 0;
    m_pushed = -1;
    uint32_t position = 0;
    m_dos.seek(handle, 0, append ? 2 : 1, position);
    m_base = position;
}

// The handle is closed even when the flush fails, and m_open drops so that the destructor does not
// close it again. A flush error takes precedence over a close error.
uint16_t DosStream::close() {
    if (!m_open) return note(dos_error::kInvalidHandle);
    uint16_t error = flush_output();
    DosResult r = m_dos.close(m_handle);
    m_open = false;
    m_read_pos = m_read_len = m_write_len = 0;
    m_pushed = -1;
    if (!error) error = r.error;
    return note(error);
}

uint16_t DosStream::set_buffer(size_t size) {
    uint16_t error = flush_output();
    if (!error) error = drop_input();
    m_buffer.assign(std::min(size, kMaxBuffer), 0);
    m_capacity = m_buffer.size();
    return note(error);
}

uint16_t DosStream::flush_output() {
    if (!m_open || m_write_len == 0) return 0;
    // Other writers may have made the file longer since the last flush, so the end is looked up
    // anew.
    if (m_append) {
        uint32_t end = 0;
        DosResult r = m_dos.seek(m_handle, 0, 2, end);
        if (!r.ok()) return note(r.error);
        m_base = end;
    }
    size_t done = 0;
    while (done < m_write_len) {
        auto piece = static_cast<uint16_t>(std::min<size_t>(m_write_len - done, kChunk));
        DosResult r = m_dos.write(m_handle, m_buffer.data() + done, piece);
        if (!r.ok()) {
            // The bytes are dropped, so that a later flush or close() does not send them again.
            m_write_len = 0;
            return note(r.error);
        }
        done += r.value;
        if (r.value < piece) {
            m_base += static_cast<uint32_t>(done);
            m_write_len = 0;
            return note(dos_error::kDiskFull);
        }
    }
    m_base += static_cast<uint32_t>(m_write_len);
    m_write_len = 0;
    return 0;
}

// Puts the handle back at the logical position and forgets the read-ahead.
uint16_t DosStream::drop_input() {
    if (!m_open) return 0;
    if (m_read_len == 0 && m_pushed < 0) return 0;
    // tell() needs m_read_pos and m_pushed, so it runs before they are cleared. With m_base 1000,
    // 4096 bytes read and 10 used, the handle stands at 5096 and goes back to 1010.
    uint32_t logical = tell();
    m_read_pos = m_read_len = 0;
    m_pushed = -1;
    uint32_t position = 0;
    DosResult r = m_dos.seek(m_handle, static_cast<int32_t>(logical), 0, position);
    m_base = logical;
    return note(r.error);
}

// Callers make sure that the buffer is used up, as unread bytes would be skipped. The handle
// already stands behind the old contents, so m_base catches up with it. False covers both the end
// and a failure; the failure leaves a code in m_error.
bool DosStream::fill() {
    m_base += static_cast<uint32_t>(m_read_len);
    m_read_pos = m_read_len = 0;
    if (m_capacity == 0) return false;
    auto piece = static_cast<uint16_t>(std::min<size_t>(m_capacity, kChunk));
    DosResult r = m_dos.read(m_handle, m_buffer.data(), piece);
    if (!r.ok()) {
        note(r.error);
        return false;
    }
    m_read_len = r.value;
    return m_read_len > 0;
}

uint16_t DosStream::flush() {
    if (!m_open) return note(dos_error::kInvalidHandle);
    uint16_t error = flush_output();
    if (!error) error = drop_input();
    return error;
}

// The pushed-back character goes first, then the buffer, then the file. With an empty 4096-byte
// buffer and a long enough file, 66000 bytes come as a direct transfer of 65520 and a fill() for
// the other 480. A short transfer does not end the loop; a read of 0 bytes or a failure does.
size_t DosStream::read(void* out, size_t count) {
    if (!m_open) {
        note(dos_error::kInvalidHandle);
        return 0;
    }
    if (flush_output()) return 0;
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    if (count && m_pushed >= 0) {
        bytes[done++] = static_cast<uint8_t>(m_pushed);
        m_pushed = -1;
    }
    while (done < count) {
        if (m_read_pos < m_read_len) {
            size_t n = std::min(count - done, m_read_len - m_read_pos);
            std::memcpy(bytes + done, m_buffer.data() + m_read_pos, n);
            m_read_pos += n;
            done += n;
            continue;
        }
        // With capacity 0 this test holds for any remaining count, so an unbuffered stream does
        // not get to fill() below.
        if (count - done >= m_capacity) {
            // Large reads go straight to the caller.
            m_base += static_cast<uint32_t>(m_read_len);
            m_read_pos = m_read_len = 0;
            auto piece = static_cast<uint16_t>(std::min<size_t>(count - done, kChunk));
            DosResult r = m_dos.read(m_handle, bytes + done, piece);
            if (!r.ok()) {
                note(r.error);
                break;
            }
            if (r.value == 0) break;
            m_base += r.value;
            done += r.value;
            continue;
        }
        if (!fill()) break;
    }
    return done;
}

int DosStream::get_char() {
    if (m_pushed >= 0 && m_write_len == 0) {
        int c = m_pushed;
        m_pushed = -1;
        return c;
    }
    if (m_open && m_write_len == 0 && m_read_pos < m_read_len) return m_buffer[m_read_pos++];
    uint8_t c;
    return read(&c, 1) == 1 ? c : -1;
}

void DosStream::unget_char(int c) {
    if (c < 0 || !m_open) return;
    // Stepping back is enough when the byte before the read position is the same one. Otherwise,
    // for example after an unbuffered read, the character waits in m_pushed, and one put back
    // while that slot is full replaces the character in it.
    if (m_pushed < 0 && m_read_pos > 0 && m_buffer[m_read_pos - 1] == static_cast<uint8_t>(c)) {
        --m_read_pos;
        return;
    }
    m_pushed = c & 0xFF;
}

bool DosStream::read_line(char* out, size_t capacity) {
    if (capacity == 0) return false;
    size_t n = 0;
    while (n + 1 < capacity) {
        int c = get_char();
        if (c < 0) break;
        out[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    out[n] = 0;
    return n > 0 || (capacity == 1 && m_open);
}

uint16_t DosStream::write(const void* data, size_t count) {
    if (!m_open) return note(dos_error::kInvalidHandle);
    if (uint16_t e = drop_input()) return e;
    if (count == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_write_len + count <= m_capacity) {
        std::memcpy(m_buffer.data() + m_write_len, bytes, count);
        m_write_len += count;
        return 0;
    }
    if (m_append && m_write_len > 0) {
        // Writers that share the file see whole lines: while more follows, only the
        // complete lines go out, and the start of the next one waits in the buffer.
        const void* last = ::memrchr(m_buffer.data(), '\n', m_write_len);
        if (last) {
            // With a capacity of 16, a buffer holding the lines "one" and "two" and the start
            // "thr" has 11 bytes, and 8 more do not fit. whole is 8 and rest is 3: the two lines
            // go out, "thr" moves to the front, and the new bytes bring the count to 11.
            const size_t whole = static_cast<size_t>(static_cast<const uint8_t*>(last) - m_buffer.data()) + 1;
            const size_t rest = m_write_len - whole;
            m_write_len = whole;
            if (uint16_t e = flush_output()) return e;
            std::memmove(m_buffer.data(), m_buffer.data() + whole, rest);
            m_write_len = rest;
            if (m_write_len + count <= m_capacity) {
                std::memcpy(m_buffer.data() + m_write_len, bytes, count);
                m_write_len += count;
                return 0;
            }
        }
    }
    // Append mode also gets here when the buffer has no line feed, or when the rest and the new
    // bytes are still too long together.
    if (uint16_t e = flush_output()) return e;
    if (count < m_capacity) {
        std::memcpy(m_buffer.data(), bytes, count);
        m_write_len = count;
        return 0;
    }
    // Larger than the buffer: straight through.
    if (m_append) {
        uint32_t end = 0;
        DosResult r = m_dos.seek(m_handle, 0, 2, end);
        if (!r.ok()) return note(r.error);
        m_base = end;
    }
    size_t done = 0;
    while (done < count) {
        auto piece = static_cast<uint16_t>(std::min<size_t>(count - done, kChunk));
        DosResult r = m_dos.write(m_handle, bytes + done, piece);
        if (!r.ok()) return note(r.error);
        done += r.value;
        m_base += r.value;
        if (r.value < piece) return note(dos_error::kDiskFull);
    }
    return 0;
}

uint16_t DosStream::seek(int64_t offset, uint8_t whence) {
    if (!m_open) return note(dos_error::kInvalidHandle);
    if (whence > 2) return note(dos_error::kInvalidFunction);
    if (uint16_t e = flush_output()) return e;
    int64_t target = offset;
    // The handle is ahead by the unread input, so a relative move counts from tell(): with m_base
    // 0, 4096 bytes read and 100 used, an offset of -20 leads to 80, not 4076.
    if (whence == 1) target += tell();
    if (whence == 2) {
        uint32_t end = 0;
        DosResult r = m_dos.seek(m_handle, 0, 2, end);
        if (!r.ok()) return note(r.error);
        target += end;
    }
    if (target < 0 || target > 0x7FFFFFFF) {
        // The handle may have moved to the end; keep it where the stream is.
        uint32_t position = 0;
        m_dos.seek(m_handle, static_cast<int32_t>(m_base + m_read_len), 0, position);
        return note(dos_error::kSeekError);
    }
    // The read-ahead is given up only now, so a target refused above leaves it usable.
    m_read_pos = m_read_len = 0;
    m_pushed = -1;
    uint32_t position = 0;
    DosResult r = m_dos.seek(m_handle, static_cast<int32_t>(target), 0, position);
    if (!r.ok()) return note(r.error);
    m_base = position;
    return 0;
}

// Pending output lies after m_base and is added in full. A pushed-back character counts as not yet
// read, which takes one off.
uint32_t DosStream::tell() const {
    if (m_write_len) return m_base + static_cast<uint32_t>(m_write_len);
    uint32_t position = m_base + static_cast<uint32_t>(m_read_pos);
    return m_pushed >= 0 ? position - 1 : position;
}

bool DosStream::eof() {
    if (!m_open) return true;
    if (m_pushed >= 0) return false;
    if (flush_output()) return true;
    if (m_read_pos < m_read_len) return false;
    if (m_capacity == 0) {
        // Without a buffer fill() cannot look ahead, so one byte is read and kept in the slot for
        // the next read.
        int c = get_char();
        if (c < 0) return true;
        m_pushed = c;
        return false;
    }
    return !fill();
}

}  // namespace lyn::machine
