// Drawing statements: LINE, DRAW TO, the boxes, circles, ellipses and arcs,
// CURVE, POLYLINE, POLYFILL, DEFLINE, DEFFILL, BOUNDARY, FILL, GET, PUT,
// GETSIZE, the turtle's DRAW strings, SETDRAW and DRAW(n).
//
// Arguments arrive as 32-bit integers (reals for the turtle) and are used by
// their low 16 bits; the drawing origin is added in 16-bit arithmetic. The
// geometry (runtime/graphics/geometry.h) draws through a surface made from the
// current mode's driver table; text modes draw nothing.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/graphics/draw_styles.h"
#include "runtime/graphics/flood_fill.h"
#include "runtime/graphics/geometry.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/graphics/screen_blocks.h"
#include "runtime/graphics/turtle_commands.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/ems_screen.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace gfx = lyn::runtime::graphics;
namespace mem = lyn::runtime::memory;
using gfx::GraphicsState;
using gfx::Point;

// Each drawing handler pops its arguments from the run's stack, last one first, shifts program
// coordinates by the drawing origin, and draws through a Surface built afresh from the graphics
// state. Clip, line and fill settings are copied into that surface when it is made, while its
// callbacks read colours and write mode from the live state as pixels are written. Point lists,
// block bytes and turtle commands pass through buffers in one DrawingState per run, so their
// contents last until the next statement that uses them. In text modes the handlers still take
// their arguments off the stack and release temporary strings.
constexpr uint32_t kMaxPolygonPoints = 1024;

// What the drawing statements keep beside the graphics state.
struct DrawingState {
    // Set by BOUNDARY and switched off by clear_drawing, which leaves the two colours as they
    // were.
    bool boundary = false;
    uint8_t boundary_colour = 0;
    // Stands in for second_colour while an outline is drawn, so it shows where a line pattern has
    // gaps and the driver class writes them.
    uint8_t boundary_second = 0;
    // Keeps its position and heading from one DRAW string to the next.
    gfx::Turtle turtle;
    // Scratch list for rounded boxes, ellipses, curves and polygons; the filled forms read it
    // twice, for the fill and then the outline.
    gfx::PointList points;
    std::vector<uint8_t> block;     // GET's string and PUT's copy
    std::vector<uint8_t> commands;  // a turtle string being run
};

// Creates the state on first use. The cast back holds because the object stored here is a
// DrawingState, and make_shared has recorded the matching deleter.
DrawingState& drawing(Run& r) {
    if (!r.drawing) r.drawing = std::make_shared<DrawingState>();
    return *static_cast<DrawingState*>(r.drawing.get());
}

