// The program file reader. The areas go back into memory as they are, token
// numbers become primitive addresses. Every count and offset of the file is
// checked before it is used: a file that does not hold what it says is
// refused as damaged, and nothing of it stays in memory.
#include <algorithm>
#include <exception>
#include <vector>

#include "program/program_store.h"
#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "progfile/file_names.h"
#include "progfile/program_file.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"

namespace lyn::progfile {

namespace {

constexpr uint16_t word_of(char a, char b) {
    return static_cast<uint16_t>(static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8));
}
constexpr uint16_t kTagDT = word_of('D', 'T');
constexpr uint16_t kTagPR = word_of('P', 'R');
constexpr uint16_t kTagPS = word_of('P', 'S');
constexpr uint8_t kMaxDefaultKind = 5;

// Thrown inside the reader only, for any inconsistency of the file.
struct Damaged {};

class FileReader {
public:
    explicit FileReader(machine::DosStream& in) : m_in(in) {}
    // False when the file ended first.
    bool bytes(void* out, size_t count) { return count == 0 || m_in.read(out, count) == count; }
    void need(void* out, size_t count) {
        if (!bytes(out, count)) throw Damaged{};
    }
    bool word(uint16_t& w) {
        uint8_t le[2];
        if (!bytes(le, 2)) return false;
        w = static_cast<uint16_t>(le[0] | (le[1] << 8));
        return true;
    }
    uint16_t need_word() {
        uint16_t w;
        if (!word(w)) throw Damaged{};
        return w;
    }

private:
    machine::DosStream& m_in;
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The list holds exactly `count` counted names.
bool names_fit(const std::vector<uint8_t>& list, uint16_t count) {
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos >= list.size()) return false;
        pos += 1u + list[pos];
    }
    return pos == list.size();
}

// Reads the 22 name sections. A wrong tag restarts the editor; a section that
// does not hold its names is damaged.
void read_names(FileReader& r, Program& p, std::vector<uint8_t>& list) {
    for (int k = 0; k < kNameKinds; ++k) {
        uint8_t tag[2] = {0, 0};
        r.bytes(tag, 2);
        if (tag[0] != 'N' || tag[1] != 'A' + k) throw LoadRestart{};
        uint16_t count = r.need_word();
        uint16_t size = r.need_word();
        // The kind's storage area holds one element per name in one block.
        if (uint32_t{count} * tokens::name_kind_bytes[static_cast<size_t>(k)] > lyn::program::kMaxBlockBytes)
            throw Damaged{};
        list.resize(size);
        r.need(list.data(), size);
        // A run-only file keeps the counts but not the names.
        if (size != 0 && !names_fit(list, count)) throw Damaged{};
        p.names.replace_list(k, count, list.data(), size);
    }
}

struct BlockHead {
    uint16_t lines, token_bytes, text_bytes;
    bool folded;
};

class BlockLoader {
public:
    BlockLoader(Program& p, FileReader& r) : m_p(p), m_r(r) {}

