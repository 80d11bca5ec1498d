// Text I/O primitives: PRINT and its items, PRINT USING, channel selection,
// cursor and screen statements, keys and INPUT. They replace the minimal PRINT.
#include <array>
#include <cmath>
#include <cstring>

#include "machine/machine.h"
#include "numeric/number_text.h"
#include "runtime/run_state.h"
#include "runtime/core/run_windows.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/keyboard_input.h"
#include "runtime/io/print_using.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"
#include "program/primitive_table.h"

namespace lyn::runtime {

using numeric::kNumberTextMax;
using numeric::number_text;

namespace {

using namespace lyn::tokens;
using io::text_io;
using io::write_chars;

// Upper limit only: the width primitives reduce larger widths to this and hand zero or negative
// ones on unchanged.
constexpr int kMaxIntegerWidth = 255;  // widths of HEX$(n, w) and relatives

// The error path must not come back, because the line after it dereferences the pointer.
memory::StringStore& strings(Run& r) {
    // A run without a string store cannot hold a string value.
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// Writes a string value and releases it when it is a temporary.
void print_value(Run& r, FarPtr descriptor) {
    // The characters are read through the descriptor, so the release comes last: a temporary has
    // to stay alive until its text is written.
    memory::StringStore& s = strings(r);
    memory::StringValue v = s.value(descriptor);
    write_chars(r, v.chars, v.length);
    s.release_temporary(descriptor);
}

FarPtr make_string(Run& r, const uint8_t* chars, uint16_t length) {
    return memory::make_temporary(strings(r), chars, length);
}

// ==== PRINT ====

void prim_print_string(Run& r) {
    // The text sits in the instruction stream behind its own 16-bit length, padded to an even size
    // so that the next word stays aligned. A length of 5 moves ip by 2 + 6 = 8, and a length of 4
    // by 2 + 4 = 6.
    const uint16_t length = load16(r.ip);
    write_chars(r, r.ip + 2, length);
    r.ip += 2 + ((length + 1u) & ~1u);
}
void prim_print_string_value(Run& r) { print_value(r, pop_far(r)); }
void prim_print_real(Run& r) {
    char text[kNumberTextMax];
    size_t n = number_text(pop_real(r), r.significant_digits, text);
    write_chars(r, reinterpret_cast<const uint8_t*>(text), n);
}
void prim_print_int(Run& r) {
    // Twelve bytes hold the longest case, "-2147483648", which is 11 characters plus the
    // terminating zero.
    char text[12];
    int n = std::snprintf(text, sizeof text, "%d", pop_int(r));
    write_chars(r, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n));
}
void prim_print_comma(Run& r) {
    // Print zones are 16 columns wide. Column 5 gets 11 spaces and ends at 16, while column 16
    // gets a full 16, so the comma puts out at least one space.
    const uint16_t column = text_io(r).column();
    io::write_spaces(r, 16u - column % 16u);
}
void prim_print_apostrophe(Run& r) { io::write_spaces(r, 1); }
void prim_print_newline(Run& r) {
    io::write_newline(r);
    text_io(r).screen.update_cursor();
}
// Ends a PRINT without a line break. The item primitives above do not call update_cursor
// themselves, so one of the two closing primitives has to.
void prim_print_end(Run& r) { text_io(r).screen.update_cursor(); }

// TAB and SPC are parsed as functions: the conversion word after them has no value to convert.
void skip_conversion(Run& r) {
    // ip already points at the word after the current instruction. If that word is the
    // integer-to-real conversion, stepping over its 2 bytes keeps it from running on a stack that
    // holds no result; any other word is left to execute.
    if (load16(r.ip) == program::primitive_address(tok::int_to_real)) r.ip += 2;
}
void prim_print_tab(Run& r) {
    const int32_t n = pop_int(r);
    skip_conversion(r);
    // Clamping before the cast matters, since a plain cast would turn 65536 into 0. Here -3
    // becomes 0 and 70000 becomes 65535.
    uint16_t target = static_cast<uint16_t>(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
    // A column already past the target continues on a new line: TAB(10) at column 20 breaks the
    // line and then pads up to 10. The column is read again below because the newline changes it.
    // Standing exactly on the target writes nothing.
    if (text_io(r).column() > target) io::write_newline(r);
    const uint16_t column = text_io(r).column();
    if (column < target) io::write_spaces(r, target - column);
}
void prim_print_spc(Run& r) {
    const int32_t n = pop_int(r);
    skip_conversion(r);
    // Only the low byte counts: 300 gives 44 spaces and -1 gives 255.
    io::write_spaces(r, static_cast<size_t>(n & 0xFF));
}

// Peephole forms: PRINT of a string function without the temporary string.
void prim_print_chr(Run& r) {
    // The number is reduced to its low byte, so 321 writes the character 65.
    uint8_t c = static_cast<uint8_t>(pop_int(r));
    write_chars(r, &c, 1);
}
void prim_print_mki(Run& r) {
    uint8_t b[2];
    store16(b, static_cast<uint16_t>(pop_int(r)));
    write_chars(r, b, 2);
}
void prim_print_mkl(Run& r) {
    uint8_t b[4];
    store32(b, pop_int(r));
    write_chars(r, b, 4);
}
// Bits is the number of bits per digit: 4 for hexadecimal, 3 for octal and 1 for binary. The cast
// to unsigned makes a negative number print as its 32-bit two's complement pattern, so -1 is
// converted from 0xFFFFFFFF.
template <int Bits>
void prim_print_radix(Run& r) {
    print_value(r, memory::string_radix(strings(r), static_cast<uint32_t>(pop_int(r)), Bits));
}
template <int Bits>
void prim_print_radix_width(Run& r) {
    // Arguments come off the stack in reverse order, so the width is popped before the number.
    int32_t w = pop_int(r);
    uint32_t n = static_cast<uint32_t>(pop_int(r));
    print_value(r, memory::string_radix_width(strings(r), n, Bits, w > kMaxIntegerWidth ? kMaxIntegerWidth : w));
}
void prim_print_dec_width(Run& r) {
    int32_t w = pop_int(r);
    int32_t n = pop_int(r);
    print_value(r, memory::string_dec_width(strings(r), n, w > kMaxIntegerWidth ? kMaxIntegerWidth : w));
}
void prim_print_str_format(Run& r) {
    // The last argument is on top: d, then w, then the real value.
    int32_t d = pop_int(r);
    int32_t w = pop_int(r);
    double x = pop_real(r);
    print_value(r, memory::string_str_fixed(strings(r), x, w, d));
}

// ==== PRINT USING ====

class ChannelOutput final : public io::UsingOutput {
public:
    // Keeps a reference to the run, so an instance must not outlive it. The primitives below
    // create one on the stack for a single formatting call.
    explicit ChannelOutput(Run& r) : m_run(r) {}
    using io::UsingOutput::put;
    // Sends each formatted piece to the selected output. The using declaration above keeps the
    // base class's other put overloads visible, which this override would otherwise hide.
    void put(const uint8_t* chars, size_t count) override { write_chars(m_run, chars, count); }

private:
    Run& m_run;
};

// Rebuilds the formatter's view from the state kept in TextIo, because each item of a PRINT USING
// runs as a separate primitive. The characters are not copied, so the result is good only while
// t.format stays unchanged. The position is a copy, and a caller that goes on to further items
// must store it back.
io::UsingFormat using_format(Run& r) {
    io::TextIo& t = text_io(r);
    io::UsingFormat f;
    f.chars = t.format.data();
    f.length = t.format_length;
    f.at = t.format_at;
    // In decimal comma mode the two separators swap roles; otherwise the defaults of UsingFormat
    // stay in force.
    if (r.format_mode & Run::kModeDecimalComma) {
        f.decimal_point = ',';
        f.thousands = '.';
    }
    return f;
}

// Opens a PRINT USING: it must run before the item primitives, and prim_print_using_end closes the
// statement. The format is copied into TextIo since its descriptor may be a temporary that is
// released here, long before the last item is printed.
void prim_print_using(Run& r) {
    memory::StringStore& s = strings(r);
    FarPtr descriptor = pop_far(r);
    memory::StringValue v = s.value(descriptor);
    io::TextIo& t = text_io(r);
    // A format longer than the buffer is cut to the buffer's size, which also bounds the copy
    // below.
    t.format_length = static_cast<uint16_t>(v.length < t.format.size() ? v.length : t.format.size());
    std::memcpy(t.format.data(), v.chars, t.format_length);
    t.format_at = 0;
    s.release_temporary(descriptor);
}
void prim_print_using_real(Run& r) {
    io::UsingFormat f = using_format(r);
    ChannelOutput out(r);
    io::using_number(f, pop_real(r), r.significant_digits, out);
    // Saving the position lets the next item go on in the format where this one stopped.
    text_io(r).format_at = f.at;
}
void prim_print_using_string(Run& r) {
    memory::StringStore& s = strings(r);
    FarPtr descriptor = pop_far(r);
    memory::StringValue v = s.value(descriptor);
    io::UsingFormat f = using_format(r);
    ChannelOutput out(r);
    io::using_string(f, v.chars, v.length, out);  // output allocates no strings: v stays valid
    text_io(r).format_at = f.at;
    // The release waits until the formatter has finished reading the characters.
    s.release_temporary(descriptor);
}
void prim_print_using_end(Run& r) {
    // Hands the formatter what remains from the saved position, then empties the stored format so
    // that nothing of it carries over into a later statement.
    io::UsingFormat f = using_format(r);
    ChannelOutput out(r);
    io::using_rest(f, out);
    text_io(r).format_length = text_io(r).format_at = 0;
}

// ==== channels ====

void prim_select_screen(Run& r) { io::select_screen(r); }
void prim_select_printer(Run& r) { io::select_printer(r); }
void prim_select_channel(Run& r) { io::select_channel(r, pop_int(r)); }
void prim_pos(Run& r) {
    // The argument has no effect on the result but must still be popped to keep the stack
    // balanced. The answer comes from the screen's own counter, whichever channel is selected.
    pop_int(r);
    push_int(r, text_io(r).columns[io::TextIo::counter_index(io::kScreenChannel)]);
}
void prim_lpos(Run& r) {
    // As in prim_pos, the argument is dropped; the printer's counter is reported even while
    // another output is selected.
    pop_int(r);
    push_int(r, text_io(r).columns[io::TextIo::counter_index(io::kPrinterChannel)]);
}

// ==== cursor and screen ====

void prim_htab(Run& r) {
    io::TextIo& t = text_io(r);
    // Cursor columns start at 1 and the counter at 0, so landing in column 10 stores 9. The column
    // is read back from the screen instead of reusing the popped number, which keeps the counter
    // in step with where the cursor really is.
    t.screen.set_column(pop_int(r));
    // The counter follows the cursor, so that TAB and the comma count from there.
    t.columns[io::TextIo::counter_index(io::kScreenChannel)] = static_cast<uint16_t>(t.screen.column() - 1);
    t.screen.update_cursor();
}
void prim_vtab(Run& r) {
    io::TextIo& t = text_io(r);
    // Changing the row leaves the column counter alone.
    t.screen.set_row(pop_int(r));
    t.screen.update_cursor();
}
void prim_crscol(Run& r) { push_int(r, text_io(r).screen.column()); }
void prim_crslin(Run& r) { push_int(r, text_io(r).screen.row()); }
void prim_cls(Run& r) {
    io::TextIo& t = text_io(r);
    // With a window on top, CLS clears that window's work area only.
    if (!graphics::graphics(r).text_mode && windows(r).current != 0) {
        // This path resets the screen counter as the full clear does, but returns before the
        // screen clear and the cursor update.
        clear_window(r, windows(r).current);
        t.columns[io::TextIo::counter_index(io::kScreenChannel)] = 0;
        return;
    }
    if (t.screen.text_mode() || t.screen.has_graphics_text()) {
        t.screen.clear();
    } else {
        machine::Registers regs;
        // Address 0x449 is the BIOS data area's current video mode. Widening the byte leaves AH at
        // 0, which is the set-mode function of interrupt 0x10, with AL holding the mode: mode 0x12
        // gives AX = 0x0012.
        regs.ax = static_cast<uint16_t>(r.machine.memory().read8(0x449));
        r.machine.interrupts().raise(0x10, regs);  // a graphics mode clears by being set again
    }
    t.columns[io::TextIo::counter_index(io::kScreenChannel)] = 0;
    t.screen.update_cursor();
}
void prim_hardcopy(Run& r) {
    machine::Registers regs;
    // Interrupt 0x05 is the BIOS print-screen service.
    r.machine.interrupts().raise(0x05, regs);
}
void prim_wrap(Run& r) { text_io(r).screen.set_wrap(pop_int(r) != 0); }
void prim_scroll(Run& r) { text_io(r).screen.set_scroll(pop_int(r) != 0); }
// The attribute also gives the graphics text its colours: foreground and background nibbles.
void prim_tcolor(Run& r) {
    // The whole byte becomes the text attribute. For the graphics state it is split: 0x4F sets
    // colour to 4 and second_colour to 15.
    const auto attribute = static_cast<uint8_t>(pop_int(r));
    text_io(r).screen.set_attribute(attribute);
    graphics::GraphicsState& g = graphics::graphics(r);
    g.colour = static_cast<uint8_t>(attribute >> 4);
    g.second_colour = static_cast<uint8_t>(attribute & 0x0F);
}

// ==== keys ====

void prim_inkey(Run& r) {
    // Does not wait: without a key the length stays 0 and an empty string is pushed.
    uint16_t k = 0;
    uint8_t chars[2] = {0, 0};
    uint16_t length = 0;
    if (io::poll_key(r, k)) {
        // The low byte of the key word is the character and the high byte the scan code. A low
        // byte of 0 or 0xE0 marks a key without a character, which yields two bytes, 0 and the
        // scan code. F1, 0x3B00, becomes 0, 0x3B. For 0xE0 the first byte is 0 as well, so
        // programs see one form.
        const uint8_t ascii = static_cast<uint8_t>(k);
        if (ascii != 0 && ascii != 0xE0) {
            chars[0] = ascii;
            length = 1;
        } else {
            chars[1] = static_cast<uint8_t>(k >> 8);
            length = 2;
        }
    }
    push_far(r, make_string(r, chars, length));
}
// Pushes the whole key word, scan code included, and waits for it; prim_keytest below polls
// instead and pushes 0 when there is no key.
void prim_keyget(Run& r) { push_int(r, io::wait_key(r)); }
void prim_keytest(Run& r) {
    uint16_t k = 0;
    push_int(r, io::poll_key(r, k) ? k : 0);
}
// A break can arrive through the run's own flag or through the optional hook, whose pointer is
// tested before it is read.
bool break_pending(Run& r) {
    return (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested);
}
void prim_input_keys(Run& r) {
    // The mask limits the count to 0 through 255, which fits the 256-byte buffer. A break is
    // checked before each key and ends the loop early, so the string may be shorter than asked
    // for. Just the low byte of each key is kept.
    const int count = pop_int(r) & 0xFF;
    std::array<uint8_t, 256> chars;
    int n = 0;
    while (n < count && !break_pending(r)) chars[static_cast<size_t>(n++)] = static_cast<uint8_t>(io::wait_key(r));
    push_far(r, make_string(r, chars.data(), static_cast<uint16_t>(n)));
}
void prim_input_channel(Run& r) {
    const int32_t channel = pop_int(r);
    const int count = pop_int(r) & 0xFF;
    io::TextIo& t = text_io(r);
    // Selecting the input channel is temporary: both values are saved here and put back after
    // reading, so that later output goes where it went before.
    const int16_t output = t.output, current = t.channel;
    io::select_channel(r, channel);
    std::array<uint8_t, 256> chars;
    int n = 0;
    while (n < count) chars[static_cast<size_t>(n++)] = static_cast<uint8_t>(io::read_channel_char(r, false));
    t.output = output;
    t.channel = current;
    push_far(r, make_string(r, chars.data(), static_cast<uint16_t>(n)));
}

// ==== INPUT ====

void prim_input_prompt(Run& r) { text_io(r).ask_prompt = true; }
// The selected output also decides where INPUT reads from: the three screen codes mean the
// keyboard, and any other code means fields from the channel.
bool keyboard(Run& r) {
    int16_t o = text_io(r).output;
    return o == io::code::kScreen || o == io::code::kScreenRaw || o == io::code::kTextPage;
}
void prim_input_string(Run& r) {
    FarPtr target = pop_far(r);
    std::array<uint8_t, 256> field;
    // The field is gathered in a local buffer, and the target is assigned only once it is
    // complete.
    uint16_t n = keyboard(r) ? io::keyboard_field(r, field.data()) : io::channel_field(r, field.data());
    strings(r).assign(target, field.data(), n);
}
void prim_input_real(Run& r) { push_real(r, io::input_number(r)); }
void prim_input_int(Run& r) {
    // The fraction is dropped and fmod brings the value into a range that int64_t can hold before
    // the narrowing. So -2.7 gives -2, 4294967301 gives 5 and 3000000000 gives -1294967296.
    // Infinity and NaN give 0.
    double v = io::input_number(r);
    // Out of range values wrap as the integer conversion of VAL does.
    push_int(r,
             std::isfinite(v) ? static_cast<int32_t>(static_cast<int64_t>(std::fmod(std::trunc(v), 4294967296.0))) : 0);
}
void prim_line_input(Run& r) {
    FarPtr target = pop_far(r);
    std::array<uint8_t, 256> line;
    uint16_t n = io::input_line(r, line.data());
    strings(r).assign(target, line.data(), n);
}
void form_input(Run& r, bool keep_text) {
    FarPtr target = pop_far(r);
    int32_t max = pop_int(r);
    // The limit is forced into 0 through 255, so both the prefilled text and the edited line fit
    // the buffer.
    if (max < 0) max = 0;
    if (max > 255) max = 255;
    std::array<uint8_t, 256> line;
    uint16_t length = 0;
    memory::StringStore& s = strings(r);
    // With keep_text the editor starts from the target's present text, cut to the limit: 12
    // characters with a limit of 8 keep the first 8. Otherwise it starts empty. Editing works on
    // the copy, and the target changes only at the final assign.
    if (keep_text) {
        memory::StringValue v = s.value(target);
        length = static_cast<uint16_t>(v.length < max ? v.length : max);
        std::memcpy(line.data(), v.chars, length);
    }
    length = io::edit_line(r, line.data(), length, static_cast<uint16_t>(max), false);
    s.assign(target, line.data(), length);
}
void prim_form_input(Run& r) { form_input(r, false); }
void prim_form_input_as(Run& r) { form_input(r, true); }

// ==== the dispatcher of less common operations ====

void prim_dispatch(Run& r) {
    // The operation number is on top of the stack, and the operation's own arguments lie below it,
    // where the called primitive pops them. A negative number turns into a large unsigned one. A
    // missing table and an empty slot raise the same error.
    const uint32_t number = static_cast<uint32_t>(pop_int(r));
    Primitive p = r.table ? r.table->operation(number) : nullptr;
    if (!p) raise_error(err::function_number_wrong);
    p(r);
}
void op_stick(Run& r) { push_int(r, io::stick(r, pop_int(r))); }
void op_strig(Run& r) { push_int(r, io::strig(r, pop_int(r))); }

// ==== string values until the string family registers its own ====

void prim_push_string(Run& r) {
    // The operand has the same layout as in prim_print_string, so ip moves by the same padded
    // amount. The text becomes a temporary string, which the consuming primitive has to release.
    const uint16_t length = load16(r.ip);
    FarPtr s = make_string(r, r.ip + 2, length);
    r.ip += 2 + ((length + 1u) & ~1u);
    push_far(r, s);
}
void prim_push_string_var(Run& r) {
    push_far(r, global_far(r, 5, load16(r.ip)));
    // The operand takes up 4 bytes although only its first 16-bit word is read here.
    r.ip += 4;
}
void prim_store_string(Run& r) {
    // The value comes from the stack, but the target comes from the instruction stream, in the
    // same operand form that prim_push_string_var uses.
    FarPtr value = pop_far(r);
    FarPtr target = global_far(r, 5, load16(r.ip));
    r.ip += 4;
    memory::assign_string(strings(r), target, value);
}

}  // namespace

void register_text_io_primitives(PrimitiveTable& t) {
    // clang-format off
    //     token                        primitive
    t.set(tok::print_string,           prim_print_string);
    t.set(tok::print_string_value,     prim_print_string_value);
    t.set(tok::print_real,             prim_print_real);
    t.set(tok::print_int,              prim_print_int);
    t.set(tok::print_comma,            prim_print_comma);
    t.set(tok::print_apostrophe,       prim_print_apostrophe);
    t.set(tok::print_newline,          prim_print_newline);
    t.set(tok::print_end,              prim_print_end);
    t.set(tok::print_tab,              prim_print_tab);
    t.set(tok::print_spc,              prim_print_spc);
    t.set(tok::print_chr,              prim_print_chr);
    t.set(tok::print_mki,              prim_print_mki);
    t.set(tok::print_mkl,              prim_print_mkl);
    t.set(tok::print_hex,              prim_print_radix<4>);
    t.set(tok::print_hex_width,        prim_print_radix_width<4>);
    t.set(tok::print_oct,              prim_print_radix<3>);
    t.set(tok::print_oct_width,        prim_print_radix_width<3>);
    t.set(tok::print_bin,              prim_print_radix<1>);
    t.set(tok::print_bin_width,        prim_print_radix_width<1>);
    t.set(tok::print_dec_width,        prim_print_dec_width);
    t.set(tok::print_str_format,       prim_print_str_format);
    t.set(tok::print_using,            prim_print_using);
    t.set(tok::print_using_real,       prim_print_using_real);
    t.set(tok::print_using_string,     prim_print_using_string);
    t.set(tok::print_using_end,        prim_print_using_end);
    t.set(tok::select_screen,          prim_select_screen);
    t.set(tok::select_printer,         prim_select_printer);
    t.set(tok::select_channel,         prim_select_channel);
    t.set(tok::text_pos,               prim_pos);
    t.set(tok::lpos,                   prim_lpos);
    t.set(tok::htab,                   prim_htab);
    t.set(tok::vtab,                   prim_vtab);
    t.set(tok::crscol,                 prim_crscol);
    t.set(tok::crslin,                 prim_crslin);
    t.set(tok::cls,                    prim_cls);
    t.set(tok::hardcopy,               prim_hardcopy);
    t.set(tok::wrap,                   prim_wrap);
    t.set(tok::scroll,                 prim_scroll);
    t.set(tok::tcolor,                 prim_tcolor);
    t.set(tok::str_inkey,              prim_inkey);
    t.set(tok::keyget,                 prim_keyget);
    t.set(tok::keytest,                prim_keytest);
    t.set(tok::str_input_keys,         prim_input_keys);
    t.set(tok::str_input_channel,      prim_input_channel);
    t.set(tok::input_prompt,           prim_input_prompt);
    t.set(tok::input_string,           prim_input_string);
    t.set(tok::input_real,             prim_input_real);
    t.set(tok::input_int,              prim_input_int);
    t.set(tok::line_input,             prim_line_input);
    t.set(tok::form_input,             prim_form_input);
    t.set(tok::form_input_as,          prim_form_input_as);
    t.set(tok::dispatch,               prim_dispatch);
    // clang-format on
    t.set_operation(4, op_stick);
    // These numbers are the ones prim_dispatch pops, so they must match what the compiled program
    // pushes.
    t.set_operation(5, op_strig);
    // The three string primitives fill only empty slots, so entries registered before this call
    // stay in place.
    if (!t.has(tok::push_string)) t.set(tok::push_string, prim_push_string);
    if (!t.has(tok::push_string_var)) t.set(tok::push_string_var, prim_push_string_var);
    if (!t.has(tok::store_string)) t.set(tok::store_string, prim_store_string);
}

}  // namespace lyn::runtime
