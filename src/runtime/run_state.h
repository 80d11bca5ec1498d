// The execution state of a run and the conventions every primitive follows.
//
// A primitive is entered with the code pointer on its first operand word. It
// reads its operands and steps past them, takes arguments from the value stack
// and pushes its results there, and either returns (the loop fetches the next
// token word) or jumps by loading the code pointer from an operand.
//
//   code block (segment = code_segment)        value stack (data segment)
//   +---------+---------+-----+-------+        +--------+  <- sp (top entry)
//   | token w | operand | ... | token |        | 8 bytes|
//   +---------+---------+-----+-------+        +--------+
//             ^ ip                             |  ...   |
//                                              +--------+  <- sp_base (empty)
//
//   run stack: | frame stack -> fp ...           ... machine_sp <- machine stack |
//
// Every frame slot ends in a slot-type word; fp points just above the type word
// of the topmost slot. Locals are addressed as frames + fp + frame offset.
//
// Failures go through raise_error (run_error.h); the run loop is the restart
// point. Families of primitives (strings, text I/O, files, graphics) add their
// functions to the PrimitiveTable in their own files (primitive_families.cpp).
#pragma once
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cpu.h"
#include "machine/far_ptr.h"
#include "numeric/number_text.h"
#include "runtime/random_generators.h"
#include "errors/run_error.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"

namespace lyn::machine {
class Machine;
}
namespace lyn::program {
class ProgramStore;
}  // namespace lyn::program
namespace lyn::progfile {
struct Program;
struct PrintOptions;
}  // namespace lyn::progfile
namespace lyn::runtime::memory {

using numeric::kDefaultSignificantDigits;
using numeric::number_text;
class StringStore;
class ArrayStore;
class EmsStack;
}  // namespace lyn::runtime::memory