    // Reads one block section into block number `b` (or drops an empty later block).
    // Returns the number of the next free descriptor.
    int load(const BlockHead& h, int b) {
        const uint32_t lines = h.lines;
        if (lines == 0 && (h.token_bytes != 0 || h.text_bytes != 0)) throw Damaged{};
        // A later empty block would break the rule that each procedure has a block; the
        // main block is kept even when empty, since a null descriptor ends the table.
        if (lines == 0 && b > 0) return b;
        if (b >= lyn::program::kMaxBlocks) throw Damaged{};
        if (h.token_bytes % 2 != 0) throw Damaged{};
        m_total_lines += lines;
        // Line numbers are 16-bit, and 0xFFFF means "unset".
        if (m_total_lines >= lyn::program::kUnsetLine) throw Damaged{};
        const uint32_t index_bytes = 6u * lines + 16u;
        const uint32_t needed = (index_bytes + h.text_bytes + h.token_bytes + 2u + 31u) & ~31u;
        if (needed > lyn::program::kMaxBlockBytes) throw Damaged{};

        m_tokens.resize(h.token_bytes / 2u);
        m_text.resize(h.text_bytes);
        m_entries.resize(6u * (lines + 1u));
        m_r.need(m_tokens.data(), h.token_bytes);
        m_r.need(m_text.data(), h.text_bytes);
        if (lines > 0)
            m_r.need(m_entries.data(), m_entries.size());
        else
            std::fill(m_entries.begin(), m_entries.end(), uint8_t{0});
        for (uint16_t& w : m_tokens) w = le16(reinterpret_cast<const uint8_t*>(&w));

        // A run-only file leaves the texts out but keeps their offsets: every line gets an empty text.
        const bool textless = m_p.run_only && h.text_bytes == 0;
        check_entries(h, textless);
        convert_tokens(h);

        machine::FarPtr memory = machine::allocate_block(m_p.machine, static_cast<uint16_t>(needed));
        if (memory.is_null()) runtime::raise_error(err::out_of_memory);
        // Adopted first, so that clearing the program after a later failure frees it.
        m_p.store.adopt_block(b, memory, static_cast<uint16_t>(needed | (h.folded ? 1 : 0)), h.lines);
        write_block(memory.linear(), h, textless);
        return b + 1;
    }

private:
    void check_entries(const BlockHead& h, bool textless) {
        uint16_t previous_token = 0, previous_text = 0;
        for (uint32_t k = 0; k <= h.lines; ++k) {
            const uint8_t* e = &m_entries[6u * k];
            uint16_t token = le16(e), text = le16(e + 2), cls = le16(e + 4);
            if (textless) text = 0;
            if (token < previous_token || text < previous_text || token % 2 != 0) throw Damaged{};
            if (k == 0 && (token != 0 || text != 0)) throw Damaged{};
            if (k == h.lines && (token != h.token_bytes || text != h.text_bytes)) throw Damaged{};
            if (k < h.lines && (cls == 0 || cls > 0xFF)) throw Damaged{};
            previous_token = token;
            previous_text = text;
        }
    }

    // Token numbers to addresses. Every line must be whole tokens, led by the
    // line-start token when it has any.
    void convert_tokens(const BlockHead& h) {
        for (uint32_t k = 0; k < h.lines; ++k) {
            size_t pos = le16(&m_entries[6u * k]) / 2u;
            const size_t end = le16(&m_entries[6u * (k + 1)]) / 2u;
            if (pos < end && m_tokens[pos] != tokens::tok::line_start) throw Damaged{};
            while (pos < end) {
                size_t n = tokens::checked_token_words(&m_tokens[pos], end - pos);
                if (n == 0) throw Damaged{};
                m_tokens[pos] = lyn::program::primitive_address(m_tokens[pos]);
                pos += n;
            }
        }
    }

    void write_block(uint32_t at, const BlockHead& h, bool textless) {
        machine::AddressSpace& mem = m_p.machine.memory();
        const uint16_t lines = h.lines;
        const uint16_t text_start = static_cast<uint16_t>(6u * lines + 16u);
        const uint16_t token_start = static_cast<uint16_t>(text_start + h.text_bytes);
        std::vector<uint8_t>& index = m_index;
        index.assign(4u + 6u * (lines + 2u), 0);
        put16(&index[0], h.token_bytes);
        put16(&index[2], h.text_bytes);
        for (uint32_t k = 0; k <= lines; ++k) {
            const uint8_t* e = &m_entries[6u * k];
            uint8_t* out = &index[4u + 6u * k];
            put16(out, static_cast<uint16_t>(le16(e) + token_start));
            put16(out + 2, static_cast<uint16_t>((textless ? 0 : le16(e + 2)) + text_start));
            put16(out + 4, lines > 0 ? le16(e + 4) : 1);
        }
        // The spare entry after the end entry, as the store keeps it.
        std::copy_n(&index[4u + 6u * lines], 4, &index[4u + 6u * (lines + 1u)]);
        put16(&index[4u + 6u * (lines + 1u) + 4], 1);
        mem.write_block(at, index.data(), static_cast<uint32_t>(index.size()));
        if (h.text_bytes > 0) mem.write_block(at + text_start, m_text.data(), h.text_bytes);
        for (size_t i = 0; i < m_tokens.size(); ++i)
            mem.write16(at + token_start + static_cast<uint32_t>(2u * i), m_tokens[i]);
        mem.write16(at + token_start + h.token_bytes, lyn::program::primitive_address(tokens::tok::end_of_line));
    }