mem::StringStore& S(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536 and 65537 becomes 1.
int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int16_t pop16(Run& r) { return low16(pop_int(r)); }
// Callers add in int, which cannot overflow for 16-bit terms, and the sum wraps here: 32767 + 1
// gives -32768.
Point at(int x, int y) { return {low16(x), low16(y)}; }
// A program coordinate pair on the screen.
Point screen_point(const GraphicsState& g, int x, int y) { return at(x + g.origin_x, y + g.origin_y); }

// ==== The surface over the driver table ====

bool uses_second_colour(gfx::DriverClass c) { return c == gfx::DriverClass::Planar || c == gfx::DriverClass::Vga256; }

// A pixel that is off in the pattern is painted in the second colour on Planar and Vga256; on
// other driver classes it is skipped, so the screen shows through.
void surface_pixel(void* c, int x, int y, bool on) {
    auto& g = *static_cast<GraphicsState*>(c);
    if (on)
        g.driver.set_pixel(g, x, y, g.colour);
    else if (uses_second_colour(g.driver_class))
        g.driver.set_pixel(g, x, y, g.second_colour);
}
void surface_span(void* c, int x1, int x2, int y, uint8_t pattern) {
    auto& g = *static_cast<GraphicsState*>(c);
    g.driver.span(g, x1, x2, y, pattern);
}
int surface_read(void* c, int x, int y) {
    auto& g = *static_cast<GraphicsState*>(c);
    return g.driver.get_pixel(g, x, y);
}
// PUT's writes: the caller has switched the write mode to replace.
void surface_write(void* c, int x, int y, int value) {
    auto& g = *static_cast<GraphicsState*>(c);
    g.driver.set_pixel(g, x, y, value);
}

// The surface points at g and must not outlive it. A clip, line or fill setting changed in g
// afterwards does not reach a surface already made, but a colour change does, since the callbacks
// look it up through the context.
gfx::Surface surface_of(GraphicsState& g) {
    gfx::Surface s;
    s.context = &g;
    s.pixel = surface_pixel;
    s.span = surface_span;
    s.read = surface_read;
    s.write = surface_write;
    s.clip_x1 = g.clip.x1, s.clip_y1 = g.clip.y1, s.clip_x2 = g.clip.x2, s.clip_y2 = g.clip.y2;
    s.screen_width = g.width, s.screen_height = g.height;
    s.line_pattern = g.line_pattern;
    s.line_width = static_cast<uint16_t>(g.line_width);
    s.cap = static_cast<int16_t>(g.cap_style);
    s.join = static_cast<int16_t>(g.join_style);
    s.fill = g.fill_pattern;
    return s;
}

// The graphics state when the mode draws at all.
GraphicsState* drawable(Run& r) {
    // A null result means text mode. Callers that test it before popping must discard their
    // arguments themselves with drop.
    GraphicsState& g = gfx::graphics(r);
    return g.text_mode ? nullptr : &g;
}

// Filled shapes write through the EGA bracket of entries 13 and 14.
void fill_points(GraphicsState& g, gfx::Surface& s, std::span<Point> points) {
    // The direct bracket must be closed on both ways out, so an error from the filler is caught,
    // the driver restored, and the error passed on.
    g.driver.prepare_direct(g);
    try {
        // The filler gets a writable span and may change the points, so callers hand it the
        // scratch list, not data they need untouched.
        gfx::fill_polygon(s, points);
    } catch (...) {
        g.driver.restore_direct(g);
        throw;
    }
    g.driver.restore_direct(g);
}

// The outline of a filled shape in the boundary colours, when BOUNDARY asks for one.
void boundary_outline(Run& r, GraphicsState& g, std::span<const Point> points) {
    DrawingState& d = drawing(r);
    if (!d.boundary) return;
    // surface_pixel takes its colours from the graphics state, so the boundary colours have to be
    // swapped in there and the program's own put back after the outline.
    uint8_t colour = g.colour, second = g.second_colour;
    g.colour = d.boundary_colour, g.second_colour = d.boundary_second;
    // Made from the current state, so DEFLINE's pattern, width, caps and joins apply to the
    // outline as well.
    gfx::Surface s = surface_of(g);
    gfx::polyline(s, points);
    g.colour = colour, g.second_colour = second;
}

// ==== Points and lines ====

// The last point (PLOT, LINE, DRAW) is kept in the graphics state, without the origin.
void set_last(Run& r, int x, int y) {
    GraphicsState& g = gfx::graphics(r);
    g.last_x = x, g.last_y = y;
}

void prim_line(Run& r) {
    // The declarators are evaluated left to right, which matches the stack: y2 lies on top and x1
    // deepest.
    int16_t y2 = pop16(r), x2 = pop16(r), y1 = pop16(r), x1 = pop16(r);
    // Recorded before the text mode test, so the last point moves even when nothing is drawn.
    set_last(r, x2, y2);
    GraphicsState* g = drawable(r);
    if (!g) return;
    gfx::Surface s = surface_of(*g);
    gfx::line(s, screen_point(*g, x1, y1), screen_point(*g, x2, y2));
}

void prim_draw_to(Run& r) {
    int16_t y = pop16(r), x = pop16(r);
    GraphicsState& state = gfx::graphics(r);
    // The old last point must be read before set_last overwrites it, or the line would start at
    // its own end.
    Point from = at(state.last_x, state.last_y);
    set_last(r, x, y);
    GraphicsState* g = drawable(r);
    if (!g) return;
    gfx::Surface s = surface_of(*g);
    // The origin is added to both ends now, so a start point recorded under an earlier origin
    // moves with the current one.
    gfx::line(s, screen_point(*g, from.x, from.y), screen_point(*g, x, y));
}

// ==== Rectangles ====

struct Corners {
    // Holds 16-bit values in int, so a width such as 32767 - (-32768) + 1 = 65536 can be computed
    // without overflow. The corners stay in the order the program gave them.
    int x1, y1, x2, y2;
};

Corners pop_corners(Run& r, const GraphicsState& g) {
    int16_t y2 = pop16(r), x2 = pop16(r), y1 = pop16(r), x1 = pop16(r);
    Point a = screen_point(g, x1, y1), b = screen_point(g, x2, y2);
    return {a.x, a.y, b.x, b.y};
}

// The statement's arguments leave the stack even when nothing is drawn.
template <int Count>
void drop(Run& r) {
    // Each argument takes an 8-byte slot and popping lowers sp, so drop<4> moves it down by 32
    // bytes.
    r.sp -= 8 * Count;
}

void prim_box(Run& r) {
    GraphicsState* g = drawable(r);
    if (!g) return drop<4>(r);
    Corners c = pop_corners(r, *g);
    gfx::Surface s = surface_of(*g);
    gfx::box(s, c.x1, c.y1, c.x2, c.y2);
}

void prim_pbox(Run& r) {
    GraphicsState* g = drawable(r);
    if (!g) return drop<4>(r);
    Corners c = pop_corners(r, *g);
    gfx::Surface s = surface_of(*g);
    // The rectangle goes straight from its corners to the filler without a point list, so it opens
    // the direct bracket itself instead of using fill_points.
    g->driver.prepare_direct(*g);
    gfx::fill_rectangle(s, c.x1, c.y1, c.x2, c.y2);
    g->driver.restore_direct(*g);
}

// Both forms share one set of corner points; Filled decides whether they are filled as a polygon
// or joined as a line.
template <bool Filled>
void prim_rounded_box(Run& r) {
    GraphicsState* g = drawable(r);
    if (!g) return drop<4>(r);
    Corners c = pop_corners(r, *g);
    DrawingState& d = drawing(r);
    gfx::rounded_box_points(d.points, c.x1, c.y1, c.x2, c.y2);
    gfx::Surface s = surface_of(*g);
    if (Filled)
        fill_points(*g, s, d.points);
    else
        gfx::polyline(s, d.points);
}

// ==== Circles, ellipses, arcs ====

// CIRCLE / ELLIPSE and their filled forms, with or without the two angles.
template <bool Filled, bool Ellipse, bool Angles>
void prim_ellipse(Run& r) {
    // The template flags fix how many slots are popped: 3 for a circle, 4 for an ellipse, and 2
    // more with angles. All are taken before the mode test, so no drop is needed.
    int a2 = 0, a1 = 0;
    if (Angles) a2 = pop16(r), a1 = pop16(r);
    int ry = pop16(r);
    // A circle has one radius on the stack and uses it for both axes; a second pop would take the
    // centre's y.
    int rx = Ellipse ? pop16(r) : ry;
    int16_t y = pop16(r), x = pop16(r);
    GraphicsState* g = drawable(r);
    if (!g) return;
    Point centre = screen_point(*g, x, y);
    DrawingState& d = drawing(r);
    gfx::Surface s = surface_of(*g);
    if (!Filled) {
        // The outline has its own point builder, separate from the sector used for filling,
        // because an arc drawn as a line need not be a closed shape.
        gfx::ellipse_outline_points(d.points, centre.x, centre.y, rx, ry, Angles, a1, a2);
        return gfx::polyline(s, d.points);
    }
    gfx::ellipse_sector_points(d.points, centre.x, centre.y, rx, ry, Angles, a1, a2);
    // The list ends where it starts, so the filler's closing leaves it as it is for the outline.
    fill_points(*g, s, d.points);
    boundary_outline(r, *g, d.points);
}

void prim_curve(Run& r) {
    Point control[4];
    // The last control point lies on top of the stack, so the array is filled from index 3 down to
    // 0.
    for (int k = 3; k >= 0; --k) {
        int16_t y = pop16(r), x = pop16(r);
        control[k] = at(x, y);
    }
    GraphicsState* g = drawable(r);
    if (!g) return;
    for (Point& p : control) p = screen_point(*g, p.x, p.y);
    DrawingState& d = drawing(r);
    gfx::curve_points(d.points, control);
    gfx::Surface s = surface_of(*g);
    gfx::polyline(s, d.points);
}

// ==== POLYLINE, POLYFILL: n, x(), y(), ox, oy ====

// An element of a point array by its low 16 bits.
int16_t element16(mem::ElementType type, const uint8_t* p) {
    switch (type) {
        case mem::ElementType::Double: {
            // The fraction is cut towards zero, then fmod brings the value within 2^32 so that the
            // integer casts are defined. 4294967301.7 becomes 4294967301, then 5; -70000.5 becomes
            // -70000, whose low 16 bits read as -4464. Infinities and NaN give 0.
            double v = std::trunc(load_real(p));
            return std::isfinite(v) ? low16(static_cast<int32_t>(static_cast<int64_t>(std::fmod(v, 4294967296.0))))
                                    : int16_t{0};
        }
        case mem::ElementType::Int32: return low16(load32(p));
        case mem::ElementType::Int16: return load16s(p);
        // Bytes are unsigned: 200 stays 200 and does not turn negative.
        case mem::ElementType::Byte: return static_cast<int16_t>(*p);
        default: raise_error(err::array_type_error);
    }
}

struct PointArray {
    FarPtr descriptor;
    mem::ElementType type;
};

PointArray pop_point_array(Run& r) {
    // The element type shares the slot with the far pointer, so it must be read before pop_far
    // moves sp.
    auto type = static_cast<uint32_t>(load32(r.sp + 4));
    FarPtr descriptor = pop_far(r);
    // Compared unsigned, so a negative code fails too; the check has to precede the cast to the
    // enumeration.
    if (type > 4) raise_error(err::array_type_error);
    return {descriptor, static_cast<mem::ElementType>(type)};
}

// Every element index below n is covered by these checks, which point_element relies on and does
// not repeat.
void check_point_array(Run& r, const PointArray& a, uint32_t n) {
    machine::AddressSpace& memory = r.machine.memory();
    if (mem::array_dimensions(memory, a.descriptor) != 1) raise_error(err::not_one_dimension);
    if (a.type == mem::ElementType::Boolean) raise_error(err::array_type_error);
    // With one dimension, the first entry of the size table is the element count.
    auto count = static_cast<uint32_t>(load32(memory.raw(a.descriptor) + mem::array_descriptor::kSizes));
    if (count < n) raise_error(err::array_too_small);
}

int16_t point_element(Run& r, const PointArray& a, uint32_t i) {
    machine::AddressSpace& memory = r.machine.memory();
    FarPtr p = mem::element_address(memory, a.descriptor, i, a.type);
    return element16(a.type, memory.raw(p));
}

// Reads the program's points into the point list; false when there are none.
bool pop_polygon(Run& r, DrawingState& d, GraphicsState* g) {
    // The stack holds n deepest, then the x array, the y array, ox and oy.
    int16_t oy = pop16(r), ox = pop16(r);
    PointArray ys = pop_point_array(r), xs = pop_point_array(r);
    auto n = static_cast<uint32_t>(pop_int(r));
    // n is unsigned here, so a negative count such as -1 becomes 4294967295 and is refused along
    // with counts above 1024.
    if (n > kMaxPolygonPoints) raise_error(err::polygon_too_complex);
    // Returns before the arrays are looked at, so with n = 0 their dimensions and sizes do not
    // matter.
    if (n == 0) return false;
    check_point_array(r, xs, n);
    check_point_array(r, ys, n);
    // Tested after the array checks, so a bad array raises its error in text modes as well.
    if (!g) return false;
    d.points.clear();
    for (uint32_t i = 0; i < n; ++i)
        d.points.push_back(screen_point(*g, point_element(r, xs, i) + ox, point_element(r, ys, i) + oy));
    return true;
}

void prim_polyline(Run& r) {
    GraphicsState* g = drawable(r);
    DrawingState& d = drawing(r);
    // A true result also means g is not null, which the dereference below depends on.
    if (!pop_polygon(r, d, g)) return;
    gfx::Surface s = surface_of(*g);
    gfx::polyline(s, d.points);
}

void prim_polyfill(Run& r) {
    GraphicsState* g = drawable(r);
    DrawingState& d = drawing(r);
    if (!pop_polygon(r, d, g)) return;
    gfx::Surface s = surface_of(*g);
    fill_points(*g, s, d.points);
    // Drawn after the fill so that the outline lies over its edge.
    boundary_outline(r, *g, d.points);
}

// ==== Styles ====

void prim_defline_style(Run& r) { gfx::graphics(r).line_pattern = gfx::line_style_pattern(pop_int(r)); }
// Keeps the low 16 bits unsigned: 70000 becomes 4464 and -1 becomes 65535.
void prim_defline_width(Run& r) { gfx::graphics(r).line_width = static_cast<uint16_t>(pop_int(r)); }
void prim_defline_cap(Run& r) { gfx::graphics(r).cap_style = low16(pop_int(r)); }
void prim_defline_join(Run& r) { gfx::graphics(r).join_style = low16(pop_int(r)); }
void prim_deffill(Run& r) { gfx::graphics(r).fill_pattern = gfx::fill_pattern(pop_int(r)); }

// Releases a string argument that was a temporary.
void release(Run& r, FarPtr s) {
    // A string that belongs to a variable is left alone.
    if (S(r).is_temporary(s)) S(r).release_temporary(s);
}

// DEFFILL a$: the first 8 bytes; rows the string does not reach are 0.
void prim_deffill_string(Run& r) {
    FarPtr a = pop_far(r);
    mem::StringValue v = S(r).value(a);
    gfx::FillPattern pattern{};
    std::copy_n(v.chars, std::min<size_t>(v.length, pattern.size()), pattern.begin());
    // The bytes are copied into the pattern first, since v refers to the string's own storage.
    release(r, a);
    gfx::graphics(r).fill_pattern = pattern;
}

void prim_boundary(Run& r) {
    DrawingState& d = drawing(r);
    // The stack holds the switch deepest, then the second colour, then the first. Both colours are
    // stored even when the switch is 0, and the switch counts by its low 16 bits, so 65536 means
    // off.
    d.boundary_colour = static_cast<uint8_t>(pop_int(r));
    d.boundary_second = static_cast<uint8_t>(pop_int(r));
    d.boundary = low16(pop_int(r)) != 0;
}

// ==== FILL x, y, c ====

bool break_requested(void* context) {
    // The context is the Run that prim_fill puts into its FillStop. A break counts whether it
    // comes from the run's flag or from the hook, which may be unset.
    Run& r = *static_cast<Run*>(context);
    return (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested);
}

void prim_fill(Run& r) {
    int32_t c = pop_int(r);
    int16_t y = pop16(r), x = pop16(r);
    GraphicsState* g = drawable(r);
    if (!g) return;
    Point p = screen_point(*g, x, y);
    // Works as a mask because colour counts are powers of two: with 16 colours it is 15, and
    // colour 20 becomes 4.
    auto low_bits = static_cast<uint8_t>(g->colours - 1);
    c &= low_bits;
    g->colour &= low_bits;
    g->second_colour &= low_bits;
    bool two_colours = g->colours == 2;
    // In two-colour modes the statement's own colour replaces both current ones, and they stay
    // changed after the fill.
    if (two_colours) g->colour = g->second_colour = static_cast<uint8_t>(c);
    gfx::Surface s = surface_of(*g);
    // Overrides the pattern on this surface alone; the DEFFILL pattern in the graphics state is
    // kept.
    if (two_colours) s.fill = gfx::kSolidFill;
    if (!g->clip.contains(p.x, p.y)) return;
    int seed = g->driver.get_pixel(*g, p.x, p.y);
    // A solid fill writes one colour, so the second is made equal and the seed test below compares
    // against that colour alone. The surface already exists, but it sees the change through its
    // context.
    if (s.fill == gfx::kSolidFill) g->second_colour = g->colour;
    // If the area already has one of the fill colours, filled pixels could not be told from those
    // still to be filled.
    if (seed == g->colour || seed == g->second_colour) return;
    g->driver.prepare_direct(*g);
    // The stop callback lets the user break off a long fill; the driver is restored when the
    // filler returns.
    gfx::flood_fill(s, p.x, p.y, seed, gfx::FillStop{&r, break_requested});
    g->driver.restore_direct(*g);
}

// ==== GET, PUT, GETSIZE ====

gfx::BlockFormat block_format(const GraphicsState& g) {
    // GET, PUT and GETSIZE all take their layout from here, so the sizes they compute agree. On
    // Planar, 16 or more colours give 4 planes, 4 colours give 2, and other counts give 1.
    switch (g.driver_class) {
        case gfx::DriverClass::Planar: return {gfx::BlockLayout::Planes, g.colours >= 16 ? 4 : g.colours == 4 ? 2 : 1};
        case gfx::DriverClass::Vga256: return {gfx::BlockLayout::Bytes, 4};
        case gfx::DriverClass::Cga4: return {gfx::BlockLayout::TwoBit, 1};
        default: return {gfx::BlockLayout::Planes, 1};
    }
}

// The block's rectangle on the screen and its string length; 0 when it is off the screen.
size_t block_length(const GraphicsState& g, Corners& c) {
    // This surface carries the screen size and no clip window, so the block is limited by the
    // screen, not by CLIP. The corners in c are replaced by the clamped ones, which GET then reads
    // from.
    gfx::Surface s;
    s.screen_width = g.width, s.screen_height = g.height;
    if (!gfx::clamp_block(s, c.x1, c.y1, c.x2, c.y2)) return 0;
    // Both corners belong to the block, hence the + 1: x from 10 to 17 is 8 pixels wide.
    return gfx::kBlockHeaderBytes + gfx::block_data_bytes(block_format(g), c.x2 - c.x1 + 1, c.y2 - c.y1 + 1);
}

void prim_get_block(Run& r) {
    FarPtr target = pop_far(r);
    GraphicsState* g = drawable(r);
    if (!g) {
        // The target is already popped, so four coordinate slots remain to be discarded.
        drop<4>(r);
        return S(r).set_empty(target);
    }
    Corners c = pop_corners(r, *g);
    size_t length = block_length(*g, c);
    if (length == 0) return S(r).set_empty(target);
    // Checked before the target is touched, so a block that is too large leaves the program's
    // string as it was.
    if (length - gfx::kBlockHeaderBytes >= 65536 || length > mem::StringStore::kMaxLength)
        raise_error(err::string_too_long);
    DrawingState& d = drawing(r);
    d.block.resize(length);
    gfx::Surface s = surface_of(*g);
    gfx::get_block(s, block_format(*g), c.x1, c.y1, c.x2, c.y2, d.block.data());
    S(r).assign(target, d.block.data(), static_cast<uint16_t>(length));
}

void put(Run& r, int mode) {
    FarPtr a = pop_far(r);
    int16_t y = pop16(r), x = pop16(r);
    GraphicsState* g = drawable(r);
    if (g) {
        mem::StringValue v = S(r).value(a);
        DrawingState& d = drawing(r);
        d.block.assign(v.chars, v.chars + v.length);  // the string may move while pixels are written
        Point p = screen_point(*g, x, y);
        // The block's own mode decides; GRAPHMODE does not apply.
        int write_mode = g->write_mode;
        gfx::set_write_mode(*g, gfx::kReplace);
        gfx::Surface s = surface_of(*g);
        gfx::put_block(s, block_format(*g).layout, p.x, p.y, d.block.data(), d.block.size(), mode);
        gfx::set_write_mode(*g, write_mode);
    }
    // Reached in text modes too, so a temporary block string is freed even when nothing is drawn.
    release(r, a);
}

void prim_put_block(Run& r) { put(r, gfx::kReplace); }
void prim_put_block_mode(Run& r) {
    // The mode lies above the other arguments and must be popped before put takes them.
    int mode = gfx::put_mode(pop_int(r));
    put(r, mode);
}

void prim_getsize(Run& r) {
    GraphicsState& g = gfx::graphics(r);
    // Popping works in text modes as well, so no drop is needed before 0 is pushed. The result
    // includes the block header, and a size that GET would refuse as too long is still reported.
    Corners c = pop_corners(r, g);
    push_int(r, g.text_mode ? 0 : static_cast<int32_t>(block_length(g, c)));
}

// ==== Turtle ====

struct TurtleContext {
    // Lives in prim_draw_string's frame, so the callbacks may use it while run_turtle is running
    // and not afterwards.
    GraphicsState* g;
};

void turtle_line(void* context, int x1, int y1, int x2, int y2) {
    GraphicsState& g = *static_cast<TurtleContext*>(context)->g;
    gfx::Surface s = surface_of(g);
    s.line_width = 1;  // DEFLINE's width and caps do not apply
    // The origin is added here, so the turtle itself moves in program coordinates.
    Point a = screen_point(g, x1, y1), b = screen_point(g, x2, y2);
    gfx::thin_line(s, a.x, a.y, b.x, b.y);
}

// Changes the graphics state itself, so the colour stays in force for later statements.
void turtle_colour(void* context, uint8_t c) { static_cast<TurtleContext*>(context)->g->colour = c; }

template <int Numbers>
void prim_draw_string(Run& r) {
    double numbers[2] = {0, 0};
    // The last number lies on top. Numbers not supplied stay 0, and their count is passed on to
    // run_turtle; the array has room for two at most.
    for (int k = Numbers - 1; k >= 0; --k) numbers[k] = pop_real(r);
    FarPtr a = pop_far(r);
    GraphicsState* g = drawable(r);
    if (g) {
        mem::StringValue v = S(r).value(a);
        DrawingState& d = drawing(r);
        // The commands run from a copy, so they do not depend on the string staying where it is.
        d.commands.assign(v.chars, v.chars + v.length);
        TurtleContext context{g};
        gfx::run_turtle(d.turtle, d.commands.data(), d.commands.size(), numbers, Numbers,
                        gfx::TurtleOutput{&context, turtle_line, turtle_colour});
    }
    release(r, a);
}

void prim_setdraw(Run& r) {
    double heading = pop_real(r), y = pop_real(r), x = pop_real(r);
    drawing(r).turtle.place(x, y, heading);
}

// Outside 0 to 5 there is no turtle value: 0.
void prim_draw_query(Run& r) {
    int32_t n = pop_int(r);
    const auto& values = drawing(r).turtle.values;
    // The range is tested before the index is cast, so -1 gives 0.0 and never becomes a huge
    // unsigned index.
    push_real(r, n >= 0 && n < gfx::Turtle::kValueCount ? values[static_cast<size_t>(n)] : 0.0);
}

// ==== Starting a program switches the boundary outline off ====

// ==== screen rectangles of EMSGET and EMSPUT in graphics modes: GET/PUT blocks ====

int blocks_width(Run& r) { return gfx::graphics(r).width; }
int blocks_height(Run& r) { return gfx::graphics(r).height; }
void blocks_origin(Run& r, int& x, int& y) {
    const GraphicsState& g = gfx::graphics(r);
    x = g.origin_x;
    y = g.origin_y;
}
uint32_t blocks_row_bytes(Run& r, int w) {
    // The size of a block one pixel high, in the current mode's format.
    return static_cast<uint32_t>(gfx::block_data_bytes(block_format(gfx::graphics(r)), w, 1));
}
void blocks_get(Run& r, int x, int y, int w, int h, uint8_t* out) {
    GraphicsState& g = gfx::graphics(r);
    gfx::Surface s = surface_of(g);
    // get_block takes inclusive corners: x = 8 and w = 16 end at 23. The origin is not added here;
    // blocks_origin reports it separately.
    gfx::get_block(s, block_format(g), x, y, x + w - 1, y + h - 1, out);
}
void blocks_put(Run& r, int x, int y, const uint8_t* block, uint32_t bytes) {
    GraphicsState& g = gfx::graphics(r);
    const int write_mode = g.write_mode;
    // As in put, GRAPHMODE's write mode must not mix into the pixels, so it is set aside before
    // the write and put back after it.
    gfx::set_write_mode(g, gfx::kReplace);
    gfx::Surface s = surface_of(g);
    gfx::put_block(s, block_format(g).layout, x, y, block, bytes, 1);
    gfx::set_write_mode(g, write_mode);
}

// Filled by position, so the order must follow the fields of ScreenBlockDriver. Its static
// lifetime lets registration hand out its address.
constexpr mem::ScreenBlockDriver kGraphicsBlocks = {blocks_width,     blocks_height, blocks_origin,
                                                    blocks_row_bytes, blocks_get,    blocks_put};

}  // namespace

