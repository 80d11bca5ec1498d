// The edit journal's file: its records, the reader that tells a torn end from
// damage, and the writer that appends one record per write.
#include "editor/edit_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lyn::editor::journal {

namespace {

constexpr std::string_view kHeader = "LYN-JOURNAL 1\n";
// The writer cuts longer texts to this size and the reader refuses a longer length, so the two
// must use the same limit.
constexpr size_t kMaxTextBytes = 65535;
constexpr size_t kMaxNameInFile = 40;

// Builds the table for CRC-32 in its reflected form at compile time: each entry is the result of
// eight single-bit steps for one byte value.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = make_crc_table();

// Runs over both parts as if they were joined, so the head and the text need not be copied
// together first.
uint32_t crc32(std::string_view a, std::string_view b) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::string_view part : {a, b})
        for (char ch : part) c = kCrcTable[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encode(char tag, uint32_t line, std::string_view text) {
    if (text.size() > kMaxTextBytes) text = text.substr(0, kMaxTextBytes);
    const std::string head = std::string(1, tag) + ' ' + std::to_string(line) + ' ' + std::to_string(text.size());
    char crc[16];
    std::snprintf(crc, sizeof crc, " %08x:", static_cast<unsigned>(crc32(head, text)));
    std::string out = head + crc;
    out.append(text);
    out.push_back('\n');
    return out;
}

struct Record {
    char tag = 0;
    uint32_t line = 0;
    // Points into the journal bytes being read, so whoever keeps the text must copy it.
    std::string_view text;
};

// cut_short means that the bytes ended before the record did; bad means that the bytes present
// can't be a record.
enum class Read { ok, cut_short, bad };

// Decimal digits up to a blank; false when there are none, too many, or the bytes run out.
bool take_number(std::string_view bytes, size_t& pos, size_t max_digits, uint32_t& out, bool& ran_out) {
    const size_t start = pos;
    uint64_t value = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
        value = value * 10 + static_cast<uint64_t>(bytes[pos] - '0');
        // The limit stops the number early: with 5 digits allowed, "123456" fails at the sixth.
        // The 9 digits allowed for a line number always fit in 32 bits.
        if (++pos - start > max_digits) return false;
    }
    // Digits that run up to the very end may have lost some of their number, so this counts as cut
    // short and not as bad.
    if (pos == bytes.size()) {
        ran_out = true;
        return false;
    }
    if (pos == start || bytes[pos] != ' ') return false;
    out = static_cast<uint32_t>(value);
    ++pos;
    return true;
}

// Reads one record from pos. pos moves on only when the result is ok, so after a failure the
// caller still has the start of the record; out may be partly filled by then.
Read read_record(std::string_view bytes, size_t& pos, Record& out) {
    size_t p = pos;
    bool ran_out = false;
    if (bytes.size() - p < 2) return Read::cut_short;
    out.tag = bytes[p];
    if (bytes[p + 1] != ' ') return Read::bad;
    p += 2;
    uint32_t length = 0;
    if (!take_number(bytes, p, 9, out.line, ran_out) || !take_number(bytes, p, 5, length, ran_out))
        return ran_out ? Read::cut_short : Read::bad;
    const size_t head_end = p - 1;  // the blank before the crc
    // Five digits can say up to 99999, so lengths from 65536 on have to be refused here.
    if (length > kMaxTextBytes) return Read::bad;
    if (bytes.size() - p < 9) return Read::cut_short;
    uint32_t crc = 0;
    for (size_t k = 0; k < 8; ++k) {
        const char c = bytes[p + k];
        // Only lower-case hex digits are taken, as encode() writes them.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return Read::bad;
        crc = crc << 4 | static_cast<uint32_t>(digit);
    }
    if (bytes[p + 8] != ':') return Read::bad;
    p += 9;
    if (bytes.size() - p < size_t{length} + 1) return Read::cut_short;
    out.text = bytes.substr(p, length);
    if (bytes[p + length] != '\n') return Read::bad;
    // The same bytes that encode() summed: from the tag to the last digit of the length, then the
    // text.
    if (crc32(bytes.substr(pos, head_end - pos), out.text) != crc) return Read::bad;
    pos = p + length + 1;
    return Read::ok;
}

// A record that does not read is the torn end when nothing whole follows it:
// no further line, or only the NULs a file system leaves after a crash.
bool only_tail_after(std::string_view bytes, size_t pos) {
    const size_t newline = bytes.find('\n', pos);
    if (newline == std::string_view::npos || newline + 1 == bytes.size()) return true;
    return bytes.find_first_not_of('\0', pos) == std::string_view::npos;
}

bool is_change_tag(char tag) { return tag == 'S' || tag == 'I' || tag == 'D'; }

}  // namespace

std::string encode_start(std::string_view host_path, const std::vector<std::string>& base) {
    std::string out(kHeader);
    // The line field of the P record carries the number of base lines, which tells the reader how
    // many B records to expect.
    out += encode('P', static_cast<uint32_t>(base.size()), host_path);
    for (const auto& line : base) out += encode('B', 0, line);
    return out;
}

std::string encode_change(const Change& change) {
    return encode(static_cast<char>(change.op), change.line,
                  change.op == Op::store ? std::string_view(change.text) : "");
}

