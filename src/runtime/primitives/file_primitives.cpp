// The file family: OPEN, CLOSE, channel selection, positions, random records,
// memory transfers, locks and the directory statements and functions. The
// work is done in runtime/io/file_*.cpp; these take the arguments off the stack.
#include <algorithm>

#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/file_channels.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace fio = io;

// The name on top of the stack, as DOS gets it; its temporary is released.
std::string pop_name(Run& r, size_t limit = fio::kNameLimit) {
    FarPtr descriptor = pop_far(r);
    machine::AddressSpace& mem = r.machine.memory();
    FarPtr block = FarPtr::from_u32(mem.read32(descriptor));
    uint16_t length = mem.read16(block + 4);
    uint8_t chars[fio::kNameLimit];
    size_t taken = std::min({size_t{length}, limit, sizeof chars});
    mem.read_block((block + 6).linear(), chars, static_cast<uint32_t>(taken));
    if (r.strings) r.strings->release_temporary(descriptor);
    return fio::dos_name(chars, taken, limit);
}

// SEEK, RELSEEK, BGET and BPUT work on the channel that [n][select channel] chose.
int32_t current_channel(Run& r) { return fio::text_io(r).channel; }

// ---- OPEN, CLOSE, channel selection ----

void prim_open(Run& r) {
    int32_t length = pop_int(r);
    std::string name = pop_name(r);
    int32_t n = pop_int(r);
    int32_t mode = pop_int(r);
    // The long form packs its mode byte above the low byte, where no letter reaches.
    if (mode >= 0x100)
        fio::open_long(r, mode >> 8, n, name, length);
    else
        fio::open_short(r, mode, n, name, length);
    // The opened channel is the current output (FILES ... TO writes there next).
    fio::select_channel(r, n);
}
void prim_close_channel(Run& r) { fio::file_channels(r).close(pop_int(r)); }
void prim_close_all(Run& r) { fio::file_channels(r).close_all(); }

// ---- positions ----

void prim_seek(Run& r) { fio::file_seek(r, current_channel(r), pop_int(r), false); }
void prim_relseek(Run& r) { fio::file_seek(r, current_channel(r), pop_int(r), true); }
void prim_loc(Run& r) { set_top_int(r, fio::file_loc(r, top_int(r))); }
// A file's length is a 32-bit unsigned size: the entry holds it whole.
void prim_lof(Run& r) { store_wide(r.sp, static_cast<uint32_t>(fio::file_lof(r, top_int(r)))); }
void prim_eof(Run& r) { set_top_int(r, fio::file_eof(r, top_int(r))); }
void prim_file_handle(Run& r) {
    int32_t n = top_int(r);
    fio::FileChannels& f = fio::file_channels(r);
    if (!fio::FileChannels::valid(n)) return set_top_int(r, 0);
    const fio::Channel& c = f.channel(n);
    set_top_int(r, c.code == fio::channel_code::kFile ? c.stream->handle() : c.code);
}

// INP(#n), INP&(#n), INP%(#n): least significant byte first.
uint32_t read_bytes(Run& r, int count) {
    int32_t n = top_int(r);
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) v |= uint32_t(fio::channel_read_char(r, n) & 0xFF) << (8 * k);
    return v;
}
void prim_inp_byte(Run& r) { set_top_int(r, static_cast<int32_t>(read_bytes(r, 1))); }
void prim_inp_word(Run& r) { set_top_int(r, static_cast<int16_t>(read_bytes(r, 2))); }
void prim_inp_long(Run& r) { set_top_int(r, static_cast<int32_t>(read_bytes(r, 4))); }

// ---- memory transfers ----

void prim_bput(Run& r) {
    auto count = static_cast<uint32_t>(pop_int(r));
    FarPtr address = pop_far(r);
    fio::file_bput(r, current_channel(r), address, count);
}
void prim_bget(Run& r) {
    auto count = static_cast<uint32_t>(pop_int(r));
    FarPtr address = pop_far(r);
    fio::file_bget(r, current_channel(r), address, count);
}
void prim_bsave(Run& r) {
    auto count = static_cast<uint32_t>(pop_int(r));
    FarPtr address = pop_far(r);
    fio::file_bsave(r, pop_name(r, fio::kShortNameLimit), address, count);
}
void prim_bload(Run& r) {
    FarPtr address = pop_far(r);
    fio::file_bload(r, pop_name(r, fio::kShortNameLimit), address);
}

// ---- random records ----

