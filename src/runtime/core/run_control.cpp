// Run control: the execution state's set-up, the slow line start (break, trace,
// host service), END and STOP, SELECT, GOTO, READ/DATA/RESTORE, errors and events.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/core/error_messages.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"
#include "runtime/core/run_windows.h"
#include "runtime/memory/string_functions.h"

namespace lyn::runtime {

namespace real = numeric::real;
using numeric::kDefaultSignificantDigits;

namespace {
constexpr uint16_t kValueStackEntries = 1536;
}

// Reserves the value stack and two one-word code stubs in the machine's data memory, then takes
// over the run stack. Variable areas are not bound here: bind_storage does that once a translation
// has laid them out.
Run::Run(machine::Machine& m, lyn::program::ProgramStore& program, uint16_t stack_segment, uint16_t stack_bytes,
         uint16_t stack_initial_sp)
    : machine(m), store(program), memory(m.memory().raw(0u)) {
    // Each entry takes 8 bytes, so 1536 entries need 12288 bytes.
    value_stack = m.data().reserve(kValueStackEntries * 8, 8);
    sp_base = host(value_stack);
    sp = sp_base;
    // The call limit sits kValueStackLineEntries entries below the end of the value stack, which
    // keeps that many in reserve.
    sp_call_limit = sp_base + (kValueStackEntries - kValueStackLineEntries) * 8;
    FarPtr stubs = m.data().reserve(4);
    // Each stub holds the address of one primitive, just as translated code does, so the
    // instruction pointer can be set to it. The first ends an event handler, the second holds
    // token 0 and ends the run.
    m.memory().write16(stubs, lyn::program::primitive_address(kHandlerDoneToken));
    m.memory().write16(stubs + 2, lyn::program::primitive_address(0));
    handler_done_stub = stubs;
    end_stub = stubs + 2;
    set_run_stack(stack_segment, stack_bytes, stack_initial_sp);
    table = &primitive_table();
}

// Resets the machine stack pointer as well, so whatever was on the old stack is lost; callers must
// not have a frame open. The frame base is the segment times 16: segment 0x2000 starts at 0x20000.
void Run::set_run_stack(uint16_t segment, uint16_t bytes, uint16_t initial) {
    run_stack_segment = segment;
    run_stack_bytes = bytes;
    initial_sp = initial;
    machine_sp = initial;
    frames = memory + (uint32_t{segment} << 4);
}

// Keeps areas 0 to 5 both as far pointers and as host addresses. These are copies, so they go
// stale when the store moves an area and must then be taken again.
void Run::bind_storage() {
    for (int k = 0; k < 6; ++k) {
        global_areas[static_cast<size_t>(k)] = store.storage_area(k);
        globals[static_cast<size_t>(k)] = host(store.storage_area(k));
    }
}

// Holding the machine's attention goes together with a raised flag, so flags are to be changed
// through this pair and not written directly.
void Run::set_flag(uint8_t f) {
    flags |= f;
    machine.hold_attention(true);
}

void Run::clear_flag(uint8_t f) {
    flags = static_cast<uint8_t>(flags & ~f);
    // Attention is released when the last flag is gone; another one still raised keeps it.
    machine.hold_attention(flags != 0);
}

// The order matters: line budget, machine service, break, then trace. A break that enters a
// handler returns before the trace, and the line is traced when it starts again.
void line_start_slow(Run& r) {
    // The budget counts down while its flag is up, and a budget of 1 stops at the next line start.
    // The flag is lowered before the error so that later lines do not count on from zero.
    if ((r.flags & Run::kFlagLineBudget) && --r.line_budget == 0) {
        r.clear_flag(Run::kFlagLineBudget);
        raise_error(err::stopped);
    }
    if (r.machine.attention()) r.machine.look_in();
    // The host's request is taken back as it is turned into a flag, so one request gives one
    // break.
    if (r.hooks.break_requested && *r.hooks.break_requested) {
        *r.hooks.break_requested = false;
        r.set_flag(Run::kFlagBreak);
    }
    if (r.flags & Run::kFlagBreak) {
        // Lowered before the handler is entered; otherwise the handler's own first line would
        // break again.
        r.clear_flag(Run::kFlagBreak);
        FarPtr handler = r.events[Run::kBreakEvent];
        if (handler.segment != 0) {
            // The interrupted line runs again after the handler.
            call_body(r, handler, 0, r.code_position(r.ip - 2));
            return;
        }
        // With segment 0, offset 1 means breaks are ignored and offset 0 means no handler is set.
        // In the latter case the run stops unless ask_stop answers no, and then the line simply
        // goes on.
        if (handler.offset != 1 && (!r.hooks.ask_stop || r.hooks.ask_stop())) raise_error(err::stopped);
    }
    if (r.flags & Run::kFlagTrace) {
        if (!r.trace_procedure.is_null()) {
            r.trace_position = r.line_position();
            // The flag goes down so that the trace procedure does not trace itself. Its return
            // position is the current one, past the line start, unlike the break handler's, so the
            // line is not traced twice.
            r.clear_flag(Run::kFlagTrace);
            r.trace_call_fp = r.fp;
            call_body(r, r.trace_procedure, 0, r.code_position(r.ip));
            return;
        }
        if (r.trace_target != 0) {
            // Undoes the storage form of prim_tron, in which 0 means off: a stored 1 is channel 0,
            // and negative channels are stored unchanged.
            int channel = r.trace_target < 0 ? r.trace_target : r.trace_target - 1;
            if (r.hooks.trace_line)
                r.hooks.trace_line(r.line_position(), channel);
            else if (r.table->trace_line)
                r.table->trace_line(r, r.line_position(), channel);
        }
    }
}

namespace {

using namespace lyn::tokens;

// ---- ending ----
void prim_end(Run& r) {
    // The run is not left from here. Pointing at the stub makes the interpreter meet token 0 as
    // its next primitive.
    if (r.table->close_files) r.table->close_files(r);
    r.ip = r.host(r.end_stub);
}

void prim_edit(Run& r) {
    if (r.table->close_files) r.table->close_files(r);
    r.ended_by_edit = true;
    r.ip = r.host(r.end_stub);
}

void prim_stop(Run& r) {
    // When ask_stop answers no, the instruction pointer stays and the program continues after
    // STOP.
    if (!r.hooks.ask_stop || r.hooks.ask_stop()) r.ip = r.host(r.end_stub);
}

// Keeps the low byte as exit status, so 256 becomes 0 and -1 becomes 255.
void prim_quit(Run& r) { throw QuitRequest{pop_int(r) & 0xFF}; }

// ---- SELECT: the case lists are walked here, never executed ----
int32_t case_value(Run& r, const uint8_t*& p) {
    // Code holds primitive addresses, which are mapped back to tokens to be recognised. Moves p
    // past the value it read.
    uint16_t t = lyn::program::token_of_primitive(load16(p));
    int32_t v = 0;
    switch (case_kind(t)) {
        case CaseKind::const_long: v = load32(p + 2); break;
        case CaseKind::const_word: v = load16(p + 2); break;
        case CaseKind::const_implied: v = implied_constant(t); break;
        case CaseKind::global_long: v = load32(global_at(r, 1, load16(p + 2))); break;
        case CaseKind::global_word: v = load16s(global_at(r, 3, load16(p + 2))); break;
        case CaseKind::global_byte: v = *global_at(r, 4, load16(p + 2)); break;
        // A local's frame offset is in the second operand word, a global's offset in the first.
        case CaseKind::local_long: v = load32(local_at(r, load16(p + 4))); break;
        case CaseKind::local_word: v = load16s(local_at(r, load16(p + 4))); break;
        case CaseKind::local_byte: v = *local_at(r, load16(p + 4)); break;
        default: raise_error(err::address_wrong);  // a damaged case list
    }
    // Steps over the primitive word and its operand words, 6 bytes for two operands. A negative
    // operand size counts as none.
    p += 2 + 2 * std::max<int>(operand_size(t), 0);
    return v;
}

CaseKind kind_at(const uint8_t* p) { return case_kind(lyn::program::token_of_primitive(load16(p))); }

// Skips items up to and including the list end and its slot.
const uint8_t* skip_case_list(const uint8_t* p, const uint8_t* limit) {
    while (p < limit) {
        uint16_t t = lyn::program::token_of_primitive(load16(p));
        // Two bytes for the list end and two for its slot, which leads to the body.
        if (t == tok::case_list_end) return p + 4;
        int8_t size = operand_size(t);
        p += 2 + 2 * (size > 0 ? size : 0);
    }
    raise_error(err::address_wrong);
}

// True when the list at p matches; p is left after the list end's slot, or at its slot word.
bool match_case_list(Run& r, const uint8_t*& p, int32_t selector) {
    // Tests items from left to right. With selector 7 and the list 1, 5 TO 9, the first item
    // fails, the separator is stepped over, and 5 <= 7 <= 9 hits.
    const uint8_t* limit = r.code_base + 0x10000;
    for (;;) {
        // A list item that begins with TO has no lower bound and starts from the smallest integer.
        bool has_lower = kind_at(p) != CaseKind::range_to;
        int32_t lower = has_lower ? case_value(r, p) : INT32_MIN;
        bool hit;
        if (kind_at(p) == CaseKind::range_to) {
            p += 2;
            CaseKind next = kind_at(p);
            // TO followed directly by a separator or the list end has no upper bound.
            int32_t upper =
                next == CaseKind::item_separator || next == CaseKind::list_end ? INT32_MAX : case_value(r, p);
            hit = lower <= selector && selector <= upper;
        } else {
            hit = lower == selector;
        }
        if (hit) {
            // The remaining items are passed over without being evaluated, which leaves p at the
            // body.
            p = skip_case_list(p, limit);
            return true;
        }
        CaseKind k = kind_at(p);
        if (k == CaseKind::item_separator) {
            p += 2;
            continue;
        }
        if (k != CaseKind::list_end) raise_error(err::address_wrong);
        p += 2;  // on the list end's slot
        return false;
    }
}

// The selector is popped once and tried against one case list after another. The operand is the
// code offset of the first list, and the slot at each list's end holds the offset of the next
// list, of the default case or of ENDSELECT.
void prim_select(Run& r) {
    uint16_t slot = operand(r);
    int32_t selector = pop_int(r);
    const uint8_t* p = r.code_base + slot;
    // Bounded: a damaged program cannot keep the walk going for ever.
    for (int lists = 0; lists < 65536; ++lists) {
        uint16_t t = lyn::program::token_of_primitive(load16(p));
        if (t == tok::default_case) {
            // The default case is followed by a slot word, hence 4 bytes; ENDSELECT has none,
            // hence 2.
            r.ip = p + 4;
            return;
        }
        if (t == tok::endselect) {
            r.ip = p + 2;
            return;
        }
        if (match_case_list(r, p, selector)) {
            r.ip = p;
            return;
        }
        // After a miss p stands on the slot word, so this follows the link to the next list.
        p = r.code_base + load16(p);
    }
    raise_error(err::address_wrong);
}

// CONT in a case body: falls into the next CASE's body.
void prim_cont(Run& r) {
    const uint8_t* p = r.ip;
    // The next CASE usually starts a new line. That line start is jumped over and not executed, so
    // the current line is recorded here for error reports and tracing.
    if (lyn::program::token_of_primitive(load16(p)) == tok::line_start) {
        r.line = p + 2;
        r.line_segment = r.code_segment;
        p += 2;
    }
    // Without a CASE directly ahead the instruction pointer is left alone and CONT has no effect.
    if (lyn::program::token_of_primitive(load16(p)) != tok::case_head) return;
    // Skips the case head with its word and then the whole list, untested, to land in the body.
    r.ip = skip_case_list(p + 4, r.code_base + 0x10000);
}

// ---- GOTO and labels ----
const uint8_t* label_entry(Run& r, uint16_t offset) {
    // An entry is two far pointers: the label's code position at bytes 0 to 3 and its DATA
    // position at bytes 4 to 7.
    FarPtr table = r.store.storage_area(21);
    if (table.is_null()) raise_error(err::goto_error);
    return r.host(table + offset);
}

void prim_goto(Run& r) {
    const uint8_t* e = label_entry(r, operand(r));
    FarPtr target{load16(e), load16(e + 2)};
    // A jump must stay within the current code segment, since the instruction pointer is moved
    // without changing segment or frame.
    if (target.is_null() || target.segment != r.code_segment) raise_error(err::goto_error);
    r.ip = r.code_base + target.offset;
}

// Executing a label just steps over its operand word.
void prim_label(Run& r) { r.ip += 2; }

// ---- DATA and READ ----
void prim_data(Run& r) {
    // The instruction pointer is at the link field: 4 bytes of link, 2 of length, then the text
    // padded to an even size. A text of 5 characters therefore takes 6 + 6 bytes.
    uint16_t length = load16(r.ip + 4);
    r.ip += 6 + ((length + 1u) & ~1u);
}

// A null statement with offset 0 makes the next read begin at the head of the chain.
void prim_restore(Run& r) {
    r.data_statement = {};
    r.data_offset = 0;
}

void prim_restore_label(Run& r) {
    const uint8_t* e = label_entry(r, operand(r));
    // Offset 0 means the statement after the stored one, so the label entry names the DATA
    // statement before the one to be read, or null for the first.
    r.data_statement = {load16(e + 4), load16(e + 6)};
    r.data_offset = 0;
}

// The text of the DATA statement whose link field is at `link`.
struct DataText {
    const uint8_t* chars;
    uint16_t length;
};
DataText data_text(Run& r, FarPtr link) {
    // The text stays in machine memory; the result points into it.
    const uint8_t* p = r.host(link);
    return {p + 6, load16(p + 4)};
}

// The DATA statement after the one whose link field is at `link` (null: the
// first one); null at the end of the chain.
FarPtr data_after(Run& r, FarPtr link) {
    if (!link.is_null()) return FarPtr::from_u32(static_cast<uint32_t>(load32(r.host(link))));
    return r.tables.data_head_cell.is_null() ? FarPtr{}
                                             : FarPtr::from_u32(r.machine.memory().read32(r.tables.data_head_cell));
}

// The next item's characters; moves the DATA pointer past it.
DataText next_item(Run& r, bool string_target) {
    // Offset 0 stands for a finished statement, so the next one in the chain is entered here and
    // not when its predecessor ran out. Out of data is thus raised by the read that finds nothing.
    if (r.data_offset == 0) {
        FarPtr next = data_after(r, r.data_statement);
        if (next.is_null()) raise_error(err::out_of_data);
        r.data_statement = next;
    }
    DataText text = data_text(r, r.data_statement);
    uint16_t at = r.data_offset;
    DataText item{text.chars + at, 0};
    // Quotes are stripped for string targets; a numeric read gets them as part of the item.
    if (string_target && at < text.length && text.chars[at] == '"') {
        // A quote closes the item when a comma or the end of the text follows. From "a"b",c the
        // item is a"b and the offset becomes 6, at the c. Without a closing quote the item runs to
        // the end.
        uint16_t k = static_cast<uint16_t>(at + 1);
        while (k < text.length && !(text.chars[k] == '"' && (k + 1 == text.length || text.chars[k + 1] == ','))) ++k;
        item = {text.chars + at + 1, static_cast<uint16_t>(k - at - 1)};
        r.data_offset = k + 1 >= text.length ? 0 : static_cast<uint16_t>(k + 2);
        return item;
    }
    uint16_t k = at;
    while (k < text.length && text.chars[k] != ',') ++k;
    item.length = static_cast<uint16_t>(k - at);
    // With 10,20 the first read stops at 2 and stores offset 3, the second reaches the end and
    // stores 0. After a trailing comma the offset equals the length, so one more, empty item
    // follows.
    r.data_offset = k >= text.length ? 0 : static_cast<uint16_t>(k + 1);
    return item;
}

}  // namespace

// READ and INPUT read numbers exactly as VAL does, with its scanner.
bool parse_number(const uint8_t* chars, uint16_t length, double& value) {
    memory::ValScan scan = memory::scan_val(chars, length);
    // Fails when the scanner took no character at all; text after a valid start is accepted. On
    // failure value is left unchanged.
    if (scan.consumed == 0) return false;
    value = scan.value;
    return true;
}

// The view points into the program's DATA text and is no copy, so use it before that memory
// changes.
std::string_view read_data_item(Run& r, bool string_target) {
    DataText item = next_item(r, string_target);
    return {reinterpret_cast<const char*>(item.chars), item.length};
}

namespace {

// _DATA: where the next item's text starts.
void prim_data_address(Run& r) {
    constexpr uint16_t kTextOffset = 6;  // link, length, then the characters
    // Inside a statement the address is its link field plus 6 plus the offset. Between statements
    // the next one's text start is given, or null at the end of the chain; the DATA pointer itself
    // does not move.
    if (r.data_offset != 0) return push_far(r, r.data_statement + static_cast<uint16_t>(kTextOffset + r.data_offset));
    FarPtr next = data_after(r, r.data_statement);
    push_far(r, next.is_null() ? FarPtr{} : next + kTextOffset);
}

// _DATA = a: the next item starts at a, which must lie in a DATA text (its end included).
void prim_set_data_address(Run& r) {
    constexpr uint16_t kTextOffset = 6;
    const FarPtr at = pop_far(r);
    FarPtr before;
    // Walks the chain from its head and keeps the previous link, which is needed for an address at
    // the very start of a text.
    for (FarPtr link = data_after(r, {}); !link.is_null(); before = link, link = data_after(r, link)) {
        if (link.segment != at.segment) continue;
        const uint32_t first = uint32_t{link.offset} + kTextOffset;
        const uint32_t end = first + load16(r.host(link) + 4);
        // With a text of 5 characters at offset 0x106, addresses up to 0x10B are accepted, and
        // 0x109 becomes offset 3.
        if (at.offset < first || at.offset > end) continue;
        // Offset 0 means "the statement after the current one", so the first
        // character is reached from the statement before.
        if (at.offset == first) {
            r.data_statement = before;
            r.data_offset = 0;
        } else {
            r.data_statement = link;
            r.data_offset = static_cast<uint16_t>(at.offset - first);
        }
        return;
    }
    raise_error(err::out_of_data);
}

double read_number(Run& r) {
    // The DATA pointer has moved past the item before it is checked, so a non-numeric item is not
    // read again after the error.
    DataText item = next_item(r, false);
    double v = 0;
    if (!parse_number(item.chars, item.length, v)) raise_error(err::data_not_numeric);
    return v;
}

void prim_read_real(Run& r) { push_real(r, read_number(r)); }
// Truncates toward zero, so 2.9 is read as 2, and raises Overflow outside the 32-bit range.
void prim_read_int(Run& r) { push_int(r, real::to_int32(read_number(r))); }

// ---- errors and events ----
void prim_error(Run& r) { raise_error(static_cast<int8_t>(pop_int(r) & 0xFF)); }
void prim_err(Run& r) { push_int(r, r.err); }
void prim_fatal(Run& r) { push_int(r, r.fatal); }

void prim_procedure_address(Run& r) { push_far(r, procedure_body(r, operand(r))); }
void prim_on_error_gosub(Run& r) { r.events[Run::kErrorEvent] = pop_far(r); }
// A null address means that no handler is set.
void prim_on_error(Run& r) { r.events[Run::kErrorEvent] = {}; }
void prim_on_break_gosub(Run& r) { r.events[Run::kBreakEvent] = pop_far(r); }
void prim_on_break(Run& r) { r.events[Run::kBreakEvent] = {}; }
// Offset 1 in segment 0 is a marker and no address; line_start_slow tests for it and ignores the
// break.
void prim_on_break_cont(Run& r) { r.events[Run::kBreakEvent] = {1, 0}; }

// ---- tracing ----
void prim_tron(Run& r) {
    int32_t target = pop_int(r);
    if (target >= 100) {
        r.trace_target = 0;
        r.trace_procedure = {};
        r.clear_flag(Run::kFlagTrace);
        return;
    }
    // Channels from 0 up are stored one higher because 0 means off: channel 0 becomes 1, while -1
    // stays -1.
    r.trace_target = static_cast<int16_t>(target < 0 ? target : target + 1);
    r.set_flag(Run::kFlagTrace);
}

void prim_tron_procedure(Run& r) {
    r.trace_procedure = pop_far(r);
    r.set_flag(Run::kFlagTrace);
}

void prim_troff(Run& r) {
    r.trace_target = 0;
    r.trace_procedure = {};
    r.clear_flag(Run::kFlagTrace);
}

// ---- CLEAR and STACKSIZE ----
void zero_storage(Run& r) {
    // Clears the listed areas over their whole DOS blocks, so each must start at the beginning of
    // its own block.
    for (int kind : {0, 1, 2, 3, 4, 13, 14, 15, 16}) {
        FarPtr area = r.store.storage_area(kind);
        if (area.is_null()) continue;
        // The block's size comes from its DOS arena header (paragraphs).
        uint16_t paragraphs = r.machine.memory().read16(((uint32_t{area.segment} - 1) << 4) + 3);
        r.machine.memory().fill(area.linear(), 0, uint32_t{paragraphs} * 16);
    }
}

void prim_clear(Run& r) {
    // Refused while a frame is open, before any variable has been touched.
    if (r.fp != 0) raise_error(err::not_in_proc_or_for);
    clear_all_variables(r);
}

void prim_stacksize(Run& r) {
    int32_t n = pop_int(r);
    if (r.fp != 0) raise_error(err::not_in_proc_or_for);
    // The size is held between 8000 and 65535 bytes.
    uint32_t bytes = n >= 65536 ? 65535u : n < 8000 ? 8000u : static_cast<uint32_t>(n);
    machine::Registers regs;
    // DOS function 49h frees the old block first, so that its memory can serve the new one. From
    // here until set_run_stack runs again the run has no stack of its own.
    regs.ax = 0x4900;
    regs.es = r.run_stack_segment;
    r.machine.interrupts().raise(0x21, regs);
    auto allocate = [&](uint32_t b) -> bool {
        machine::Registers a;
        // Function 48h takes the size in paragraphs in BX and returns the segment in AX; a set
        // carry flag means refusal.
        a.ax = 0x4800;
        a.bx = static_cast<uint16_t>(b / 16);
        r.machine.interrupts().raise(0x21, a);
        if (a.flags & 1) return false;
        uint16_t sp = static_cast<uint16_t>(b & ~1u);
        r.set_run_stack(a.ax, static_cast<uint16_t>(b / 16 * 16), static_cast<uint16_t>(sp - 2));
        return true;
    };
    if (allocate(bytes)) return;
    // Falls back to the minimum size, and the error is raised even when that is granted, since the
    // requested size was not.
    allocate(8000);
    raise_error(err::out_of_memory);
}

// ---- random numbers ----
void prim_randomize(Run& r) {
    int32_t n = pop_int(r);
    // Zero seeds from the BIOS tick count at 0x46C, so runs differ; another number gives a
    // repeatable sequence.
    r.random.seed(n == 0 ? r.machine.memory().read32(0x46C) : static_cast<uint32_t>(n));
}
void prim_rnd(Run& r) { push_real(r, r.random.rnd()); }
void prim_rnd_arg(Run& r) { set_top_real(r, r.random.rnd()); }
// Replaces the argument on top of the value stack by the result.
void prim_rand(Run& r) { set_top_int(r, r.random.rand(top_int(r))); }

void prim_nothing(Run&) {}

}  // namespace

// Shared by CLEAR, RUN and the start of a run. Besides variables it drops the error and break
// handlers, tracing and the chosen number of digits, so nothing set by the last run acts on the
// next.
void clear_all_variables(Run& r) {
    zero_storage(r);
    if (r.table->clear_variables) r.table->clear_variables(r);
    if (r.table->close_files) r.table->close_files(r);  // clearing closes every file too
    r.events = {};
    // The windows stay open, but no run starts addressing the last run's windows.
    WindowState& w = windows(r);
    w.current = 0;
    w.selected = 0;
    r.trace_target = 0;
    r.trace_procedure = {};
    r.clear_flag(Run::kFlagTrace);
    r.significant_digits = kDefaultSignificantDigits;
}

void register_control_primitives(PrimitiveTable& t) {
    t.set(tok::end_program, prim_end);
    t.set(tok::stop, prim_stop);
    t.set(tok::edit, prim_edit);
    t.set(tok::quit, prim_quit);
    t.set(tok::select_head, prim_select);
    t.set(tok::cont, prim_cont);
    t.set(tok::goto_label, prim_goto);
    t.set(tok::label, prim_label);
    t.set(tok::data, prim_data);
    t.set(tok::restore, prim_restore);
    t.set(tok::restore_label, prim_restore_label);
    t.set(tok::read_real, prim_read_real);
    t.set(tok::read_int, prim_read_int);
    t.set(tok::data_address, prim_data_address);
    t.set(tok::set_data_address, prim_set_data_address);
    t.set(tok::error_stmt, prim_error);
    // This span of tokens behaves like ERROR: it pops a number and raises it.
    for (uint16_t k = tok::unassigned_1052; k <= tok::unassigned_1063; ++k) t.set(k, prim_error);
    t.set(tok::err, prim_err);
    t.set(tok::fatal, prim_fatal);
    t.set(tok::procedure_address, prim_procedure_address);
    t.set(tok::on_error_gosub, prim_on_error_gosub);
    t.set(tok::on_error, prim_on_error);
    t.set(tok::on_break_gosub, prim_on_break_gosub);
    t.set(tok::on_break, prim_on_break);
    t.set(tok::on_break_cont, prim_on_break_cont);
    t.set(tok::tron, prim_tron);
    t.set(tok::tron_procedure, prim_tron_procedure);
    t.set(tok::troff, prim_troff);
    t.set(tok::clear, prim_clear);
    t.set(tok::stacksize, prim_stacksize);
    t.set(tok::randomize, prim_randomize);
    t.set(tok::real_rnd, prim_rnd);
    t.set(tok::int_rand, prim_rand);
    (void)prim_rnd_arg;
    // TO and the item separator are read by the walk through the case lists, so executing them
    // does nothing.
    t.set(tok::case_to, prim_nothing);
    t.set(tok::case_next_item, prim_nothing);
}

}  // namespace lyn::runtime
