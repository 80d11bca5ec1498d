// The program file writer: full and run-only files, token words converted to
// token numbers through a small buffer.
#include <vector>

#include "program/program_store.h"
#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "progfile/file_names.h"
#include "progfile/program_file.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"

namespace lyn::progfile {

namespace {

// Collects the first write error; the save fails when there was one or the close fails.
class FileWriter {
public:
    explicit FileWriter(machine::DosStream& out) : m_out(out) {}
    void bytes(const void* data, size_t count) {
        if (count == 0) return;
        uint16_t e = m_out.write(data, count);
        if (e && !m_error) m_error = e;
    }
    void byte(uint8_t b) { bytes(&b, 1); }
    void word(uint16_t w) {
        uint8_t le[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
        bytes(le, 2);
    }
    void tag(char a, char b) {
        byte(static_cast<uint8_t>(a));
        byte(static_cast<uint8_t>(b));
    }
    uint16_t error() const { return m_error; }

private:
    machine::DosStream& m_out;
    uint16_t m_error = 0;
};

// The token area of a block, each token word replaced by its number, operands as they are.
void write_token_area(FileWriter& w, machine::AddressSpace& mem, uint32_t area, uint16_t bytes) {
    constexpr size_t kWords = kTokenBufferBytes / 2;
    uint8_t buffer[kTokenBufferBytes];
    size_t used = 0;
    auto put = [&](uint16_t word) {
        if (used == kWords) {
            w.bytes(buffer, used * 2);
            used = 0;
        }
        buffer[2 * used] = static_cast<uint8_t>(word);
        buffer[2 * used + 1] = static_cast<uint8_t>(word >> 8);
        ++used;
    };
    const uint32_t words = bytes / 2u;
    uint32_t pos = 0;
    while (pos < words) {
        uint16_t address = mem.read16(area + 2 * pos);
        // Memory holds only primitive addresses where tokens start; anything else is copied as it is.
        uint16_t token =
            lyn::program::is_primitive_address(address) ? lyn::program::token_of_primitive(address) : address;
        const int8_t size = tokens::operand_size(token);
        size_t n = 1 + static_cast<size_t>(size < 0 ? 0 : size);
        if (size < 0) {
            // A counted string: its length word follows the token (and two link words for -2).
            const uint32_t lead = size == -2 ? 3 : 1;
            n = pos + lead < words ? lead + tokens::counted_string_words(mem.read16(area + 2 * (pos + lead))) : 1;
        }
        if (n == 0) n = 1;
        if (pos + n > words) n = words - pos;
        put(token);
        for (uint32_t i = 1; i < n; ++i) put(mem.read16(area + 2 * (pos + i)));
        pos += static_cast<uint32_t>(n);
    }
    w.bytes(buffer, used * 2);
}

void write_block(FileWriter& w, Program& p, int b, bool run_only) {
    lyn::program::ProgramStore& store = p.store;
    machine::AddressSpace& mem = p.machine.memory();
    const uint32_t base = store.block_pointer(b).linear();
    const uint16_t lines = store.block_line_count(b);
    const uint16_t token_bytes = store.token_area_size(b);
    const uint16_t text_bytes = store.text_area_size(b);
    w.byte('P');
    w.byte(!run_only && store.folded(b) ? 'S' : 'R');
    w.word(lines);
    w.word(token_bytes);
    w.word(run_only ? 0 : text_bytes);
    if (lines == 0) return;
    const uint16_t token0 = store.token_offset(b, 0);
    const uint16_t text0 = store.text_offset(b, 0);
    write_token_area(w, mem, base + token0, token_bytes);
    if (!run_only && text_bytes > 0) {
        std::vector<uint8_t> text(text_bytes);
        mem.read_block(base + text0, text.data(), text_bytes);
        w.bytes(text.data(), text.size());
    }
    std::vector<uint8_t> entries(6u * (lines + 1u));
    for (uint16_t k = 0; k <= lines; ++k) {
        uint16_t words[3] = {static_cast<uint16_t>(store.token_offset(b, k) - token0),
                             static_cast<uint16_t>(store.text_offset(b, k) - text0),
                             mem.read16(base + 4u + 6u * k + 4u)};
        for (unsigned i = 0; i < 3; ++i) {
            entries[6u * k + 2u * i] = static_cast<uint8_t>(words[i]);
            entries[6u * k + 2u * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        }
    }
    w.bytes(entries.data(), entries.size());
}

void write_program(Program& p, machine::DosStream& out, bool run_only) {
    FileWriter w(out);
    uint8_t header[kHeaderBytes];
    for (size_t i = 0; i < kHeaderBytes; ++i) header[i] = kHeader[i];
    if (run_only) header[0] |= kRunOnlyBit;
    w.bytes(header, kHeaderBytes);
    std::vector<uint8_t> list;
    for (int k = 0; k < kNameKinds; ++k) {
        w.tag('N', static_cast<char>('A' + k));
        w.word(p.names.count(k));
        uint16_t size = run_only ? 0 : p.names.list_bytes(k);
        w.word(size);
        if (size == 0) continue;
        list.resize(size);
        p.names.copy_list(k, list.data());
        w.bytes(list.data(), size);
    }
    if (!run_only) {
        w.tag('D', 'T');
        std::array<uint8_t, kLetters> dt = p.names.default_kinds();
        w.bytes(dt.data(), dt.size());
    }
    // The main block has no memory yet when the first line stored was a procedure head;
    // stopping there would lose every procedure, so it is written as a block of 0 lines.
    for (int b = 0; b <= p.store.last_block(); ++b) {
        if (p.store.block_pointer(b).is_null()) {
            if (b > 0 || p.store.last_block() == 0) break;
            w.tag('P', 'R');
            w.word(0);
            w.word(0);
            w.word(0);
            continue;
        }
        write_block(w, p, b, run_only);
    }
    w.tag('E', 'P');
}

bool save(Program& p, std::string_view typed_name, bool run_only) {
    std::string name = prepare_file_name(typed_name, kProgramExtension);
    Backup backup = p.failed_load ? Backup::Keep : Backup::Make;
    bool saved = write_replacing(p.machine.dos(), name, backup, [&](machine::DosStream& out) {
        write_program(p, out, run_only);
        return out.error() == 0;
    });
    if (saved) p.failed_load = false;
    return saved;
}

}  // namespace

bool save_program(Program& program, std::string_view name) { return save(program, name, false); }
bool save_run_only(Program& program, std::string_view name) { return save(program, name, true); }

}  // namespace lyn::progfile