void prim_field(Run& r) { fio::field_start(r, pop_int(r)); }
void prim_field_as(Run& r) {
    FarPtr descriptor = pop_far(r);
    fio::field_string(r, pop_int(r), descriptor);
}
void prim_field_at(Run& r) {
    FarPtr address = pop_far(r);
    fio::field_memory(r, pop_int(r), address);
}
void prim_record_channel(Run& r) { fio::record_select(r, pop_int(r)); }
void prim_record_number(Run& r) { fio::record_position(r, pop_int(r)); }
void prim_get_record(Run& r) { fio::record_get(r); }
void prim_put_record(Run& r) { fio::record_put(r); }

// ---- names and directories ----

void prim_kill(Run& r) { fio::file_kill(r, pop_name(r)); }
void prim_mkdir(Run& r) { fio::file_mkdir(r, pop_name(r)); }
void prim_rmdir(Run& r) { fio::file_rmdir(r, pop_name(r)); }
void prim_chdir(Run& r) { fio::file_chdir(r, pop_name(r)); }
void prim_rename(Run& r) {
    std::string to = pop_name(r);
    fio::file_rename(r, pop_name(r), to);
}
void prim_chdrive(Run& r) { fio::file_chdrive(r, pop_int(r)); }
void prim_dfree(Run& r) { set_top_int(r, fio::file_dfree(r, top_int(r))); }
void prim_exist(Run& r) { push_int(r, fio::file_exist(r, pop_name(r))); }
void prim_fsfirst(Run& r) {
    int32_t attributes = pop_int(r);
    push_int(r, fio::file_find_first(r, pop_name(r), attributes));
}
void prim_fsnext(Run& r) { push_int(r, fio::file_find_next(r)); }
void prim_fsetdta(Run& r) {
    r.machine.dos().set_dta(FarPtr::from_u32(static_cast<uint32_t>(top_int(r))));
    set_top_int(r, 0);
}
void prim_fgetdta(Run& r) { push_far(r, r.machine.dos().dta()); }
void prim_files(Run& r) { fio::file_list(r, pop_name(r, fio::kShortNameLimit), true); }
void prim_dir(Run& r) { fio::file_list(r, pop_name(r, fio::kShortNameLimit), false); }
void prim_touch(Run& r) { fio::file_touch(r, pop_int(r)); }

// ---- dispatcher operations ----

void op_record_base_0(Run& r) { fio::file_channels(r).record_base = 0; }
void op_record_base_1(Run& r) { fio::file_channels(r).record_base = 1; }
void op_fgattr(Run& r) { push_int(r, fio::file_get_attributes(r, pop_name(r))); }
void op_fsattr(Run& r) {
    int32_t attributes = pop_int(r);
    push_int(r, fio::file_set_attributes(r, pop_name(r), attributes));
}
void op_share(Run& r) { push_int(r, fio::file_channels(r).share_installed() ? -1 : 0); }
void op_flush(Run& r) {
    int32_t n = pop_int(r);
    fio::FileChannels& f = fio::file_channels(r);
    f.channel(n);
    if (!f.is_file(n)) return;
    machine::DosStream& s = f.file(n);
    if (uint16_t e = s.flush()) {
        s.clear_error();
        raise_error(-static_cast<int>(e));
    }
}
// LOCK #n, offset, length: the statement raises what DOS refuses, the function returns it.
uint16_t lock_arguments(Run& r, bool unlock) {
    auto length = static_cast<uint32_t>(pop_int(r));
    auto offset = static_cast<uint32_t>(pop_int(r));
    return fio::file_lock(r, pop_int(r), offset, length, unlock);
}
void op_lock_function(Run& r) { push_int(r, lock_arguments(r, false)); }
void op_lock(Run& r) {
    if (uint16_t e = lock_arguments(r, false)) raise_error(-static_cast<int>(e));
}
void op_unlock(Run& r) {
    if (uint16_t e = lock_arguments(r, true)) raise_error(-static_cast<int>(e));
}

// ---- STORE and RECALL: a string array as lines of text ----
constexpr uint16_t kLineLimit = 255;  // as LINE INPUT #

// The element count of the one-dimensional string array `descriptor`; any other raises 77.
uint32_t string_list_count(Run& r, FarPtr descriptor) {
    machine::AddressSpace& mem = r.machine.memory();
    if (memory::array_dimensions(mem, descriptor) != 1) raise_error(err::not_string_list);
    return memory::array_element_count(mem, descriptor);
}
// A count of -1 (none given) or any count past the end means the whole array.
uint32_t limit_count(int32_t wanted, uint32_t count) {
    return wanted < 0 || static_cast<uint32_t>(wanted) > count ? count : static_cast<uint32_t>(wanted);
}

