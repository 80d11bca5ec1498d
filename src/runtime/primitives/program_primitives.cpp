// The program family: tracing's line listing and TRACE$, and the program-file
// statements LOAD, CHAIN, SAVE, PSAVE, LIST and LLIST.
#include <algorithm>
#include <optional>
#include <string>

#include "program/program_store.h"
#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "progfile/file_names.h"
#include "progfile/listing.h"
#include "progfile/print_listing.h"
#include "progfile/program_file.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

// LOAD, CHAIN, SAVE, PSAVE and LIST use at most this much of the name.
constexpr size_t kProgramNameLimit = 200;

progfile::Program& program_of(Run& r) {
    // A run started without its program (a unit test's bare run) has no listing or files.
    if (!r.hooks.program) raise_error(err::function_number_wrong);
    return *r.hooks.program;
}

// The name on top of the stack, cut at 200 characters; its temporary is released.
std::string pop_program_name(Run& r) {
    FarPtr descriptor = pop_far(r);
    machine::AddressSpace& mem = r.machine.memory();
    FarPtr block = FarPtr::from_u32(mem.read32(descriptor));
    uint16_t length = mem.read16(block + 4);
    std::string name(std::min<size_t>(length, kProgramNameLimit), '\0');
    mem.read_block((block + 6).linear(), name.data(), static_cast<uint32_t>(name.size()));
    if (r.strings) r.strings->release_temporary(descriptor);
    // DOS ends a name at its first zero byte.
    if (size_t zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
    return name;
}

// The line as listings show it; empty when the position is in no line.
std::string line_text(Run& r, FarPtr position) {
    progfile::Program& p = program_of(r);
    int line = p.store.line_of_position(position);
    std::string text;
    if (line < 0) return text;
    auto at = static_cast<uint16_t>(line);
    progfile::for_each_display_line(p, at, static_cast<uint16_t>(at + 1), [&](const progfile::DisplayLine& d) {
        text.assign(d.text);
        return false;
    });
    return text;
}

bool break_pending(Run& r) {
    if (r.machine.attention()) r.machine.service();
    return (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested);
}

// Writes to the screen or a channel and puts the current output back.
class OutputTo {
public:
    OutputTo(Run& r, int channel) : m_r(r), m_io(io::text_io(r)), m_output(m_io.output), m_channel(m_io.channel) {
        if (channel < 0)
            io::select_screen(r);
        else
            io::select_channel(r, channel);
    }
    ~OutputTo() {
        m_io.output = m_output;
        m_io.channel = m_channel;
    }
    OutputTo(const OutputTo&) = delete;
    OutputTo& operator=(const OutputTo&) = delete;
    // CR LF from the listings becomes the output's own new line.
    bool write(const char* bytes, size_t count) {
        if (count == 2 && bytes[0] == '\r' && bytes[1] == '\n')
            io::write_newline(m_r);
        else
            io::write_chars(m_r, reinterpret_cast<const uint8_t*>(bytes), count);
        return true;
    }

private:
    Run& m_r;
    io::TextIo& m_io;
    int16_t m_output;
    int16_t m_channel;
};

void trace_line(Run& r, FarPtr line, int channel) {
    std::string text = line_text(r, line);
    OutputTo out(r, channel);
    out.write(text.data(), text.size());
    out.write("\r\n", 2);
}

void prim_trace_text(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    std::string text = r.trace_position.is_null() ? std::string() : line_text(r, r.trace_position);
    push_far(r, memory::make_temporary(*r.strings, reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<uint16_t>(text.size())));
}

// ---- LOAD and CHAIN: the run's own code is replaced, so the load itself is
// done by whoever started the run; here only what can fail while the program
// is still there to take the error ----
void request_load(Run& r, bool chain) {
    progfile::Program& p = program_of(r);
    std::string name = pop_program_name(r);
    std::string dos_name = progfile::prepare_file_name(name, progfile::kProgramExtension);
    machine::DosStream in(p.machine.dos());
    if (in.open(dos_name, machine::DosStream::Mode::Read) != 0) raise_error(err::load_error);
    uint8_t header[progfile::kHeaderBytes] = {};
    size_t got = in.read(header, sizeof header);
    in.close();
    if (!progfile::is_program_file_header(header, got)) raise_error(err::load_error);
    throw ProgramLoadRequest{name, chain};
}

void prim_load(Run& r) { request_load(r, false); }
void prim_chain(Run& r) { request_load(r, true); }

// A failed save is not reported.
void prim_save(Run& r) { (void)progfile::save_program(program_of(r), pop_program_name(r)); }
void prim_psave(Run& r) { (void)progfile::save_run_only(program_of(r), pop_program_name(r)); }

void prim_list(Run& r) {
    progfile::Program& p = program_of(r);
    std::string name = pop_program_name(r);
    std::optional<std::string_view> target;
    if (!name.empty()) target = name;
    OutputTo screen(r, io::kScreenChannel);
    progfile::list_statement(
        p, target, [&](const char* b, size_t n) { return screen.write(b, n); }, [&r] { return break_pending(r); });
}

void prim_llist(Run& r) {
    progfile::Program& p = program_of(r);
    // LLIST takes no name; the tokenizer gives it an empty one.
    std::string ignored = pop_program_name(r);
    static const progfile::PrintOptions kDefaults{};
    const progfile::PrintOptions& options = r.hooks.print_options ? *r.hooks.print_options : kDefaults;
    progfile::llist_statement(p, options, [&r] { return break_pending(r); });
}

}  // namespace

void register_program_primitives(PrimitiveTable& t) {
    t.trace_line = trace_line;
    t.set(tok::str_trace, prim_trace_text);
    t.set(tok::load, prim_load);
    t.set(tok::chain, prim_chain);
    t.set(tok::save, prim_save);
    t.set(tok::psave, prim_psave);
    t.set(tok::list, prim_list);
    t.set(tok::llist, prim_llist);
}

}  // namespace lyn::runtime