// Reads the header, the P record, the base lines and then the changes. A wrong header or P record
// returns with the state that Contents starts with. Changes read before a torn or damaged place
// are kept, and state tells how the reading ended.
Contents read_journal(std::string_view bytes) {
    Contents c;
    if (!bytes.starts_with(kHeader)) return c;
    size_t pos = kHeader.size();
    Record r;
    if (read_record(bytes, pos, r) != Read::ok || r.tag != 'P') return c;
    c.host_path = std::string(r.text);
    const uint32_t base_lines = r.line;
    for (uint32_t k = 0; k < base_lines; ++k) {
        const size_t at = pos;
        const Read got = read_record(bytes, pos, r);
        if (got == Read::ok && r.tag == 'B') {
            c.base.emplace_back(r.text);
            continue;
        }
        // Cut short while the base was written: no change was recorded yet.
        if (got == Read::cut_short || only_tail_after(bytes, at)) {
            c.state = Contents::State::torn;
            // Part of a base is of no use to apply changes to, so it is dropped; the host path
            // stays.
            c.base.clear();
            return c;
        }
        c.base.clear();
        return c;
    }
    c.state = Contents::State::complete;
    while (pos < bytes.size()) {
        const size_t at = pos;
        const Read got = read_record(bytes, pos, r);
        if (got == Read::ok && is_change_tag(r.tag)) {
            c.changes.push_back(
                Change{static_cast<Op>(r.tag), r.line, r.tag == 'S' ? std::string(r.text) : std::string()});
            continue;
        }
        // A whole record with another tag, such as a B among the changes, also lands here and
        // counts as damage when more lines follow it.
        c.state =
            got == Read::cut_short || only_tail_after(bytes, at) ? Contents::State::torn : Contents::State::damaged;
        break;
    }
    return c;
}

// Applies the changes in order and returns how many were done. A result below changes.size() means
// that the next change named a line that doesn't exist; the ones before it remain applied in
// lines.
size_t apply_changes(std::vector<std::string>& lines, const std::vector<Change>& changes) {
    size_t applied = 0;
    for (const Change& ch : changes) {
        const size_t at = ch.line;
        switch (ch.op) {
            case Op::store:
                // The line just past the end is allowed and appends: with 3 lines, a store at 3
                // adds a fourth, while a store at 4 stops.
                if (at > lines.size()) return applied;
                if (at == lines.size())
                    lines.push_back(ch.text);
                else
                    lines[at] = ch.text;
                break;
            case Op::insert:
                if (at > lines.size()) return applied;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string());
                break;
            case Op::remove:
                if (at >= lines.size()) return applied;
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
                break;
        }
        ++applied;
    }
    return applied;
}

// Variables that don't hold an absolute path are passed over; an empty result means that no
// directory could be found.
std::string state_directory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/lyn";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/lyn";
    return {};
}

// The readable part is the last piece of the path, cut to 40 characters with unusual ones turned
// into '_'. The hash covers the whole path, so files of the same name in different directories get
// different journals. "/a/my prog.lyn" gives "my_prog.lyn-", 16 hex digits and ".journal".
std::string journal_file(const std::string& directory, const std::string& host_path) {
    uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
    for (char c : host_path) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3u;
    const size_t slash = host_path.find_last_of('/');
    std::string name;
    for (char c : host_path.substr(slash == std::string::npos ? 0 : slash + 1)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (name.size() < kMaxNameInFile) name.push_back(plain ? c : '_');
    }
    char tail[40];
    std::snprintf(tail, sizeof tail, "-%016llx.journal", static_cast<unsigned long long>(hash));
    return directory + "/" + name + tail;
}

// ---- the writer ----

namespace {

// write() may take only part of the bytes or be interrupted by a signal, so the loop goes on with
// what is left.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

// Closes the file but leaves it on disk; only clear() removes it.
JournalFile::~JournalFile() { close_file(); }

void JournalFile::close_file() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// Only remembers what to write: the file is made by the first record(), so a session without
// changes creates none. The base must therefore be the lines as they were before the first change.
// An empty file name leaves the journal off.
void JournalFile::begin(std::string file, std::string host_path, std::vector<std::string> base) {
    close_file();
    m_file = std::move(file);
    m_host_path = std::move(host_path);
    m_base = std::move(base);
    m_active = !m_file.empty();
}

bool JournalFile::record(const Change& change) {
    if (!m_active) return false;
    if (m_fd < 0) {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path dir = fs::path(m_file).parent_path();
        fs::create_directories(dir, error);
        // Errors from these two calls are not looked at: if the directory is missing, the open
        // below fails and stops the journal.
        fs::permissions(dir, fs::perms::owner_all, error);
        m_fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd < 0 || !write_all(m_fd, encode_start(m_host_path, m_base))) {
            stop();
            return false;
        }
        // The base is in the file now, so its memory is given back.
        m_base.clear();
        m_base.shrink_to_fit();
    }
    if (write_all(m_fd, encode_change(change))) return true;
    // After a failed write nothing more may be appended, so that a half-written record stays the
    // last one, which read_journal takes for a torn end. Later calls return false at once.
    stop();
    return false;
}

void JournalFile::stop() {
    close_file();
    m_active = false;
}

void JournalFile::clear() {
    stop();
    if (!m_file.empty()) ::unlink(m_file.c_str());
}

}  // namespace lyn::editor::journal
