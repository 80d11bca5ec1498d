// Text-mode window, frame and block statements: TCLIP, TBOX, TPBOX, TGET,
// TPUT and TTEXT, over the screen driver of the text I/O family.
#include <algorithm>

#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/text_blocks.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
using io::text_io;

constexpr uint8_t kDefaultPageAttribute = 7;

memory::StringStore& strings(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// Coordinates are signed 16-bit values; anything wider is pinned, so that the
// arithmetic on corners cannot overflow.
int pop_coordinate(Run& r) { return std::clamp(pop_int(r), -32768, 32767); }

struct Corners {
    int x1, y1, x2, y2;
};
Corners pop_corners(Run& r) {
    Corners c{};
    c.y2 = pop_coordinate(r);
    c.x2 = pop_coordinate(r);
    c.y1 = pop_coordinate(r);
    c.x1 = pop_coordinate(r);
    return c;
}

io::TextScreen& screen(Run& r) { return text_io(r).screen; }

// TCLIP x1, y1 TO x2, y2
void prim_tclip(Run& r) {
    Corners c = pop_corners(r);
    io::clip_text_window(screen(r), c.x1, c.y1, c.x2, c.y2);
}
// TCLIP x, y, w, h
void prim_tclip_rect(Run& r) {
    Corners c = pop_corners(r);
    io::clip_text_window(screen(r), c.x1, c.y1, c.x1 + c.x2 - 1, c.y1 + c.y2 - 1);
}
void prim_tclip_off(Run& r) { io::reset_text_window(screen(r)); }

// TBOX / TPBOX s, x1, y1, x2, y2
template <bool Fill>
void prim_frame(Run& r) {
    Corners c = pop_corners(r);
    const int32_t style = pop_int(r);
    io::select_screen(r);
    io::draw_text_frame(screen(r), style, c.x1, c.y1, c.x2, c.y2, Fill);
}

// TGET x1, y1, x2, y2, a$: [x1][y1][x2][y2][target]
void prim_tget(Run& r) {
    const FarPtr target = pop_far(r);
    Corners c = pop_corners(r);
    const io::TextBlockSize size = io::text_block_size(c.x1, c.y1, c.x2, c.y2);
    if (size.bytes() > memory::StringStore::kMaxLength) raise_error(err::string_too_long);
    memory::StringStore& s = strings(r);
    s.allocate_for_owner(target, static_cast<uint16_t>(size.bytes()));
    io::get_text_block(screen(r), c.x1, c.y1, c.x2, c.y2, s.chars(target));
}

// TPUT x, y, a$
void prim_tput(Run& r) {
    const FarPtr block = pop_far(r);
    const int y = pop_coordinate(r);
    const int x = pop_coordinate(r);
    memory::StringStore& s = strings(r);
    memory::StringValue v = s.value(block);
    io::put_text_block(screen(r), x, y, v.chars, v.length);
    s.release_temporary(block);
}

// TTEXT x, y, s: the attribute rides in the high byte of y.
void prim_ttext(Run& r) {
    const FarPtr text = pop_far(r);
    const int32_t y = pop_int(r);
    const int x = pop_coordinate(r);
    auto attribute = static_cast<uint8_t>(y >> 8);
    if (attribute == 0) attribute = kDefaultPageAttribute;
    memory::StringStore& s = strings(r);
    memory::StringValue v = s.value(text);
    const uint32_t base = uint32_t{r.machine.video().mode().segment} * 16;
    io::write_page_text(r.machine.memory(), base, x, y & 0xFF, attribute, v.chars, v.length);
    s.release_temporary(text);
}

}  // namespace

void register_text_window_primitives(PrimitiveTable& t) {
    t.set(tok::tclip, prim_tclip);
    t.set(tok::tclip_rect, prim_tclip_rect);
    t.set(tok::tclip_off, prim_tclip_off);
    t.set(tok::tbox, prim_frame<false>);
    t.set(tok::tpbox, prim_frame<true>);
    t.set(tok::tget, prim_tget);
    t.set(tok::tput, prim_tput);
    t.set(tok::ttext, prim_ttext);
}

}  // namespace lyn::runtime
