// Text listings: the line walk with display texts, Write and Merge.
#include "progfile/listing.h"

#include <string>
#include <vector>

#include "program/program_store.h"
#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "progfile/file_names.h"
#include "progfile/packed_text.h"
#include "progfile/program_builder.h"
#include "progfile/suffix_probe.h"

namespace lyn::progfile {

namespace {
// Linear address of the BIOS timer tick count. The merge compares successive values to call its
// progress callback at most once per tick, not for every line.
constexpr uint32_t kBiosTickCount = 0x46C;

// The static inside the function is built on first use. It is returned by reference, so
// set_listing_decoder assigns to the very object that ListingLines::open tests.
ListingDecoder& listing_decoder() {
    static ListingDecoder decoder;
    return decoder;
}

// The lines of a listing: read through DOS, or cut from the decoded text the way
// the line reader cuts them (through a line feed, at most capacity - 1 bytes).
class ListingLines {
public:
    explicit ListingLines(machine::Dos& dos) : m_in(dos) {}
    bool open(const std::string& name) {
        if (m_in.open(name, machine::DosStream::Mode::Read) != 0) return false;
        // An empty std::function tests false; m_decoded then stays false and read_line goes
        // straight to the DOS stream. With a decoder the whole file is read first, because it gets
        // the bytes in a single call.
        if (const ListingDecoder& decode = listing_decoder()) {
            std::string bytes;
            char chunk[4096];
            for (size_t n; (n = m_in.read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
            m_text = decode(bytes);
            m_decoded = true;
        }
        return true;
    }
    bool read_line(char* out, size_t capacity) {
        if (!m_decoded) return m_in.read_line(out, capacity);
        if (capacity == 0) return false;
        size_t n = 0;
        // One byte stays free for the NUL. A line longer than capacity - 1 bytes comes back
        // without its line feed, which is how merge_listing recognises that more of it follows.
        while (n + 1 < capacity && m_at < m_text.size()) {
            const char c = m_text[m_at++];
            out[n++] = c;
            if (c == '\n') break;
        }
        out[n] = 0;
        // An empty text line still returns true, since its line feed counts as a byte.
        return n > 0;
    }
    void close() { m_in.close(); }

private:
    machine::DosStream m_in;
    bool m_decoded = false;
    std::string m_text;
    size_t m_at = 0;
};

}  // namespace

void set_listing_decoder(ListingDecoder decoder) { listing_decoder() = std::move(decoder); }

// Nesting depth starts at 0 in each block, so a block that ends before `first` can be skipped
// whole, while one that contains `first` is walked from its top to count the depth. The visitor
// must not change the store: the block's base address and line count are read once per block.
void for_each_display_line(Program& p, uint16_t first, uint16_t end,
                           const std::function<bool(const DisplayLine&)>& visit) {
    program::ProgramStore& store = p.store;
    machine::AddressSpace& mem = p.machine.memory();
    if (end > store.total_lines()) end = store.total_lines();
    // This copy must outlive the walk, because `spelling` keeps a pointer to it and the read-back
    // check a reference.
    const std::array<uint8_t, kLetters> default_kinds = p.names.default_kinds();
    NameSpelling spelling;
    spelling.name = [&p](int kind, uint16_t index) { return p.names.spelling(kind, index); };
    spelling.default_kinds = default_kinds.data();
    spelling.reads_back_same = [&default_kinds](std::string_view without, std::string_view with) {
        return reads_back_same(without, with, default_kinds.data());
    };
    std::vector<uint8_t> packed;
    char buffer[kLineBufferSize + 1];

    uint32_t line = 0;
    for (int b = 0; b <= store.last_block() && line < end; ++b) {
        const uint16_t count = store.block_line_count(b);
        if (line + count <= first) {
            line += count;
            continue;
        }
        const uint32_t base = store.block_pointer(b).linear();
        int depth = 0;
        for (uint16_t i = 0; i < count && line < end; ++i, ++line) {
            const uint8_t cls = store.line_class(b, i);
            if (line >= first) {
                const uint16_t from = store.text_offset(b, i);
                // A line's text ends where the next one's begins; for the last line this asks for
                // index `count`, one past the block's lines.
                const uint16_t to = store.text_offset(b, static_cast<uint16_t>(i + 1));
                // An end at or before the start gives an empty line instead of a negative size.
                packed.resize(to > from ? to - from : 0);
                if (!packed.empty()) mem.read_block(base + from, packed.data(), static_cast<uint32_t>(packed.size()));
                const bool head = i == 0 && store.folded(b);
                int n =
                    display_text(packed.data(), static_cast<int>(packed.size()), depth, cls, head, spelling, buffer);
                while (n > 0 && buffer[n - 1] == ' ') --n;
                // The view points into `buffer`, which the next line overwrites, so a visitor that
                // wants to keep the text must copy it.
                DisplayLine d{static_cast<uint16_t>(line), b, head, count,
                              std::string_view(buffer, static_cast<size_t>(n))};
                if (!visit(d)) return;
            }
            // The depth changes after the line is shown, so classes 2, 0, 3 are expanded at depths
            // 0, 1, 1; expand_line then takes one level off the closing line, which lines it up
            // with the opening one.
            if (cls == 2)
                ++depth;
            else if (cls == 3)
                --depth;
        }
    }
}

bool write_listing(Program& p, std::string_view typed_name, uint16_t first, uint16_t end) {
    std::string name = prepare_file_name(typed_name, kListingExtension);
    bool written = write_replacing(p.machine.dos(), name, Backup::Make, [&](machine::DosStream& out) {
        uint16_t error = 0;
        for_each_display_line(p, first, end, [&](const DisplayLine& d) {
            error = out.write(d.text.data(), d.text.size());
            // Skipped when the text failed, so the first error is kept and ends the walk.
            if (!error) error = out.write("\r\n", 2);
            return error == 0;
        });
        return error == 0;
    });
    p.store.locate(p.store.current_line());
    return written;
}

// The output gets no NUL; the returned length is its only end mark.
int prepare_merge_line(std::string_view raw, char* out) {
    int n = 0;
    for (char c : raw) {
        if (c == '\n' || n >= kMergeLineChars) break;
        if (c == '\t') {
            // A tab writes at least one blank and goes on to the next multiple of 8: from column 3
            // to 8, from column 8 to 16.
            do out[n++] = ' ';
            while (n % kTabWidth != 0 && n < kMergeLineChars);
        } else {
            out[n++] = c;
        }
    }
    // The CR has to go before the blanks, or blanks in front of it would survive the trimming.
    if (n > 0 && out[n - 1] == '\r') --n;
    while (n > 0 && out[n - 1] == ' ') --n;
    return n;
}

bool merge_listing(Program& p, LineSource& source, std::string_view typed_name, const MergeSeams& seams) {
    std::string name = prepare_file_name(typed_name, kListingExtension);
    ListingLines in(p.machine.dos());
    if (!in.open(name)) return false;
    p.store.changed = true;
    // Restores name checking however the merge ends.
    struct NameChecking {
        LineSource& source;
        // Holds what set_name_checking(false) returned, so that value is put back and not a fixed
        // true.
        bool previous;
        ~NameChecking() { source.set_name_checking(previous); }
    } checking{source, source.set_name_checking(false)};

    ProgramBuilder builder(p, source);
    machine::AddressSpace& mem = p.machine.memory();
    uint32_t last_tick = mem.read32(kBiosTickCount);
    char raw[kMergeReadChars + 1];
    char line[kMergeLineChars];
    uint32_t text_line = 0;
    while (in.read_line(raw, sizeof raw)) {
        std::string_view got(raw);
        // The rest of an overlong line is dropped: past 240 columns it would be cut anyway.
        if (got.empty() || got.back() != '\n') {
            // Of a line with 400 characters and a line feed, `raw` takes 249 and this loop reads
            // the other 152 as 63, 63 and 26. For a last line without a line feed the first read
            // returns false.
            char rest[64];
            while (in.read_line(rest, sizeof rest)) {
                std::string_view r(rest);
                if (!r.empty() && r.back() == '\n') break;
            }
        }
        // The mark ends the merge only in the first column; later in a line it is handled as text.
        if (!got.empty() && got[0] == kEndOfText) break;
        ++text_line;
        int n = prepare_merge_line(got, line);
        uint32_t tick = mem.read32(kBiosTickCount);
        if (tick != last_tick && seams.progress) {
            last_tick = tick;
            seams.progress(p.store.current_line());
        }
        // A line that fails is still inserted, as a comment, and the merge goes on.
        if (!builder.insert_text(std::string_view(line, static_cast<size_t>(n))) && seams.syntax_error)
            seams.syntax_error(text_line);
    }
    in.close();
    // Done once after the last line, since the inserted lines may have changed the name counts.
    p.rebuild_variable_storage();
    return true;
}

}  // namespace lyn::progfile
