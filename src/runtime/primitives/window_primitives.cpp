// The window statements: OPENW, CLOSEW, TOPW, FULLW, MOVEW, SIZEW, WIN,
// CLEAR #n, TITLEW, INFOW, WIND GET / SET, WIND_FIND, RC_INTERSECT and
// GET FIRST / NEXT.
#include <algorithm>

#include "errors/run_error.h"
#include "runtime/core/run_state.h"
#include "runtime/core/run_windows.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

int pop_window(Run& r) { return static_cast<int>(pop_int(r)); }

void prim_openw(Run& r) { open_window(r, pop_window(r)); }
void prim_openw_rect(Run& r) {
    const auto kind = static_cast<uint16_t>(pop_int(r));
    const int h = pop_int(r), w = pop_int(r), y = pop_int(r), x = pop_int(r);
    open_window_at(r, pop_window(r), {x, y, w, h}, kind);
}
void prim_closew(Run& r) { close_window(r, pop_window(r)); }
void prim_topw(Run& r) { top_window(r, pop_window(r)); }
void prim_fullw(Run& r) { full_window(r, pop_window(r)); }
void prim_win(Run& r) { select_window(r, pop_window(r)); }
void prim_clearw(Run& r) { clear_window(r, pop_window(r)); }
void prim_movew(Run& r) {
    const int y = pop_int(r), x = pop_int(r);
    move_window(r, pop_window(r), x, y);
}
void prim_sizew(Run& r) {
    const int h = pop_int(r), w = pop_int(r);
    size_window(r, pop_window(r), w, h);
}

void window_text(Run& r, bool info) {
    if (!r.strings) raise_error(err::function_number_wrong);
    memory::StringStore& s = *r.strings;
    const FarPtr descriptor = pop_far(r);
    const int n = pop_window(r);
    const memory::StringValue v = s.value(descriptor);
    // The text is copied before the temporary goes, and before a bad number raises.
    const std::string text(reinterpret_cast<const char*>(v.chars), v.length);
    s.release_temporary(descriptor);
    set_window_text(r, n, text, info);
}
void prim_titlew(Run& r) { window_text(r, false); }
void prim_infow(Run& r) { window_text(r, true); }

void prim_wind_get(Run& r) { push_int(r, window_field(r, pop_int(r))); }
void prim_wind_set(Run& r) {
    const int32_t x = pop_int(r);
    set_window_field(r, pop_int(r), x);
}
void prim_wind_find(Run& r) {
    const int y = pop_int(r), x = pop_int(r);
    push_int(r, window_at(r, x, y));
}

// Four results for targets stored first to last: x ends on top.
void push_box(Run& r, const gui::Box& b) {
    push_int(r, b.height);
    push_int(r, b.width);
    push_int(r, b.y);
    push_int(r, b.x);
}

void prim_rc_intersect(Run& r) {
    const int h2 = pop_int(r), w2 = pop_int(r), y2 = pop_int(r), x2 = pop_int(r);
    const int h1 = pop_int(r), w1 = pop_int(r), y1 = pop_int(r), x1 = pop_int(r);
    const int x = std::max(x1, x2), y = std::max(y1, y2);
    const int w = std::min(x1 + w1, x2 + w2) - x, h = std::min(y1 + h1, y2 + h2) - y;
    // The four stores that follow take 32-bit results (a double target
    // converts first); the flag is a real.
    push_real(r, w >= 0 && h >= 0 ? -1.0 : 0.0);
    push_int(r, h);
    push_int(r, w);
    push_int(r, y);
    push_int(r, x);
}

void prim_get_first(Run& r) { push_box(r, first_visible(r, pop_window(r))); }
void prim_get_next(Run& r) { push_box(r, next_visible(r)); }

}  // namespace

void register_window_primitives(PrimitiveTable& t) {
    t.set(tok::openw, prim_openw);
    t.set(tok::openw_rect, prim_openw_rect);
    t.set(tok::closew, prim_closew);
    t.set(tok::topw, prim_topw);
    t.set(tok::fullw, prim_fullw);
    t.set(tok::win, prim_win);
    t.set(tok::clearw, prim_clearw);
    t.set(tok::movew, prim_movew);
    t.set(tok::sizew, prim_sizew);
    t.set(tok::titlew, prim_titlew);
    t.set(tok::infow, prim_infow);
    t.set(tok::wind_get, prim_wind_get);
    t.set(tok::wind_set, prim_wind_set);
    t.set(tok::wind_find, prim_wind_find);
    t.set(tok::rc_intersect, prim_rc_intersect);
    t.set(tok::get_first, prim_get_first);
    t.set(tok::get_next, prim_get_next);
    install_window_hooks();
}

}  // namespace lyn::runtime