// STORE #n, a$() [, m]: the channel was selected before.
void prim_store_lines(Run& r) {
    const int32_t wanted = pop_int(r);
    const FarPtr descriptor = pop_far(r);
    const uint32_t count = limit_count(wanted, string_list_count(r, descriptor));
    machine::AddressSpace& mem = r.machine.memory();
    static constexpr uint8_t kLineEnd[2] = {'\r', '\n'};
    for (uint32_t i = 0; i < count; ++i) {
        memory::StringValue v =
            r.strings->value(memory::element_address(mem, descriptor, i, memory::ElementType::String));
        fio::write_chars(r, v.chars, v.length);
        fio::write_chars(r, kLineEnd, sizeof kLineEnd);
    }
}

// RECALL #n, a$(), m, x: lines read as LINE INPUT # does, the channel's end
// ending the list without an error; the number read is left for x.
void prim_recall_lines(Run& r) {
    const int32_t wanted = pop_int(r);
    const FarPtr descriptor = pop_far(r);
    const uint32_t count = limit_count(wanted, string_list_count(r, descriptor));
    machine::AddressSpace& mem = r.machine.memory();
    uint8_t line[kLineLimit];
    uint32_t taken = 0;
    for (; taken < count; ++taken) {
        int c = fio::read_channel_char(r, true);
        if (c < 0) break;
        uint16_t n = 0;
        for (; c >= 0 && c != '\n'; c = fio::read_channel_char(r, true))
            if (n < kLineLimit) line[n++] = static_cast<uint8_t>(c);
        if (n && line[n - 1] == '\r') --n;
        r.strings->assign(memory::element_address(mem, descriptor, taken, memory::ElementType::String), line, n);
    }
    push_int(r, static_cast<int32_t>(taken));
}

}  // namespace

void register_file_primitives(PrimitiveTable& t) {
    t.close_files = io::close_all_files;
    io::connect_file_channels();
    t.set(tok::open, prim_open);
    t.set(tok::close_channel, prim_close_channel);
    t.set(tok::close_all, prim_close_all);
    t.set(tok::seek, prim_seek);
    t.set(tok::relseek, prim_relseek);
    t.set(tok::file_loc, prim_loc);
    t.set(tok::file_lof, prim_lof);
    t.set(tok::file_eof, prim_eof);
    t.set(tok::file_handle, prim_file_handle);
    t.set(tok::inp_byte, prim_inp_byte);
    t.set(tok::inp_word, prim_inp_word);
    t.set(tok::inp_long, prim_inp_long);
    t.set(tok::bput, prim_bput);
    t.set(tok::bget, prim_bget);
    t.set(tok::bsave, prim_bsave);
    t.set(tok::bload, prim_bload);
    t.set(tok::field, prim_field);
    t.set(tok::field_as, prim_field_as);
    t.set(tok::field_at, prim_field_at);
    t.set(tok::record_channel, prim_record_channel);
    t.set(tok::record_number, prim_record_number);
    t.set(tok::get_record, prim_get_record);
    t.set(tok::put_record, prim_put_record);
    t.set(tok::kill, prim_kill);
    t.set(tok::mkdir, prim_mkdir);
    t.set(tok::rmdir, prim_rmdir);
    t.set(tok::chdir, prim_chdir);
    t.set(tok::rename, prim_rename);
    t.set(tok::chdrive, prim_chdrive);
    t.set(tok::dfree, prim_dfree);
    t.set(tok::file_exist, prim_exist);
    t.set(tok::fsfirst, prim_fsfirst);
    t.set(tok::fsnext, prim_fsnext);
    t.set(tok::fsetdta, prim_fsetdta);
    t.set(tok::fgetdta, prim_fgetdta);
    t.set(tok::files, prim_files);
    t.set(tok::dir, prim_dir);
    t.set(tok::touch, prim_touch);
    t.set(tok::store_lines, prim_store_lines);
    t.set(tok::recall_lines, prim_recall_lines);
    // clang-format off
    // number  operation
    t.set_operation( 0, op_record_base_0);
    t.set_operation( 1, op_record_base_1);
    t.set_operation( 2, op_fgattr);
    t.set_operation( 3, op_fsattr);
    t.set_operation( 8, op_share);
    t.set_operation( 9, op_lock_function);
    t.set_operation(11, op_flush);
    t.set_operation(12, op_lock);
    t.set_operation(13, op_unlock);
    // clang-format on
}

}  // namespace lyn::runtime
