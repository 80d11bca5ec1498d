// The frame stack: calls and returns, parameters and locals, unwinding by slot
// types, TRY frames.
#include <algorithm>

#include "program/program_store.h"
#include "machine/machine.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"

namespace lyn::runtime {

namespace real = numeric::real;

namespace {

// Calls, parameters, locals and TRY frames share one stack that grows upward from r.frames, with
// r.fp as the offset of its first free byte. Each slot ends in a 16-bit type word, so the stack
// can be taken apart from the top down without any other record of its layout. A call pushes its
// return address and a block of filler words, which the parameter and LOCAL primitives then
// overwrite with typed slots. Returning, catching an error and ending the run all go through the
// same unwinding step, which also writes VAR values back and calls the string, array and record
// hooks.
uint8_t* slot_below(Run& r, uint16_t bytes) { return r.frames + static_cast<uint16_t>(r.fp - bytes); }

// Writes a VAR parameter's value back to the caller's variable.
void write_back(Run& r, FarPtr target, const uint8_t* value, uint16_t bytes) {
    std::memcpy(r.host(target), value, bytes);
}

// Only Slot means that something was removed. The other results leave r.fp unchanged, so a caller
// that wants to go past a call frame must subtract its size itself, or it would loop on the same
// frame.
enum class Unwound { Slot, Call, TryTarget, Bottom };

// Undoes the topmost slot; call frames and the TRY target are left in place.
Unwound unwind_slot(Run& r) {
    if (r.fp < 2) return Unwound::Bottom;
    int16_t type = load16s(r.frames + r.fp - 2);
    uint16_t bytes = 2;
    switch (type) {
        case slot::kCall: return r.fp >= slot::kCallBytes ? Unwound::Call : Unwound::Bottom;
        case slot::kTryTarget: return Unwound::TryTarget;
        // A filler is a single word of the local area that no parameter or LOCAL has claimed yet,
        // so an error halfway through a procedure's setup still unwinds cleanly.
        case slot::kFiller: bytes = 2; break;
        case slot::kShort:
        case slot::kLong:
        case slot::kReal: bytes = tokens::slot_bytes_of_type(type); break;
        case slot::kString:
            bytes = tokens::slot_bytes_of_type(type);
            if (r.fp >= bytes && r.table->release_string)
                r.table->release_string(r, local_far(r, static_cast<uint16_t>(-bytes)));
            break;
        case slot::kVarLong:
        case slot::kVarReal:
        case slot::kVarWord:
        case slot::kVarByte: {
            // The number of bytes copied back can be smaller than the room in the slot: a byte
            // parameter occupies two bytes but writes one, which leaves the caller's neighbouring
            // byte alone.
            uint16_t value_bytes = type == slot::kVarLong   ? 4
                                   : type == slot::kVarReal ? 8
                                   : type == slot::kVarWord ? 2
                                                            : 1;
            bytes = tokens::slot_bytes_of_type(type);
            // This has to come before slot_below, whose 16-bit subtraction would otherwise wrap
            // round to an offset near the top of the segment.
            if (r.fp < bytes) return Unwound::Bottom;
            // The caller's address lies just under the type word: four bytes of address and two of
            // type put it 6 below r.fp, whatever the size of the value.
            FarPtr target = FarPtr::from_u32(static_cast<uint32_t>(load32(slot_below(r, 6))));
            write_back(r, target, slot_below(r, bytes), value_bytes);
            break;
        }
        case slot::kVarString:
            bytes = tokens::slot_bytes_of_type(type);
            // Unlike a local string, which is released, a VAR string is handed over together with
            // the address of the caller's variable.
            if (r.fp >= bytes && r.table->hand_back_string) {
                FarPtr target = FarPtr::from_u32(static_cast<uint32_t>(load32(slot_below(r, 6))));
                r.table->hand_back_string(r, local_far(r, static_cast<uint16_t>(-bytes)), target);
            }
            break;
        case slot::kArray:
            bytes = slot::kArrayBytes;
            if (r.fp >= bytes && r.table->restore_array)
                r.table->restore_array(r, local_far(r, static_cast<uint16_t>(-bytes)));
            break;
        case slot::kRecord:
            bytes = slot::kRecordBytes;
            if (r.fp >= bytes && r.table->restore_record)
                r.table->restore_record(r, local_far(r, static_cast<uint16_t>(-bytes)));
            break;
        case slot::kTry:
            bytes = slot::kTryBytes;
            // The frame's link to the enclosing TRY is the word before its type word. Restoring it
            // makes the outer TRY current again when a procedure is left from inside an inner one.
            if (r.fp >= bytes) r.current_try = load16s(slot_below(r, 4));
            break;
        // A type of -8 arriving here, for example, removes 10 bytes: eight of values and the type
        // word.
        default:
            // FOR frames carry the negated size of their values; anything else is damage
            // (a POKE into the run stack) and is stepped over a word at a time.
            if (type < 0 && type >= -18 && (type & 1) == 0) bytes = static_cast<uint16_t>(-type + 2);
            break;
    }
    // A slot that claims more bytes than the stack holds counts as the bottom, so r.fp cannot wrap
    // below zero.
    if (bytes > r.fp) return Unwound::Bottom;
    r.fp = static_cast<uint16_t>(r.fp - bytes);
    return Unwound::Slot;
}

// Two stacks are tested: the frame stack against machine_sp, and the value stack against its own
// limit for calls. The sum is taken in 32 bits because a 16-bit one could wrap and look small.
void check_call_room(Run& r, uint32_t bytes) {
    if (uint32_t{r.fp} + bytes + kCallMargin > r.machine_sp) raise_error(err::stack_overflow);
    if (r.sp > r.sp_call_limit) raise_error(err::stack_overflow);
}

}  // namespace

FarPtr procedure_body(Run& r, uint16_t number4) {
    FarPtr table = r.store.storage_area(12);
    // number4 already is a byte offset into a table of 4-byte far addresses; masking the low two
    // bits aligns it, so 13 reads the entry at 12. A missing table and an empty entry end in the
    // same error.
    FarPtr body =
        table.is_null()
            ? FarPtr{}
            : FarPtr::from_u32(static_cast<uint32_t>(load32(r.host(table + static_cast<uint16_t>(number4 & ~3u)))));
    if (body.is_null()) raise_error(err::procedure_undefined);
    return body;
}

FarPtr function_body(Run& r, uint16_t number4, bool string_function) {
    // String functions and the other functions have separate tables, so the same number4 can name
    // a different body in each.
    FarPtr table = r.store.storage_area(string_function ? 20 : 19);
    FarPtr body =
        table.is_null()
            ? FarPtr{}
            : FarPtr::from_u32(static_cast<uint32_t>(load32(r.host(table + static_cast<uint16_t>(number4 & ~3u)))));
    if (body.is_null()) raise_error(err::function_undefined);
    return body;
}

void call_body(Run& r, FarPtr body, int arguments, FarPtr ret) {
    const uint8_t* head = r.host(body);
    int declared = load16(head - 4);
    int16_t frame_size = load16s(head - 2);
    // The head stores the size of the local area negated: -12 reserves 12 bytes, and zero or a
    // positive size reserves none.
    uint16_t locals = frame_size < 0 ? static_cast<uint16_t>(-frame_size) : 0;
    // Checked before anything is written, so the frame stack never runs past its block.
    check_call_room(r, uint32_t{slot::kCallBytes} + locals);
    if (declared < arguments) raise_error(err::too_many_parameters);
    if (declared > arguments) raise_error(err::missing_parameter);
    uint8_t* f = r.frames + r.fp;
    // The frame is offset, segment, type. return_from_call reads the address back at 6 and 4 bytes
    // below the top, so both places must change together.
    store16(f, ret.offset);
    store16(f + 2, ret.segment);
    store16(f + 4, static_cast<uint16_t>(slot::kCall));
    f += slot::kCallBytes;
    // Every word needs a valid type before r.fp moves above it, since an error raised while the
    // parameters are being stored unwinds through this area. With 12 bytes of locals, fillers go
    // to offsets 0, 2 and so on up to 10.
    for (uint16_t k = 0; k + 1 < locals; k += 2) store16(f + k, static_cast<uint16_t>(slot::kFiller));
    r.fp = static_cast<uint16_t>(r.fp + slot::kCallBytes + locals);
    r.jump_to(body);
    r.record_line();
}

// Slots above the call frame are undone first, so VAR values reach the caller's variables before
// its code goes on.
void return_from_call(Run& r) {
    for (;;) {
        Unwound u = unwind_slot(r);
        if (u == Unwound::Slot) continue;
        if (u == Unwound::Call) break;
        // No call frame: a RETURN that no call reached ends the run.
        r.ip = r.host(r.end_stub);
        return;
    }
    FarPtr ret{load16(r.frames + r.fp - 6), load16(r.frames + r.fp - 4)};
    r.fp = static_cast<uint16_t>(r.fp - slot::kCallBytes);
    r.jump_to(ret);
    r.record_line();
    // trace_call_fp is a frame depth, or -1 for none. Tracing resumes once a return brings the
    // stack down to that depth or below it, and the mark is then cleared so that this happens
    // once.
    if (r.trace_call_fp >= 0 && r.fp <= r.trace_call_fp) {
        r.trace_call_fp = -1;
        r.set_flag(Run::kFlagTrace);
    }
}

void check_for_room(Run& r, uint16_t bytes) {
    if (uint32_t{r.fp} + bytes + kForMargin > r.machine_sp) raise_error(err::stack_overflow);
}

bool unwind_to_try(Run& r) {
    const uint16_t at = static_cast<uint16_t>(r.current_try);
    // With no TRY active, current_try is -1 and turns into 65535 here, so the sum exceeds any
    // 16-bit r.fp and the function reports that nothing catches the error.
    if (uint32_t{at} + slot::kTryBytes > r.fp) return false;
    uint8_t* frame = r.frames + at;
    if (load16s(frame + 12) != slot::kTry) return false;
    uint16_t saved_fp = load16(frame + 2);
    r.machine_sp = load16(frame + 0);
    // Everything pushed after the TRY goes; the procedure's own slots below the
    // saved frame pointer stay, since its body goes on after CATCH.
    store16(frame + 12, static_cast<uint16_t>(slot::kTryTarget));
    // unwind_slot does not remove call frames, so the loop drops them itself. Their return
    // addresses are not used, because execution continues at the CATCH.
    while (r.fp > saved_fp && unwind_slot(r) != Unwound::Bottom) {
        if (r.fp > saved_fp && load16s(r.frames + r.fp - 2) == slot::kCall)
            r.fp = static_cast<uint16_t>(r.fp - slot::kCallBytes);
    }
    // The normal type goes back because the slot stays in its procedure's local area; when that
    // procedure returns, it must unwind as a TRY frame again.
    store16(frame + 12, static_cast<uint16_t>(slot::kTry));
    r.fp = saved_fp;
    // The segment is entered before r.ip is computed, as the saved resume offset counts from the
    // code base of the segment that held the TRY.
    r.enter_segment(load16(frame + 6));
    r.ip = r.code_base + load16(frame + 4);
    // The value stack returns to its height at the TRY, which discards operands left by the
    // interrupted expression.
    r.sp = r.memory + (uint32_t{r.value_stack.segment} << 4) + load16(frame + 8);
    // The enclosing TRY becomes current before the CATCH part runs, so an error raised there goes
    // outward and not back to the same CATCH.
    r.current_try = load16s(frame + 10);
    r.trace_call_fp = -1;
    return true;
}

// Call frames are dropped without returning through them, while the slots between them still get
// their write-backs and hooks. The stack is then emptied even if the loop stopped early.
void unwind_all(Run& r) {
    while (r.fp > 0) {
        Unwound u = unwind_slot(r);
        if (u == Unwound::Call)
            r.fp = static_cast<uint16_t>(r.fp - slot::kCallBytes);
        else if (u != Unwound::Slot)
            break;
    }
    r.fp = 0;
    r.current_try = -1;
    put_back_vectors(r);
}

// ==== Primitives of calls, parameters, locals and TRY ====
namespace {

using namespace lyn::tokens;

void prim_gosub(Run& r) {
    uint16_t number4 = operand(r);
    uint16_t count = operand(r);
    FarPtr body = procedure_body(r, number4);
    // Both operands have been read by now, so r.ip is the position after the call and serves as
    // the return address.
    call_body(r, body, count, r.code_position(r.ip));
}

void prim_call_function(Run& r) {
    uint16_t number4 = operand(r);
    uint16_t count = operand(r);
    FarPtr body = function_body(r, number4, false);
    call_body(r, body, count, r.code_position(r.ip));
}

void prim_call_function_string(Run& r) {
    uint16_t number4 = operand(r);
    uint16_t count = operand(r);
    FarPtr body = function_body(r, number4, true);
    call_body(r, body, count, r.code_position(r.ip));
}

void prim_return(Run& r) { return_from_call(r); }

// A head reached in straight-line execution ends the run like END.
void prim_head_reached(Run& r) {
    if (r.table->close_files) r.table->close_files(r);
    r.ip = r.host(r.end_stub);
}

void prim_endfunc(Run&) { raise_error(err::endfunc_executed); }

void prim_on_gosub(Run& r) {
    uint16_t length = operand(r);
    // The selector is cut to 16 bits before the range test, so 65537 counts as 1.
    int16_t n = static_cast<int16_t>(pop_int(r));
    const uint8_t* list = r.ip;
    // Moving past the whole list first serves both outcomes: an out-of-range selector continues
    // after it, and so does the called procedure's return.
    r.ip += uint32_t{length} * 4;
    if (n < 1 || n > length) return;
    // Each entry is a token word followed by a number word. For n = 2 the number is at byte 6 of
    // the list.
    uint16_t number4 = load16(list + (n - 1) * 4 + 2);
    // No arguments are passed, so a procedure that declares parameters raises the missing
    // parameter error.
    call_body(r, procedure_body(r, number4), 0, r.code_position(r.ip));
}

void prim_on_gosub_entry(Run& r) { r.ip += 2; }

// ---- parameters: the value stack holds [value][type code] per argument ----

// A scalar read through a far address, by variable kind.
double read_as_real(Run& r, FarPtr p, int kind) {
    const uint8_t* v = r.host(p);
    switch (kind) {
        case 0: return load_real(v);
        case 1: return load32(v);
        case 2: return bool_value(*v);
        case 3: return load16s(v);
        default: return *v;
    }
}

int32_t read_as_int(Run& r, FarPtr p, int kind) {
    const uint8_t* v = r.host(p);
    switch (kind) {
        case 0: return real::to_int32(load_real(v));
        case 1: return load32(v);
        case 2: return bool_value(*v);
        case 3: return load16s(v);
        default: return *v;
    }
}

// Pops one numeric argument: a value (code -1) or a variable passed by reference (0-4).
double numeric_argument_real(Run& r) {
    int32_t code = pop_int(r);
    // The type code lies on top of the value stack and decides whether a real or a far address is
    // popped next, so the order of the pops is fixed.
    if (code == -1) return pop_real(r);
    if (code < 0 || code > 4) raise_error(err::parameter_mismatch);
    return read_as_real(r, pop_far(r), code);
}

int32_t numeric_argument_int(Run& r) {
    int32_t code = pop_int(r);
    if (code == -1) return real::to_int32(pop_real(r));
    if (code < 0 || code > 4) raise_error(err::parameter_mismatch);
    return read_as_int(r, pop_far(r), code);
}

uint8_t* parameter_slot(Run& r) {
    // One word of the code is skipped before the operand that gives the slot's offset. Each call
    // consumes both, so it must be made exactly once per parameter.
    r.ip += 2;
    return local_at(r, operand(r));
}

void prim_param_real(Run& r) {
    // The argument is popped and checked before the slot is touched; if it is refused, the slot
    // still holds fillers and can be unwound.
    double v = numeric_argument_real(r);
    uint8_t* s = parameter_slot(r);
    store_real(s, v);
    store16(s + 8, static_cast<uint16_t>(slot::kReal));
}

void prim_param_long(Run& r) {
    int32_t v = numeric_argument_int(r);
    uint8_t* s = parameter_slot(r);
    store32(s, v);
    store16(s + 4, static_cast<uint16_t>(slot::kLong));
}

void short_parameter(Run& r, uint16_t value) {
    uint8_t* s = parameter_slot(r);
    store16(s, value);
    store16(s + 2, static_cast<uint16_t>(slot::kShort));
}

// The test is made on the real value, so 0.5 counts as true; converting to an integer first could
// lose it. True is stored as all bits set.
void prim_param_bool(Run& r) { short_parameter(r, real::is_zero(numeric_argument_real(r)) ? 0 : 0xFFFF); }
void prim_param_word(Run& r) { short_parameter(r, static_cast<uint16_t>(numeric_argument_int(r))); }
// Only the low eight bits are kept: 300 is stored as 44.
void prim_param_byte(Run& r) { short_parameter(r, static_cast<uint8_t>(numeric_argument_int(r))); }

// VAR parameters: a reference of the parameter's own kind, copied in and written back on return.
FarPtr var_argument(Run& r, int kind) {
    int32_t code = pop_int(r);
    // The kind must match exactly, and a plain value (code -1) is refused too, because the bytes
    // are later copied back unconverted into the caller's variable.
    if (code != kind) raise_error(err::parameter_mismatch);
    return pop_far(r);
}

void var_parameter(Run& r, int kind, uint16_t value_bytes, int16_t type) {
    FarPtr target = var_argument(r, kind);
    uint8_t* s = parameter_slot(r);
    // A one-byte value gets a full word, cleared first, so that the address and type word after it
    // stay at even distances.
    uint16_t room = value_bytes == 1 ? 2 : value_bytes;
    std::memset(s, 0, room);
    std::memcpy(s, r.host(target), value_bytes);
    store32(s + room, static_cast<int32_t>(target.as_u32()));
    store16(s + room + 4, static_cast<uint16_t>(type));
}

void prim_var_param_real(Run& r) { var_parameter(r, 0, 8, slot::kVarReal); }
void prim_var_param_long(Run& r) { var_parameter(r, 1, 4, slot::kVarLong); }
void prim_var_param_bool(Run& r) { var_parameter(r, 2, 1, slot::kVarByte); }
void prim_var_param_word(Run& r) { var_parameter(r, 3, 2, slot::kVarWord); }
void prim_var_param_byte(Run& r) { var_parameter(r, 4, 1, slot::kVarByte); }

// ---- LOCAL: each slot starts at zero with its type word ----
void local_slot(Run& r, uint16_t value_bytes, int16_t type) {
    uint8_t* s = parameter_slot(r);
    std::memset(s, 0, value_bytes);
    store16(s + value_bytes, static_cast<uint16_t>(type));
}

void prim_local_real(Run& r) { local_slot(r, 8, slot::kReal); }
void prim_local_long(Run& r) { local_slot(r, 4, slot::kLong); }
void prim_local_short(Run& r) { local_slot(r, 2, slot::kShort); }

// ---- TRY / CATCH ----
void prim_try(Run& r) {
    uint16_t resume = operand(r);
    uint16_t offset = operand(r);
    // The sum wraps at 16 bits, which lets the operand act as a negative offset: 0xFFF0 with r.fp
    // at 100 puts the frame at 84, inside the procedure's local area.
    uint16_t at = static_cast<uint16_t>(r.fp + offset);
    uint8_t* f = r.frames + at;
    store16(f + 0, r.machine_sp);
    store16(f + 2, r.fp);
    store16(f + 4, resume);
    store16(f + 6, r.code_segment);
    // The height of the value stack is kept as an offset from its segment base, the form from
    // which unwind_to_try rebuilds the pointer.
    store16(f + 8, static_cast<uint16_t>(r.sp - (r.memory + (uint32_t{r.value_stack.segment} << 4))));
    // The previous TRY is saved before current_try is replaced, which links nested TRY frames into
    // a chain.
    store16(f + 10, static_cast<uint16_t>(r.current_try));
    store16(f + 12, static_cast<uint16_t>(slot::kTry));
    r.current_try = at;
}

void prim_catch_function(Run&) { raise_error(err::endfunc_executed); }

void prim_old_error(Run&) { raise_error(err::old_feature); }

}  // namespace

void register_frame_primitives(PrimitiveTable& t) {
    t.set(tok::gosub, prim_gosub);
    t.set(tok::call_function, prim_call_function);
    t.set(tok::call_function_string, prim_call_function_string);
    t.set(tok::return_proc, prim_return);
    t.set(tok::exproc, prim_return);
    t.set(tok::return_value, prim_return);
    // A procedure whose TRY part finishes without an error runs into its CATCH and returns there.
    // In a function the same point raises an error.
    t.set(tok::catch_proc, prim_return);
    t.set(tok::catch_function, prim_catch_function);
    t.set(tok::procedure, prim_head_reached);
    t.set(tok::function, prim_head_reached);
    t.set(tok::function_string, prim_head_reached);
    t.set(tok::endfunc, prim_endfunc);
    t.set(tok::on_gosub, prim_on_gosub);
    t.set(tok::on_gosub_entry, prim_on_gosub_entry);
    t.set(tok::param_real, prim_param_real);
    t.set(tok::param_long, prim_param_long);
    t.set(tok::param_bool, prim_param_bool);
    t.set(tok::param_word, prim_param_word);
    t.set(tok::param_byte, prim_param_byte);
    t.set(tok::var_param_real, prim_var_param_real);
    t.set(tok::var_param_long, prim_var_param_long);
    t.set(tok::var_param_bool, prim_var_param_bool);
    t.set(tok::var_param_word, prim_var_param_word);
    t.set(tok::var_param_byte, prim_var_param_byte);
    t.set(tok::local_real, prim_local_real);
    t.set(tok::local_long, prim_local_long);
    t.set(tok::local_word, prim_local_short);
    // Byte and boolean locals take a word-sized slot like word locals, so one primitive serves all
    // three.
    t.set(tok::local_byte, prim_local_short);
    t.set(tok::local_bool, prim_local_short);
    t.set(tok::try_head, prim_try);
    t.set(tok::resume, prim_old_error);
    t.set(tok::old_on_error_a, prim_old_error);
    t.set(tok::old_on_error_b, prim_old_error);
}

}  // namespace lyn::runtime