void clear_drawing(Run& r) {
    // The test keeps a run that has drawn nothing from allocating the state. The turtle and the
    // buffers are left as they are.
    if (r.drawing) drawing(r).boundary = false;
}

void register_draw_primitives(PrimitiveTable& t) {
    mem::set_graphics_screen_blocks(&kGraphicsBlocks);
    t.set(tok::draw_line, prim_line);
    t.set(tok::draw_to, prim_draw_to);
    t.set(tok::box, prim_box);
    t.set(tok::pbox, prim_pbox);
    t.set(tok::rbox, prim_rounded_box<false>);
    t.set(tok::prbox, prim_rounded_box<true>);
    // The flags read filled, ellipse, angles, so <true, false, true> is a filled circle with two
    // angles.
    t.set(tok::circle, prim_ellipse<false, false, false>);
    t.set(tok::circle_arc, prim_ellipse<false, false, true>);
    t.set(tok::pcircle, prim_ellipse<true, false, false>);
    t.set(tok::pcircle_arc, prim_ellipse<true, false, true>);
    t.set(tok::ellipse, prim_ellipse<false, true, false>);
    t.set(tok::ellipse_arc, prim_ellipse<false, true, true>);
    t.set(tok::pellipse, prim_ellipse<true, true, false>);
    t.set(tok::pellipse_arc, prim_ellipse<true, true, true>);
    t.set(tok::curve, prim_curve);
    t.set(tok::polyline, prim_polyline);
    t.set(tok::polyfill, prim_polyfill);
    t.set(tok::defline_style, prim_defline_style);
    t.set(tok::defline_width, prim_defline_width);
    t.set(tok::defline_third, prim_defline_cap);
    t.set(tok::defline_fourth, prim_defline_join);
    t.set(tok::deffill, prim_deffill);
    t.set(tok::deffill_string, prim_deffill_string);
    t.set(tok::boundary, prim_boundary);
    t.set(tok::fill, prim_fill);
    t.set(tok::get_block, prim_get_block);
    t.set(tok::put_block, prim_put_block);
    t.set(tok::put_block_mode, prim_put_block_mode);
    t.set(tok::getsize, prim_getsize);
    t.set(tok::draw_string, prim_draw_string<0>);
    t.set(tok::draw_string_x, prim_draw_string<1>);
    t.set(tok::draw_string_xy, prim_draw_string<2>);
    t.set(tok::setdraw, prim_setdraw);
    t.set(tok::draw_query, prim_draw_query);
}

}  // namespace lyn::runtime