namespace lyn::runtime {

namespace memory {
class StringStore;
}
namespace io {
struct TextIo;
}

using machine::FarPtr;

// Run-loop primitives that have no token number: their words live only in the
// run-time's own stubs, never in a program.
inline constexpr uint16_t kHandlerDoneToken = tokens::token_count;  // end of an ON ERROR handler
// Any word that is no primitive address (a damaged or POKEd program) runs this one.
inline constexpr uint16_t kBadWordToken = tokens::token_count + 1;
inline constexpr int kDispatchSize = tokens::token_count + 2;

// The dispatch index of a token word.
inline unsigned dispatch_index(uint16_t word) {
    unsigned d = static_cast<uint16_t>(word - lyn::program::kFirstEntry);
    return (d & 3) || d >= unsigned{tokens::token_count} * 4 + 4 ? kBadWordToken : d >> 2;
}

// ==== Memory access (unaligned, host order = the machine's little-endian order) ====

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int16_t load16s(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int32_t load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline double load_real(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void store32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline void store_real(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
// An integer stack entry is its value sign-extended to 8 bytes, so that the exact forms can
// read a whole entry; every other integer consumer reads the low 4 bytes.
inline int64_t load_wide(const uint8_t* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store_wide(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }
inline void store_entry(uint8_t* p, int32_t v) { store_wide(p, v); }

// ==== Frame slot types (the catalogue's slot_type) ====
namespace slot {
namespace type = tokens::slot_type;
inline constexpr int16_t kCall = type::call;
inline constexpr int16_t kFiller = type::filler;
inline constexpr int16_t kShort = type::short_;
inline constexpr int16_t kLong = type::long_;
inline constexpr int16_t kReal = type::real;
inline constexpr int16_t kString = type::string;
inline constexpr int16_t kVarLong = type::var_long;
inline constexpr int16_t kVarReal = type::var_real;
inline constexpr int16_t kVarWord = type::var_word;
inline constexpr int16_t kVarByte = type::var_byte;
inline constexpr int16_t kVarString = type::var_string;
inline constexpr int16_t kArray = type::array;
inline constexpr int16_t kRecord = type::record;
inline constexpr int16_t kTry = type::try_;
inline constexpr int16_t kTryTarget = type::try_target;
inline constexpr uint16_t kCallBytes = 6;
inline constexpr uint16_t kTryBytes = tokens::slot_bytes(tokens::tok::try_head);
inline constexpr uint16_t kArrayBytes = tokens::slot_bytes(tokens::tok::var_param_array);
inline constexpr uint16_t kRecordBytes = tokens::slot_bytes(tokens::tok::var_param_record);
}  // namespace slot

// Errors of the run loop itself.
// Margins between the frame stack and the machine stack.
inline constexpr uint16_t kCallMargin = 2000;
inline constexpr uint16_t kForMargin = 8192;
// A call needs this many free value-stack entries: one line's deepest expression.
inline constexpr int kValueStackLineEntries = 400;

struct Run;
using Primitive = void (*)(Run&);

// Token number -> primitive, for every token the run loop does not carry inline.
class PrimitiveTable {
public:
    PrimitiveTable();
    // One primitive per token: a second registration is a mistake in the families.
    void set(uint16_t token, Primitive p) {
        assert(!has(token) && "token registered twice");
        m_entries[token] = p;
    }
    Primitive get(uint16_t token) const { return m_entries[token]; }
    bool has(uint16_t token) const;

    // What other families do for the core when frames unwind and runs end.
    void (*release_string)(Run&, FarPtr owner) = nullptr;                   // a string local's slot
    void (*hand_back_string)(Run&, FarPtr local, FarPtr caller) = nullptr;  // string VAR parameter
    void (*restore_array)(Run&, FarPtr slot) = nullptr;                     // array parameter slot
    void (*restore_record)(Run&, FarPtr slot) = nullptr;                    // record parameter slot
    void (*close_files)(Run&) = nullptr;                                    // END, a head reached
    void (*clear_variables)(Run&) = nullptr;                                // CLEAR (primitive_table)
    void (*error_taken)(Run&) = nullptr;
    // TRON's listing of a line when the run has no trace_line hook.
    void (*trace_line)(Run&, FarPtr line,
                       int channel) = nullptr;  // a TRY or handler took an error: free the lost temporaries

    // Operations of the dispatcher token (700), by the number pushed before it.
    static constexpr uint32_t kOperations = 32;
    void set_operation(uint32_t number, Primitive p) { m_operations[number] = p; }
    Primitive operation(uint32_t number) const { return number < kOperations ? m_operations[number] : nullptr; }

private:
    std::array<Primitive, kDispatchSize> m_entries;
    std::array<Primitive, kOperations> m_operations{};
};

// Whether the run loop carries this token's primitive itself.
bool runs_inline(uint16_t token);

// The table with every family registered (built once).
const PrimitiveTable& primitive_table();

// What the run needs from its surroundings; null hooks do nothing.
struct RunHooks {
    // What the screen channels show, for the batch echo: code page 437, a new
    // line as one LF, no carriage returns.
    std::function<void(std::string_view)> echo_text;
    // Break with no handler: true means stop (the alert's OK).
    std::function<bool()> ask_stop;
    // Tracing: list the line whose token area holds `line` on a channel (< 0 screen).
    std::function<void(FarPtr line, int channel)> trace_line;
    // Set by the break handlers; the run takes and clears it at a line start.
    bool* break_requested = nullptr;
    // The program with its names table: TRACE$, tracing, LIST, SAVE, LOAD, CHAIN.
    progfile::Program* program = nullptr;
    // LLIST's printer settings; null: line numbers and paging off.
    const progfile::PrintOptions* print_options = nullptr;
};

// Thrown by LOAD and CHAIN once the file has been found to be a program file:
// the run ends at once (its code is about to be replaced) and whoever started
// it does the load (runtime/core/program_run.h).
struct ProgramLoadRequest {
    std::string name;
    bool chain = false;  // run the loaded program from its first line
};

// Thrown by RUN and NEW in a running program: the run ends at once and whoever
// started it runs the program again from its first line (RUN, with every
// variable cleared and every file closed) or offers to clear it (NEW).
struct ProgramRestartRequest {
    bool clear_program = false;  // NEW
};

// Where the translator left the program's tables.
struct ProgramTables {
    FarPtr data_head_cell;  // far pointer cell: the first DATA link, or null
};

enum class RunEnd : uint8_t { Ended, Error, Quit };

struct RunOutcome {
    RunEnd end = RunEnd::Ended;
    int error = 0;          // ERR of an error end
    FarPtr error_position;  // line position of the failing line
    int quit_status = 0;    // QUIT n
};

// Thrown by QUIT/SYSTEM; the run loop ends the run with it.
struct QuitRequest {
    int status;
};

// ==== The execution state ====
struct Run {
    // The run stack: a DOS block of `stack_bytes` whose machine stack starts at `stack_initial_sp`.
    Run(machine::Machine& m, lyn::program::ProgramStore& store, uint16_t stack_segment, uint16_t stack_bytes,
        uint16_t stack_initial_sp);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    void set_run_stack(uint16_t segment, uint16_t bytes, uint16_t initial_sp);
    // Takes the host addresses of the scalar storage areas (after each translation).
    void bind_storage();

    machine::Machine& machine;
    lyn::program::ProgramStore& store;
    uint8_t* memory;  // host address of linear 0
    RunHooks hooks;
    ProgramTables tables;

    // ---- code ----
    const uint8_t* ip = nullptr;
    const uint8_t* code_base = nullptr;  // host address of code_segment:0
    uint16_t code_segment = 0;
    const uint8_t* line = nullptr;  // operand address of the last line-start token
    uint16_t line_segment = 0;

    // ---- value stack ----
    uint8_t* sp = nullptr;
    uint8_t* sp_base = nullptr;
    uint8_t* sp_call_limit = nullptr;  // a call beyond this raises Stack Overflow
    FarPtr value_stack;                // the entries in the data segment

    // ---- frame stack in the run stack ----
    uint8_t* frames = nullptr;  // host address of the run stack
    uint16_t run_stack_segment = 0;
    uint16_t run_stack_bytes = 0;
    uint16_t machine_sp = 0;  // the machine stack's pointer while the loop runs
    uint16_t initial_sp = 0;
    uint16_t fp = 0;
    int32_t current_try = -1;  // run-stack offset of the innermost TRY frame

    // ---- globals: storage areas of the scalar kinds 0 to 5 ----
    std::array<uint8_t*, 6> globals{};
    std::array<FarPtr, 6> global_areas{};

    // ---- run flags: the slow line-start path runs while any is set ----
    static constexpr uint8_t kFlagBreak = 0x80;
    static constexpr uint8_t kFlagTrace = 0x40;
    static constexpr uint8_t kFlagLineBudget = 0x20;
    uint8_t flags = 0;
    // Fuzzing and tests: line starts left before the run stops as after a
    // break (error -128, which no TRY or handler takes); 0 is no limit.
    uint32_t line_budget = 0;
    int16_t trace_target = 0;  // < 0 screen, n + 1 channel n, 0 none
    FarPtr trace_procedure;
    FarPtr trace_position;       // line of the last trace call (TRACE$)
    int32_t trace_call_fp = -1;  // frame pointer below a trace procedure's call frame

    // ---- errors ----
    int16_t err = 0;
    int16_t fatal = 0;
    FarPtr error_position;
    FarPtr break_position;
    // 0 menu message, 1 menu key, 2 menu choice, 3 menu button, 4 break, 5 error.
    std::array<FarPtr, 6> events{};
    static constexpr int kBreakEvent = 4;
    static constexpr int kErrorEvent = 5;
    int pending_error = 0;  // the error an ON ERROR handler runs for

    // ---- DATA ----
    FarPtr data_statement;  // link field of the current DATA statement, null at the head
    uint16_t data_offset = 0;

    // ---- strings and arrays: the machine's stores, wired in by whoever builds the run ----
    memory::StringStore* strings = nullptr;
    memory::ArrayStore* arrays = nullptr;
    memory::EmsStack* ems = nullptr;  // the EMS stack, which lives from start-up to exit
    uint8_t option_base = 0;          // OPTION BASE: 0 or 1
    uint8_t matrix_base = 1;          // MAT BASE: the first row and column of the MAT statements
    uint16_t declaring_type = 0;      // the TYPE whose members are being declared: its name operand + 1

    RandomGenerators random;
    // The open files of the run (runtime/io/file_channels.h), made when first needed.
    std::shared_ptr<void> files;
    uint16_t print_column = 0;           // screen column counter of PRINT
    bool ended_by_edit = false;          // EDIT: back to the editor without "Program end"
    std::vector<uint8_t> saved_vectors;  // the vector table when the run began; empty once put back
    int significant_digits = numeric::kDefaultSignificantDigits;  // DEFNUM: STR$ and PRINT
    // MODE n: bit 0 the US date form of DATE$, bit 1 decimal comma and thousands point in PRINT USING.
    uint8_t format_mode = 0;
    static constexpr uint8_t kModeUsDate = 1;
    static constexpr uint8_t kModeDecimalComma = 2;
    int32_t last_timer_ms = -1;           // TIMER never goes back within a day
    std::shared_ptr<io::TextIo> text_io;  // channels, screen and keyboard state, made at first use
    std::shared_ptr<void> graphics;       // runtime/graphics/graphics_state.h, made at first use
    std::shared_ptr<void> drawing;        // boundary, last point, turtle (draw_primitives.cpp), made at first use
    std::shared_ptr<void> mouse;          // runtime/core/run_mouse.h, made at first use
    std::shared_ptr<void> menu_events;    // runtime/core/run_events.h, made at first use
    std::shared_ptr<void> windows;        // runtime/core/run_windows.h, made at first use
    const PrimitiveTable* table = nullptr;
    FarPtr handler_done_stub;  // one word: the handler-done primitive
    FarPtr end_stub;           // one word: the end-of-block primitive (END, STOP)
    // The register block of INTR and CALL: AX BX CX DX SI DI BP SP IP FL, then CS DS ES SS FS GS.
    std::array<uint32_t, 16> registers{};

    // ---- conversions between host pointers and far pointers ----
    FarPtr code_position(const uint8_t* p) const { return {static_cast<uint16_t>(p - code_base), code_segment}; }
    uint8_t* host(FarPtr p) const { return memory + p.linear(); }
    void enter_segment(uint16_t segment) {
        code_segment = segment;
        code_base = memory + (uint32_t{segment} << 4);
    }
    void jump_to(FarPtr p) {
        enter_segment(p.segment);
        ip = code_base + p.offset;
    }
    void record_line() {
        line = ip;
        line_segment = code_segment;
    }
    FarPtr line_position() const {
        return {static_cast<uint16_t>(line - (memory + (uint32_t{line_segment} << 4))), line_segment};
    }
    // While a flag is set the run holds the machine's attention: the line start tests that
    // one word.
    void set_flag(uint8_t f);
    void clear_flag(uint8_t f);
};

// ==== Operand reading ====
inline uint16_t operand(Run& r) {
    uint16_t v = load16(r.ip);
    r.ip += 2;
    return v;
}
inline int32_t operand32(Run& r) {
    int32_t v = load32(r.ip);
    r.ip += 4;
    return v;
}
inline double operand_real(Run& r) {
    double v = load_real(r.ip);
    r.ip += 8;
    return v;
}
inline void jump(Run& r, uint16_t offset) { r.ip = r.code_base + offset; }

// ==== Value stack ====
inline void push_int(Run& r, int32_t v) {
    r.sp += 8;
    store_entry(r.sp, v);
}
inline void push_real(Run& r, double v) {
    r.sp += 8;
    store_real(r.sp, v);
}
inline void push_far(Run& r, FarPtr p) { push_int(r, static_cast<int32_t>(p.as_u32())); }
inline int32_t pop_int(Run& r) {
    int32_t v = load32(r.sp);
    r.sp -= 8;
    return v;
}
inline double pop_real(Run& r) {
    double v = load_real(r.sp);
    r.sp -= 8;
    return v;
}
inline FarPtr pop_far(Run& r) { return FarPtr::from_u32(static_cast<uint32_t>(pop_int(r))); }
inline int32_t top_int(Run& r) { return load32(r.sp); }
inline double top_real(Run& r) { return load_real(r.sp); }
inline void set_top_int(Run& r, int32_t v) { store_entry(r.sp, v); }
inline void set_top_real(Run& r, double v) { store_real(r.sp, v); }

// ==== Variables: operands {reference, frame offset} ====
inline uint8_t* global_at(Run& r, int kind, uint16_t ref) { return r.globals[static_cast<size_t>(kind)] + ref; }
inline uint8_t* local_at(Run& r, uint16_t frame_offset) {
    return r.frames + static_cast<uint16_t>(r.fp + frame_offset);
}
// Reads the two operand words of a variable and returns its address.
inline uint8_t* global_operand(Run& r, int kind) {
    uint8_t* p = global_at(r, kind, load16(r.ip));
    r.ip += 4;
    return p;
}
inline uint8_t* local_operand(Run& r) {
    uint8_t* p = local_at(r, load16(r.ip + 2));
    r.ip += 4;
    return p;
}
// The far address of a variable (reference tokens, VAR parameters).
inline FarPtr global_far(Run& r, int kind, uint16_t ref) { return r.global_areas[static_cast<size_t>(kind)] + ref; }
inline FarPtr local_far(Run& r, uint16_t frame_offset) {
    return {static_cast<uint16_t>(r.fp + frame_offset), r.run_stack_segment};
}

// A boolean byte reads as -1 when any bit is set.
inline int32_t bool_value(uint8_t b) { return b ? -1 : 0; }

// ==== Frames (frames.cpp) ====
// Pushes a call frame returning to `ret`, reserves the callee's local area and
// continues at `body` (the word after a PROCEDURE/FUNCTION head's operands).
void call_body(Run& r, FarPtr body, int arguments, FarPtr ret);
// Unwinds slots down to a call frame and resumes the caller (RETURN).
void return_from_call(Run& r);
// The procedure table entry for operand value `number4` (the number x 4); raises 40 when empty.
FarPtr procedure_body(Run& r, uint16_t number4);
FarPtr function_body(Run& r, uint16_t number4, bool string_function);
// Checks room for a FOR frame of `bytes` and pushes it (the type word last).
void check_for_room(Run& r, uint16_t bytes);
// TRY unwinding for the raise: true when a TRY frame took the error.
bool unwind_to_try(Run& r);
// Unwinds every slot (the end of a run): strings of locals are released.
void unwind_all(Run& r);  // the run has really ended: its frames go, the vector table is put back
void save_vectors(Run& r);
void put_back_vectors(Run& r);

// ==== Text output (replaceable by the text I/O family) ====
void print_text(Run& r, std::string_view cp437);
// The number text of STR$.
std::string number_text(double x);

// READ: the characters of the next DATA item (a quoted one without its quotes
// when the target is a string); raises 46 at the end of the DATA.
std::string_view read_data_item(Run& r, bool string_target);

// The number syntax of VAL; false when no number starts.
bool parse_number(const uint8_t* chars, uint16_t length, double& value);

// ==== Families: each fills its tokens in the table (primitive_families.cpp calls them) ====
void register_frame_primitives(PrimitiveTable& t);
void register_control_primitives(PrimitiveTable& t);
void register_numeric_primitives(PrimitiveTable& t);
void register_variable_primitives(PrimitiveTable& t);
void register_text_io_primitives(PrimitiveTable& t);
void register_for_primitives(PrimitiveTable& t);
void register_string_primitives(PrimitiveTable& t);
void register_array_primitives(PrimitiveTable& t);
void register_memory_primitives(PrimitiveTable& t);
void register_file_primitives(PrimitiveTable& t);
void register_machine_primitives(PrimitiveTable& t);
void register_dialog_primitives(PrimitiveTable& t);
void register_mouse_primitives(PrimitiveTable& t);
void register_menu_primitives(PrimitiveTable& t);
void register_misc_primitives(PrimitiveTable& t);
void register_window_primitives(PrimitiveTable& t);
void register_program_primitives(PrimitiveTable& t);
void register_sort_primitives(PrimitiveTable& t);
void register_matrix_primitives(PrimitiveTable& t);
void register_ems_primitives(PrimitiveTable& t);
void register_text_window_primitives(PrimitiveTable& t);
void register_system_primitives(PrimitiveTable& t);
void register_graphics_primitives(PrimitiveTable& t);
void register_draw_primitives(PrimitiveTable& t);
void register_record_primitives(PrimitiveTable& t);

// The parts of CLEAR, which primitive_table() runs in order.
void clear_strings_and_arrays(Run& r);
void clear_drawing(Run& r);
void clear_records(Run& r);

// ==== Run control (run_loop.cpp) ====
// Prepares a fresh run at `start`: stacks, DATA pointer, random seed, flags.
void start_run(Run& r, FarPtr start);
// Resumes at `at` with the value stack, frames, TRY chain and DATA pointer
// as they were left (CONT, and direct lines while a program is stopped).
void continue_run(Run& r, FarPtr at);
// Runs until the program ends; errors not taken by TRY or a handler end it.
// The frames are unwound at the end, except after "Stopped" (CONT may follow)
// and with keep_stacks (a direct line running on a stopped program's stacks).
RunOutcome execute(Run& r, bool keep_stacks = false);
// The run-time error that ends guest code after a fault: a divide error is
// "Divide by zero", an invalid opcode "Address wrong", a used-up budget "Stopped".
int guest_fault_error(const machine::CpuFault& fault);
// The line-start slow path: break, trace, host service.
void line_start_slow(Run& r);
// Clearing all variables (CLEAR, and a RUN after the run-time was not reset):
// scalars zeroed, strings and arrays released, files closed, events, tracing
// and the run-time defaults reset.
void clear_all_variables(Run& r);

}  // namespace lyn::runtime
