// Windows of a running program: records, stacking order, visible rectangles,
// repainting and the window statements.
#include "runtime/core/run_windows.h"

#include <algorithm>
#include <memory>

#include "runtime/core/drag_box.h"
#include "errors/run_error.h"
#include "runtime/core/run_events.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime {

namespace {

using graphics::GraphicsState;
using gui::Box;

// Keeps a stack of overlapping windows over a desktop for one program run, and draws their frames
// on the graphics screen. The statements update the window records and the stacking order, redraw
// frames from them, and post redraw events so that the program can refill the contents. What lies
// on screen is derived each time by cutting the higher windows out of a box, so a record or place
// has to be updated before the repaint that depends on it. All functions share one WindowState per
// run, where the current window, which is the desktop or the top of the stack, is kept apart from
// the selected one that the field statements use.
constexpr uint16_t kDefaultKind = 0x2FF;

GraphicsState& gfx(Run& r) { return graphics::graphics(r); }
int char_height(Run& r) { return gfx(r).font_height; }
bool menu_bar_shown(Run& r) { return !events(r).bar.titles.empty(); }

// Window 0, the desktop, passes here; check_window refuses it for operations that need a frame or
// a place in the stack.
void check_number(int n) {
    if (n < 0 || n >= kWindows) raise_error(err::wrong_window);
}
void check_window(int n) {
    if (n < 1 || n >= kWindows) raise_error(err::wrong_window);
}

// The comparisons are strict, so boxes that only share an edge do not overlap: x 0 with width 10
// and x 10 are neighbours.
bool overlaps(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
// For boxes that do not overlap, the width or height comes out zero or negative, so callers test
// overlaps first or check the result for emptiness. {0,0,50,50} and {30,40,50,50} give
// {30,40,20,10}.
Box common(const Box& a, const Box& b) {
    const int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    const int x2 = std::min(a.x + a.width, b.x + b.width), y2 = std::min(a.y + a.height, b.y + b.height);
    return {x1, y1, x2 - x1, y2 - y1};
}

RedrawRect redraw_rect(const Box& b) {
    return {static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<int16_t>(b.width),
            static_cast<int16_t>(b.height)};
}

// The drawing state the frames change, kept around each frame operation.
struct SavedDrawing {
    graphics::Rect clip;
    int origin_x, origin_y;
    uint8_t colour, second_colour, write_mode;
    uint16_t line_pattern;
    std::array<uint8_t, 8> fill_pattern;
    int line_width;
};

// Saves the state before changing it, then sets up plain drawing in screen coordinates: origin 0,
// no clip, replace mode, solid lines and fill. Each call needs a matching restore_drawing, or the
// program's own drawing settings are lost.
SavedDrawing frame_drawing(GraphicsState& g) {
    SavedDrawing s{g.clip,       g.origin_x,     g.origin_y,     g.colour,    g.second_colour,
                   g.write_mode, g.line_pattern, g.fill_pattern, g.line_width};
    g.origin_x = g.origin_y = 0;
    graphics::clip_off(g);
    graphics::set_write_mode(g, graphics::kReplace);
    g.line_pattern = 0xFFFF;
    g.line_width = 1;
    g.fill_pattern.fill(0xFF);
    return s;
}

// The clip and write mode go back through their setters, the remaining fields by plain assignment.
void restore_drawing(GraphicsState& g, const SavedDrawing& s) {
    graphics::set_clip(g, s.clip.x1, s.clip.y1, s.clip.x2, s.clip.y2);
    g.origin_x = s.origin_x, g.origin_y = s.origin_y;
    g.colour = s.colour, g.second_colour = s.second_colour;
    graphics::set_write_mode(g, s.write_mode);
    g.line_pattern = s.line_pattern;
    g.fill_pattern = s.fill_pattern;
    g.line_width = s.line_width;
}

// A Box has a width and height while the clip takes inclusive corners, hence the - 1:
// {10,20,100,50} becomes 10,20 to 109,69.
void set_clip_box(GraphicsState& g, const Box& b) {
    graphics::set_clip(g, b.x, b.y, b.x + b.width - 1, b.y + b.height - 1);
}

// The layout is made from the full kind and the elements are hidden afterwards, so it matches the
// layout that gave the work area. Drawing and hit testing both use this result.
gui::FrameLayout shown_frame(Run& r, const WindowRecord& w) {
    gui::FrameLayout f = gui::layout_frame(w.outer, w.kind, char_height(r), w.sliders);
    gui::hide_elements(f, w.shown);
    return f;
}

// Draws window n's frame (n > 0), clipped to `area` when it is not empty.
void draw_window_frame(Run& r, int n, bool active, const Box* area = nullptr) {
    GraphicsState& g = gfx(r);
    if (g.text_mode || n == 0) return;
    mouse_hide(r);
    const WindowRecord& w = windows(r).records[static_cast<size_t>(n)];
    const SavedDrawing saved = frame_drawing(g);
    // The clip has to come after frame_drawing, which switches clipping off.
    if (area) set_clip_box(g, *area);
    gui::draw_frame(g, shown_frame(r, w), active, w.title, w.info);
    restore_drawing(g, saved);
}

// The desktop's pattern: every other pixel, in the second pair's colours.
void fill_desktop(Run& r, const Box& b) {
    GraphicsState& g = gfx(r);
    if (g.text_mode || b.empty()) return;
    const SavedDrawing saved = frame_drawing(g);
    // With 16 colours the mask is 15, which keeps the element colours within what the mode can
    // show.
    const auto mask = static_cast<uint8_t>(g.colours - 1);
    g.colour = static_cast<uint8_t>(g.element_colours[1][1] & mask);
    g.second_colour = static_cast<uint8_t>(g.element_colours[1][0] & mask);
    set_clip_box(g, b);
    for (int y = b.y; y < b.y + b.height; ++y) {
        // The span is cut to the clip by hand, with x2 exclusive while clip.x2 is inclusive.
        const int x1 = std::max(b.x, g.clip.x1), x2 = std::min(b.x + b.width, g.clip.x2 + 1);
        if (y < g.clip.y1 || y > g.clip.y2 || x1 >= x2) continue;
        // Spans draw only the 1-bits; the 0-bits take the second colour first.
        const uint8_t colour = g.colour;
        g.colour = g.second_colour;
        g.driver.span(g, x1, x2, y, 0xFF);
        g.colour = colour;
        // The pattern alternates with the screen row, not with the row inside the box, so pieces
        // filled separately continue the same pattern from row to row.
        g.driver.span(g, x1, x2, y, (y & 1) ? 0x55 : 0xAA);
    }
    restore_drawing(g, saved);
}

// Origin, clipping, PRINT area and CLIP #n follow the work area of window n.
void use_work_area(Run& r, int n) {
    GraphicsState& g = gfx(r);
    const Box& work = windows(r).records[static_cast<size_t>(n)].work;
    const graphics::Rect area{work.x, work.y, work.x + work.width - 1, work.y + work.height - 1};
    // The inclusive corners are stored per window as well, so the area stays known after another
    // window takes over the origin and clip.
    g.window_areas[static_cast<size_t>(n)] = area;
    g.origin_x = work.x;
    g.origin_y = work.y;
    set_clip_box(g, work);
    // Copied from the clip after it is set, so the PRINT area is exactly what set_clip made of the
    // box.
    g.text_window = g.clip;
}

// The place of window n in the stacking order, 0 when it has none.
int place_of(const WindowState& s, int n) {
    // Place 0 is left out of the search because 0 doubles as the answer for a window that is not
    // stacked.
    for (int p = 1; p < kWindows; ++p)
        if (s.places[static_cast<size_t>(p)] == n) return p;
    return 0;
}

// Window n leaves its place; those below move up and 0 enters at place 1.
void remove_from_order(WindowState& s, int n) {
    const int p = place_of(s, n);
    if (p == 0) return;
    // Runs from the window's place downward so that each value is read before it is overwritten.
    // With places 1 to 4 holding 0,3,1,2, removing window 1 leaves 0,0,3,2.
    for (int i = p; i > 1; --i) s.places[static_cast<size_t>(i)] = s.places[static_cast<size_t>(i - 1)];
    s.places[1] = 0;
}

// Taking n out first keeps it from appearing twice and guarantees a 0 at place 1, which is what
// the shift drops. Empty places therefore stay at the bottom. With 0,3,1,2, raising window 3 gives
// 0,0,1,2 and then 0,1,2,3.
void put_on_top(WindowState& s, int n) {
    remove_from_order(s, n);
    for (int i = 1; i < kWindows - 1; ++i) s.places[static_cast<size_t>(i)] = s.places[static_cast<size_t>(i + 1)];
    s.places[kWindows - 1] = n;
}

// Gives 0 when no window is stacked, which is also the desktop's number, so close_window can pass
// the result straight to make_current.
int top_of(const WindowState& s) { return s.places[kWindows - 1]; }

// The current window changes: its text cursor goes with its record.
void make_current(Run& r, int n) {
    WindowState& s = windows(r);
    GraphicsState& g = gfx(r);
    WindowRecord& old = s.records[static_cast<size_t>(s.current)];
    // The live cursor is in the graphics state, so it must be saved to the old record before the
    // new record's cursor replaces it. When n is already current, the cursor is saved and loaded
    // back unchanged.
    old.text_x = g.text_x, old.text_y = g.text_y;
    s.current = n;
    const WindowRecord& now = s.records[static_cast<size_t>(n)];
    g.text_x = now.text_x, g.text_y = now.text_y;
}

// The outer box is taken back from the layout rather than from the argument, so the record holds
// what the layout settled on. Setting shown to the whole kind brings back any elements hidden
// through field 13.
void lay_out(Run& r, WindowRecord& w, Box outer, uint16_t kind) {
    w.layout = gui::layout_frame(outer, kind, char_height(r), w.sliders);
    w.outer = w.layout.outer;
    w.work = w.layout.work;
    w.kind = kind;
    w.shown = kind;
    const graphics::Rect area{w.work.x, w.work.y, w.work.x + w.work.width - 1, w.work.y + w.work.height - 1};
    // The window number is worked out from the record's position in the array, so w must be a
    // reference into records and never a copy.
    gfx(r).window_areas[static_cast<size_t>(&w - windows(r).records.data())] = area;
}

// The opening steps, shared by OPENW, TOPW of a closed window and FULLW.
void open_frame(Run& r, int n, Box outer, uint16_t kind) {
    WindowState& s = windows(r);
    s.selected = n;
    // The old current window gets its inactive frame while s.current still names it; make_current
    // below changes that.
    if (s.current != 0) draw_window_frame(r, s.current, false);
    WindowRecord& w = s.records[static_cast<size_t>(n)];
    lay_out(r, w, outer, kind);
    draw_window_frame(r, n, true);
    make_current(r, n);
    // Has to follow make_current, which loads the cursor stored in the record. The first text row
    // ends at pixel height - 1, so a 16-pixel font starts with text_y 15.
    gfx(r).text_x = 0;
    gfx(r).text_y = char_height(r) - 1;
    put_on_top(s, n);
    s.open[static_cast<size_t>(n)] = true;
    // The frame drawing above restores the earlier origin and clip, so the new window's work area
    // is put in force only once drawing is done.
    use_work_area(r, n);
    post_redraw(r, redraw_rect(w.work));
}

// Splits the screen below the menu bar into quarters: bit 0 of n - 1 picks the column and bit 1
// the row. At 640 by 480 with a 16-pixel font, w is 319 and v is 229, so window 4 gets
// {319,250,319,229}.
Box default_place(Run& r, int n) {
    const GraphicsState& g = gfx(r);
    const int h = g.font_height;
    const int w = (g.width - 1) / 2, v = (g.height - 1 - (h + 5)) / 2;
    const int i = n - 1;
    return {(i & 1) ? w : 0, h + 5 + ((i & 2) ? v : 0), w, v};
}

Box desktop_work(Run& r) {
    const GraphicsState& g = gfx(r);
    const int strip = menu_bar_shown(r) ? g.font_height + 4 : 0;
    return {0, strip, g.width, g.height - strip};
}

// Every open window but the current one brings back what lies in `area`.
void repaint(Run& r, const Box& area) {
    WindowState& s = windows(r);
    mouse_hide(r);
    std::vector<Box> pieces;
    for (int n = kWindows - 1; n >= 0; --n) {
        if (!s.open[static_cast<size_t>(n)] || n == s.current) continue;
        // Windows are repaired with their whole frame, the desktop only in its work area, which
        // leaves the menu bar strip alone. Only frames and the desktop pattern are drawn here;
        // window contents are left to the redraw events that the callers post.
        window_visible_rects(r, n, n != 0, pieces);
        for (const Box& piece : pieces) {
            if (!overlaps(piece, area)) continue;
            const Box part = common(piece, area);
            if (n == 0)
                fill_desktop(r, part);
            else
                draw_window_frame(r, n, false, &part);
        }
    }
    // The current window's frame is drawn last and unclipped, since no stacked window lies above
    // it. The origin and clip then return to its work area.
    if (s.current != 0) draw_window_frame(r, s.current, true);
    use_work_area(r, s.current);
}

bool graphics_mode(Run& r) { return !gfx(r).text_mode; }

int current_window_of(Run& r) { return windows(r).current; }

// The range check comes first, so an impossible number raises wrong_window rather than
// window_not_topped.
void check_top(Run& r, int n) {
    check_window(n);
    if (windows(r).current != n) raise_error(err::window_not_topped);
}

// Parts of `old_box` outside `now`: a band above or below and one left or right.
void post_uncovered(Run& r, const Box& old_box, const Box& now) {
    if (!overlaps(old_box, now)) {
        post_redraw(r, redraw_rect(old_box));
        return;
    }
    // The bands above and below take the full width of the old box. {10,10,100,50} moved to
    // {30,20,100,50} posts {10,10,100,10} here and {10,20,20,40} for the left side.
    if (now.y > old_box.y) post_redraw(r, redraw_rect({old_box.x, old_box.y, old_box.width, now.y - old_box.y}));
    const int old_bottom = old_box.y + old_box.height, now_bottom = now.y + now.height;
    if (now_bottom < old_bottom)
        post_redraw(r, redraw_rect({old_box.x, now_bottom, old_box.width, old_bottom - now_bottom}));
    // The side pieces cover only the rows both boxes share, so they do not repeat the corners
    // already posted with the bands. A new box lying inside the old one posts up to four
    // rectangles.
    const int y1 = std::max(old_box.y, now.y), y2 = std::min(old_bottom, now_bottom);
    if (now.x > old_box.x) post_redraw(r, redraw_rect({old_box.x, y1, now.x - old_box.x, y2 - y1}));
    const int old_right = old_box.x + old_box.width, now_right = now.x + now.width;
    if (now_right < old_right) post_redraw(r, redraw_rect({now_right, y1, old_right - now_right, y2 - y1}));
}

// Copies the work area's pixels from one place to another in strips of rows.
void move_contents(Run& r, const Box& from, int to_x, int to_y) {
    GraphicsState& g = gfx(r);
    // Only pixels on the screen can be read, so the source is cut to it first; the uncut box still
    // gives the distance in dx and dy.
    const Box src = common(from, {0, 0, g.width, g.height});
    if (src.empty()) return;
    constexpr size_t kBuffer = 4096;
    std::vector<uint8_t> strip;
    // As many whole rows as fit in 4096 bytes at one byte per pixel: 13 rows for a width of 300.
    // At least one row is taken, however wide the box is.
    const int rows = std::max<int>(1, static_cast<int>(kBuffer / static_cast<size_t>(src.width)));
    const int dx = to_x - from.x, dy = to_y - from.y;
    // Copy in the order that never reads a row already overwritten.
    const bool down = dy > 0;
    for (int i = 0; i < src.height; i += rows) {
        const int count = std::min(rows, src.height - i);
        // Moving down, the strips are taken from the bottom upward; otherwise from the top
        // downward. A whole strip is read before any of it is written, so a purely sideways move
        // cannot damage its own source.
        const int y = down ? src.y + src.height - i - count : src.y + i;
        strip.resize(static_cast<size_t>(src.width * count));
        for (int row = 0; row < count; ++row)
            for (int x = 0; x < src.width; ++x)
                strip[static_cast<size_t>(row * src.width + x)] =
                    static_cast<uint8_t>(g.driver.get_pixel(g, src.x + x, y + row));
        const uint8_t mode = g.write_mode;
        // The pixels must replace what is there; a write mode left by the program, such as
        // exclusive-or, would mix them with the old picture.
        graphics::set_write_mode(g, graphics::kReplace);
        for (int row = 0; row < count; ++row)
            for (int x = 0; x < src.width; ++x) {
                const int px = src.x + x + dx, py = y + row + dy;
                // The target may lie partly off the screen, and those pixels are dropped.
                if (px >= 0 && py >= 0 && px < g.width && py < g.height)
                    g.driver.set_pixel(g, px, py, strip[static_cast<size_t>(row * src.width + x)]);
            }
        graphics::set_write_mode(g, mode);
    }
}

// Field 14 picks the ROM font of that height, when the adapter has one; field 15
// points the text at a font of the program's own, keeping the height.
void set_font(GraphicsState& g, int k, int32_t x) {
    if (k == 15) {
        g.font = FarPtr::from_u32(static_cast<uint32_t>(x));
        return;
    }
    const FarPtr font = x == 8 ? g.font_8x8 : x == 14 ? g.font_8x14 : x == 16 ? g.font_8x16 : FarPtr{};
    // A height other than 8, 14 or 16, or a font pointer that is null, leaves both the font and
    // its height as they were.
    if (font.is_null()) return;
    g.font = font;
    g.font_height = x;
}

}  // namespace

// The state is made on first use and owned by the run. reset_windows assigns into the same object,
// so a reference from here stays usable across a reset.
WindowState& windows(Run& r) {
    if (!r.windows) r.windows = std::make_shared<WindowState>();
    return *static_cast<WindowState*>(r.windows.get());
}

// The event poll and the mode change reach the windows through these function pointers, and a mode
// change ends in reset_windows.
void install_window_hooks() {
    current_window_hook = current_window_of;
    window_at_hook = window_at;
    window_hit_hook = hit_top_window;
    graphics::add_mode_change_hook(reset_windows);
}

void visible_rects(Box start, std::span<const Box> above, std::vector<Box>& out) {
    out.clear();
    if (start.empty()) return;
    // Pieces waiting, each with the index of the next window to take away.
    struct Piece {
        Box box;
        size_t next;
    };
    // The front piece is always handled first and its remainders go back to the front, so the
    // output follows the order of the cuts. That matters because GET FIRST and top_window both
    // rely on which rectangle comes first.
    std::vector<Piece> work{{start, 0}};
    while (!work.empty()) {
        Piece p = work.front();
        work.erase(work.begin());
        while (p.next < above.size() && !overlaps(p.box, above[p.next])) ++p.next;
        if (p.next == above.size()) {
            out.push_back(p.box);
            continue;
        }
        const Box& o = above[p.next];
        const Box i = common(p.box, o);
        const Box& b = p.box;
        // The bands above and below span the full width and the side pieces only the overlap's
        // height, so the parts never overlap. {0,0,100,100} less {20,30,40,50} gives {0,0,100,30},
        // {0,30,20,50}, {60,30,40,50} and {0,80,100,20}.
        const Box parts[4] = {
            {b.x, b.y, b.width, i.y - b.y},
            {b.x, i.y, i.x - b.x, i.height},
            {i.x + i.width, i.y, b.x + b.width - (i.x + i.width), i.height},
            {b.x, i.y + i.height, b.width, b.y + b.height - (i.y + i.height)},
        };
        // The pieces go on in order, ahead of what was waiting.
        std::vector<Piece> next;
        // Empty parts are dropped, so a piece that is wholly covered adds nothing. The rest start
        // at the next window, since this one is already cut out of them.
        for (const Box& part : parts)
            if (!part.empty()) next.push_back({part, p.next + 1});
        work.insert(work.begin(), next.begin(), next.end());
    }
}

void window_visible_rects(Run& r, int n, bool whole_frame, std::vector<Box>& out) {
    WindowState& s = windows(r);
    const WindowRecord& w = s.records[static_cast<size_t>(n)];
    std::array<Box, kWindows> above{};
    size_t count = 0;
    // For the desktop, every stacked window counts as lying above; for another window, only those
    // at higher places do. A window without a place skips the loop, so its box comes out uncut.
    for (int p = n == 0 ? 1 : place_of(s, n) + 1; p < kWindows && (n == 0 || place_of(s, n) != 0); ++p) {
        const int m = s.places[static_cast<size_t>(p)];
        if (m != 0 && s.open[static_cast<size_t>(m)]) above[count++] = s.records[static_cast<size_t>(m)].outer;
    }
    if (n != 0 && place_of(s, n) == 0) count = 0;
    visible_rects(whole_frame ? w.outer : w.work, std::span<const Box>(above.data(), count), out);
}

void open_window(Run& r, int n) {
    // The number is checked before the text mode test, so a wrong number raises its error in text
    // mode too.
    check_number(n);
    if (!graphics_mode(r)) return;
    WindowState& s = windows(r);
    if (n != 0 && s.open[static_cast<size_t>(n)]) {
        top_window(r, n);
        return;
    }
    top_window(r, n);
}

void open_window_at(Run& r, int n, Box outer, uint16_t kind) {
    check_window(n);
    if (!graphics_mode(r)) return;
    open_frame(r, n, outer, kind);
}

// Three cases follow: the desktop becomes current without any change to the stacking order, a
// closed window is opened at its default place, and an open one is raised.
void top_window(Run& r, int n) {
    check_number(n);
    if (!graphics_mode(r)) return;
    WindowState& s = windows(r);
    s.selected = n;
    if (n == 0) {
        if (s.current != 0) draw_window_frame(r, s.current, false);
        set_up_desktop(r);
        return;
    }
    if (s.current == n) return;
    if (!s.open[static_cast<size_t>(n)]) {
        open_frame(r, n, default_place(r, n), kDefaultKind);
        return;
    }
    std::vector<Box> before, after;
    // Must be taken before put_on_top, while the windows above still cover this one.
    window_visible_rects(r, n, false, before);
    if (s.current != 0) draw_window_frame(r, s.current, false);
    make_current(r, n);
    put_on_top(s, n);
    draw_window_frame(r, n, true);
    use_work_area(r, n);
    window_visible_rects(r, n, false, after);
    const Box first_before = before.empty() ? Box{} : before.front();
    const Box first_after = after.empty() ? Box{} : after.front();
    // Once on top, the work area is a single piece, and any overlap would have made the earlier
    // first piece smaller or absent. Comparing the first pieces is therefore enough to tell
    // whether hidden contents have come into view.
    if (!(first_before == first_after)) post_redraw(r, redraw_rect(s.records[static_cast<size_t>(n)].work));
}

void close_window(Run& r, int n) {
    check_number(n);
    GraphicsState& g = gfx(r);
    // For the desktop, or in text mode, nothing is closed; only the origin and clipping are
    // dropped.
    if (n == 0 || g.text_mode) {
        g.origin_x = g.origin_y = 0;
        graphics::clip_off(g);
        return;
    }
    WindowState& s = windows(r);
    // A window without a place is not open, so closing it twice does nothing.
    if (place_of(s, n) == 0) return;
    s.open[static_cast<size_t>(n)] = false;
    remove_from_order(s, n);
    // Runs after the window has left the order, so top_of gives the window that was beneath it, or
    // 0 for the desktop.
    make_current(r, top_of(s));
    const Box area = s.records[static_cast<size_t>(n)].outer;
    post_redraw(r, redraw_rect(area));
    repaint(r, area);
}

void move_window(Run& r, int n, int x, int y) {
    check_window(n);
    if (!graphics_mode(r)) return;
    check_top(r, n);
    WindowState& s = windows(r);
    WindowRecord& w = s.records[static_cast<size_t>(n)];
    // Keeps the title reachable below the menu bar: with a 16-pixel font, y is at least 21.
    if (menu_bar_shown(r)) y = std::max(y, char_height(r) + 5);
    const Box old_outer = w.outer, old_work = w.work;
    if (old_outer.x == x && old_outer.y == y) return;
    mouse_hide(r);
    // The pixels are copied while the old position is still in force, and only the work area is
    // moved. The frame is drawn afresh by repaint at the end.
    move_contents(r, old_work, old_work.x + x - old_outer.x, old_work.y + y - old_outer.y);
    lay_out(r, w, {x, y, old_outer.width, old_outer.height}, w.kind);
    use_work_area(r, n);
    post_uncovered(r, old_outer, w.outer);
    // Contents that came from off the screen are the program's to redraw.
    GraphicsState& g = gfx(r);
    const Box screen{0, 0, g.width, g.height};
    const Box on_screen = common(old_outer, screen);
    if (!(on_screen == old_outer)) {
        // This is where the part that had been visible now lies. On a 640-wide screen, a 100-wide
        // window moved from x -30 to 50 had 70 visible columns, now at x 80, so the 30 columns
        // from x 50 are posted for redrawing.
        const Box moved{on_screen.x + x - old_outer.x, on_screen.y + y - old_outer.y, on_screen.width,
                        on_screen.height};
        post_uncovered(r, w.outer, moved);
    }
    // Comes after lay_out, because the pieces of the lower windows are cut by this window's new
    // box.
    repaint(r, old_outer);
}

void size_window(Run& r, int n, int width, int height) {
    check_window(n);
    if (!graphics_mode(r)) return;
    check_top(r, n);
    WindowState& s = windows(r);
    WindowRecord& w = s.records[static_cast<size_t>(n)];
    const Box old_outer = w.outer;
    mouse_hide(r);
    // The new size must be recorded before repaint, so that windows behind a shrunken edge count
    // as visible there.
    lay_out(r, w, {old_outer.x, old_outer.y, width, height}, w.kind);
    repaint(r, old_outer);
    // One rectangle covers both sizes: going from 200 by 100 to 150 by 120 posts 200 by 120.
    post_redraw(r, redraw_rect({old_outer.x, old_outer.y, std::max(old_outer.width, w.outer.width),
                                std::max(old_outer.height, w.outer.height)}));
}

void full_window(Run& r, int n) {
    check_number(n);
    if (!graphics_mode(r)) return;
    if (n == 0) {
        top_window(r, 0);
        return;
    }
    WindowRecord& w = windows(r).records[static_cast<size_t>(n)];
    // An open window keeps its own elements when it grows to the full work area; a closed one is
    // opened with the default kind.
    const uint16_t kind = windows(r).open[static_cast<size_t>(n)] ? w.kind : kDefaultKind;
    open_frame(r, n, desktop_work(r), kind);
}

void clear_window(Run& r, int n) {
    check_number(n);
    if (!graphics_mode(r)) return;
    WindowState& s = windows(r);
    if (!s.open[static_cast<size_t>(n)]) return;
    mouse_hide(r);
    std::vector<Box> pieces;
    // Only the visible pieces are cleared, so windows lying above keep their pixels.
    window_visible_rects(r, n, false, pieces);
    GraphicsState& g = gfx(r);
    for (const Box& piece : pieces) {
        if (n == 0) {
            fill_desktop(r, piece);
            continue;
        }
        const SavedDrawing saved = frame_drawing(g);
        set_clip_box(g, piece);
        // The background colour becomes the drawing colour, because a span paints its 1-bits in
        // g.colour. restore_drawing undoes this after each piece.
        g.colour = saved.second_colour;
        for (int y = piece.y; y < piece.y + piece.height; ++y)
            g.driver.span(g, piece.x, piece.x + piece.width, y, 0xFF);
        restore_drawing(g, saved);
    }
    // The current window's cursor is live in the graphics state, the others' rest in their records
    // until make_current loads them.
    if (n == s.current)
        g.text_x = 0, g.text_y = g.font_height - 1;
    else
        s.records[static_cast<size_t>(n)].text_x = 0, s.records[static_cast<size_t>(n)].text_y = g.font_height - 1;
}

void select_window(Run& r, int n) {
    check_number(n);
    if (!graphics_mode(r)) return;
    // Output and the field statements turn to window n, but the current window and the stacking
    // order stay as they are.
    windows(r).selected = n;
    use_work_area(r, n);
}

void set_window_text(Run& r, int n, std::string_view text, bool info) {
    check_window(n);
    WindowState& s = windows(r);
    WindowRecord& w = s.records[static_cast<size_t>(n)];
    (info ? w.info : w.title).assign(text);
    // The text is stored in either mode and for any window; one that is not current shows it the
    // next time its frame is drawn.
    if (graphics_mode(r) && n == s.current) draw_window_frame(r, n, true);
}

int32_t window_field(Run& r, int k) {
    WindowState& s = windows(r);
    const WindowRecord& w = s.records[static_cast<size_t>(s.selected)];
    GraphicsState& g = gfx(r);
    switch (k) {
        case 0: return w.outer.x;
        case 1: return w.outer.y;
        case 2: return w.outer.width;
        case 3: return w.outer.height;
        case 4: return w.work.x;
        case 5: return w.work.y;
        case 6: return w.work.width;
        case 7: return w.work.height;
        case 8:
        case 9:
        case 10:
        case 11: return w.sliders[static_cast<size_t>(k - 8)];
        case 12: return w.kind;
        case 13: return w.shown;
        case 14: return g.font_height;
        case 15: return static_cast<int32_t>(g.font.as_u32());
        case 16:
        case 17:
        case 18:
        // Counts down from the top: field 16 reads place 4, the top window, and field 19 reads
        // place 1. An empty place gives 0.
        case 19: return s.places[static_cast<size_t>(kWindows - 1 - (k - 16))];
        default: return 0;
    }
}

void set_window_field(Run& r, int k, int32_t x) {
    WindowState& s = windows(r);
    WindowRecord& w = s.records[static_cast<size_t>(s.selected)];
    if (k >= 8 && k <= 11)
        w.sliders[static_cast<size_t>(k - 8)] = std::clamp<int32_t>(x, 0, 1000);
    else if (k == 13)
        w.shown = static_cast<uint16_t>(x & w.kind);
    else if (k == 14 || k == 15) {
        // The font belongs to the graphics state rather than to the window, so these fields return
        // before the layout and frame are touched.
        set_font(gfx(r), k, x);
        return;
    } else
        return;
    w.layout = gui::layout_frame(w.outer, w.kind, char_height(r), w.sliders);
    if (graphics_mode(r) && s.selected == s.current && s.selected != 0) draw_window_frame(r, s.selected, true);
}

int window_at(Run& r, int x, int y) {
    WindowState& s = windows(r);
    // Searches from the top down, so where windows overlap the uppermost wins. Closed windows have
    // no place and cannot be found.
    for (int p = kWindows - 1; p >= 1; --p) {
        const int n = s.places[static_cast<size_t>(p)];
        if (n != 0 && s.records[static_cast<size_t>(n)].outer.contains(x, y)) return n;
    }
    return 0;
}

Box first_visible(Run& r, int n) {
    check_number(n);
    WindowState& s = windows(r);
    // The run has one list, so each call replaces the one before, even for another window. The
    // list is a snapshot: moving or topping windows later does not change what next_visible
    // returns. A closed window leaves it empty.
    s.rects.clear();
    s.rect_read = 0;
    if (s.open[static_cast<size_t>(n)]) window_visible_rects(r, n, false, s.rects);
    return next_visible(r);
}

Box next_visible(Run& r) {
    WindowState& s = windows(r);
    if (s.rect_read >= s.rects.size()) return {};
    return s.rects[s.rect_read++];
}

void set_up_desktop(Run& r) {
    WindowState& s = windows(r);
    GraphicsState& g = gfx(r);
    WindowRecord& d = s.records[0];
    d.outer = {0, 0, g.width, g.height};
    d.work = desktop_work(r);
    g.window_areas[0] = {d.work.x, d.work.y, d.work.x + d.work.width - 1, d.work.y + d.work.height - 1};
    make_current(r, 0);
    // In text mode only the records are filled in; the origin and clip are left alone.
    if (!g.text_mode) use_work_area(r, 0);
}

void reset_windows(Run& r) {
    WindowState& s = windows(r);
    // The fresh state has the desktop open and no places taken, and set_up_desktop then measures
    // the screen as it is now.
    s = WindowState{};
    set_up_desktop(r);
}

int hit_top_window(Run& r, int x, int y, uint16_t& value1, uint16_t& value2) {
    WindowState& s = windows(r);
    // Only the left button works the frame (word 4 holds the poll's buttons);
    // other buttons count as presses beside it.
    if (s.current == 0 || !graphics_mode(r) || !(events(r).buffer[4] & 1)) return 0;
    WindowRecord& w = s.records[static_cast<size_t>(s.current)];
    // Tests the frame as it is shown, with hidden elements already taken out. The drags below only
    // report new values; the window's record is not changed here.
    const gui::FrameLayout f = shown_frame(r, w);
    const int code = gui::hit_test(f, x, y);
    GraphicsState& g = gfx(r);
    switch (code) {
        case gui::frame_hit::kMove: {
            const int top = menu_bar_shown(r) ? char_height(r) + 5 : 0;
            // Sideways the outline may leave the screen; upward it stops at the menu bar.
            DragBounds bounds{-w.outer.width + 8, top, g.width + 2 * w.outer.width - 16, g.height - top};
            const DragBox box = drag_box(r, w.outer.x, w.outer.y, w.outer.width, w.outer.height, bounds);
            value1 = static_cast<uint16_t>(box.left);
            value2 = static_cast<uint16_t>(box.top);
            break;
        }
        case gui::frame_hit::kSize: {
            // Laying out a box of size 0 by 0 yields the smallest outer box for the elements
            // shown, used as the lower limit of the drag.
            const gui::FrameLayout least =
                gui::layout_frame({w.outer.x, w.outer.y, 0, 0}, w.shown, char_height(r), w.sliders);
            int width = 0, height = 0;
            // The box's corner pixel is its last one: sizes are one more than the spans.
            rubber_box(r, w.outer.x, w.outer.y, least.outer.width - 1, least.outer.height - 1, width, height);
            value1 = static_cast<uint16_t>(width + 1);
            value2 = static_cast<uint16_t>(height + 1);
            break;
        }
        case gui::frame_hit::kVSlider: {
            const DragBox box = drag_box(r, f.v_slider.x, f.v_slider.y, f.v_slider.width, f.v_slider.height,
                                         {f.v_track.x, f.v_track.y, f.v_track.width, f.v_track.height});
            // The drag works in screen pixels, so the track's start is subtracted before the
            // offset is turned into a slider position.
            value1 =
                static_cast<uint16_t>(gui::slider_position(f.v_track.height, f.v_slider.height, box.top - f.v_track.y));
            break;
        }
        case gui::frame_hit::kHSlider: {
            const DragBox box = drag_box(r, f.h_slider.x, f.h_slider.y, f.h_slider.width, f.h_slider.height,
                                         {f.h_track.x, f.h_track.y, f.h_track.width, f.h_track.height});
            value1 =
                static_cast<uint16_t>(gui::slider_position(f.h_track.width, f.h_slider.width, box.left - f.h_track.x));
            break;
        }
        default: break;
    }
    return code;
}

}  // namespace lyn::runtime