    Program& m_p;
    FileReader& m_r;
    std::vector<uint16_t> m_tokens;
    std::vector<uint8_t> m_text;
    std::vector<uint8_t> m_entries;
    std::vector<uint8_t> m_index;
    uint32_t m_total_lines = 0;
};

// Clears the program unless the load got through, whatever way it leaves.
class ClearUnlessLoaded {
public:
    explicit ClearUnlessLoaded(Program& p, machine::DosStream& in) : m_p(p), m_in(in) {}
    ~ClearUnlessLoaded() {
        if (m_loaded) return;
        m_in.close();
        m_p.clear();
        m_p.store.changed = false;
        m_p.run_only = false;
        if (std::uncaught_exceptions() == m_exceptions) m_p.loading = false;
    }
    void loaded() { m_loaded = true; }

private:
    Program& m_p;
    machine::DosStream& m_in;
    int m_exceptions = std::uncaught_exceptions();
    bool m_loaded = false;
};

void read_body(Program& p, FileReader& r) {
    std::vector<uint8_t> list;
    read_names(r, p, list);
    p.rebuild_variable_storage();

    std::array<uint8_t, kLetters> dt{};
    uint16_t tag = 0;
    bool more = r.word(tag);
    if (more && tag == kTagDT) {
        r.need(dt.data(), dt.size());
        for (uint8_t kind : dt)
            if (kind > kMaxDefaultKind) throw Damaged{};
        more = r.word(tag);
    }
    p.names.set_default_kinds(dt);

    BlockLoader loader(p, r);
    int next_block = 0;
    while (more && (tag == kTagPR || tag == kTagPS)) {
        BlockHead h{};
        h.folded = tag == kTagPS;
        h.lines = r.need_word();
        h.token_bytes = r.need_word();
        h.text_bytes = r.need_word();
        next_block = loader.load(h, next_block);
        more = r.word(tag);
    }
}

}  // namespace

std::string_view load_status_message(LoadStatus status) {
    switch (status) {
        case LoadStatus::loaded: return {};
        case LoadStatus::not_a_program: return "No LYN-BASIC PC";
        case LoadStatus::cannot_open:
        case LoadStatus::damaged: break;
    }
    return "File I/O Error";
}

bool is_program_file_header(const uint8_t* bytes, size_t count) {
    if (count < kHeaderBytes) return false;
    if (static_cast<uint8_t>(bytes[0] & ~kRunOnlyBit) != kHeader[0]) return false;
    for (size_t i = 1; i < kHeaderBytes; ++i)
        if (bytes[i] != kHeader[i]) return false;
    return true;
}

LoadStatus load_program(Program& p, std::string_view typed_name) {
    std::string name = prepare_file_name(typed_name, kProgramExtension);
    machine::DosStream in(p.machine.dos());
    if (in.open(name, machine::DosStream::Mode::Read) != 0) return LoadStatus::cannot_open;
    FileReader r(in);
    uint8_t header[kHeaderBytes] = {};
    size_t got = in.read(header, kHeaderBytes);
    if (!is_program_file_header(header, got)) {
        p.failed_load = true;
        return LoadStatus::not_a_program;
    }

    p.run_only = (header[0] & kRunOnlyBit) != 0;
    p.loading = true;
    p.failed_load = true;  // until the whole file is read, however the load ends
    LoadStatus status = LoadStatus::loaded;
    {
        ClearUnlessLoaded guard(p, in);
        p.clear();
        p.store.changed = false;
        try {
            read_body(p, r);
            guard.loaded();
        } catch (const Damaged&) {
            status = LoadStatus::damaged;
        }
    }
    p.failed_load = status != LoadStatus::loaded;
    if (status != LoadStatus::loaded) return status;
    in.close();
    p.store.recount_lines();
    p.store.locate(0);
    p.loading = false;
    p.store.block_start = lyn::program::kUnsetLine;
    p.store.block_end = lyn::program::kUnsetLine;
    p.store.marks.fill(lyn::program::kUnsetLine);
    return LoadStatus::loaded;
}

}  // namespace lyn::progfile
