// Window frames: layout, drawing and hit-testing.
#include "gui/window_frame.h"

#include <algorithm>

#include "runtime/graphics/graphics_state.h"

namespace lyn::gui {

namespace {

using runtime::graphics::GraphicsState;
namespace k = frame_kind;

// Turns a window's outer rectangle and its kind bits into boxes, draws them and tells which one a
// point hits. layout_frame calls place, which cuts bars off the top, right and bottom and leaves
// the rest as the work area. draw_frame and hit_test both read the resulting FrameLayout, so what
// is seen and what is clicked agree; an empty box stands for an element that is absent.
// hide_elements empties boxes without moving the others. Slider positions and sizes are in
// thousandths, and the slider functions convert between these and pixels.
constexpr int kMinimumOuter = 30;
constexpr int kMinimumWorkWidth = 16;

// True when at least one of the bits is set, not only when all are; place relies on this where it
// passes two bits.
bool has(uint16_t kind, uint16_t bits) { return (kind & bits) != 0; }

// One pass over a fixed outer rectangle.
FrameLayout place(Box outer, uint16_t kind, int b, const SliderValues& sliders) {
    FrameLayout f;
    f.outer = outer;
    f.kind = kind;
    f.element = b;
    // The outermost pixel on each side is kept for the raised edge that draw_frame draws.
    const Box in{outer.x + 1, outer.y + 1, outer.width - 2, outer.height - 2};
    int top = in.y;
    if (has(kind, k::kTitle)) {
        f.title = {in.x, top, in.width, b};
        top += b;
        if (has(kind, k::kClose)) f.close_box = {in.x, f.title.y, b, b};
        int right = in.x + in.width;
        // Moves right along as it is read, so the down box lands beside the up box when there is
        // one and at the end of the bar otherwise.
        if (has(kind, k::kUpBox)) f.up_box = {right -= b, f.title.y, b, b};
        if (has(kind, k::kDownBox)) f.down_box = {right - b, f.title.y, b, b};
    }
    if (has(kind, k::kInfo)) {
        f.info = {in.x, top, in.width, b};
        top += b;
    }
    // The size corner needs room in both directions, so kSize alone reserves the right column and
    // the bottom row even without sliders.
    const bool column = has(kind, k::kVSlider | k::kSize);
    const bool row = has(kind, k::kHSlider | k::kSize);
    const int bottom = in.y + in.height - (row ? b : 0);
    const int right = in.x + in.width - (column ? b : 0);
    // The work area is whatever the bars left over, so every bar must have been taken off before
    // this.
    f.work = {in.x, top, right - in.x, bottom - top};
    if (column) f.v_column = {right, top, b, bottom - top};
    if (row) f.h_row = {in.x, bottom, right - in.x, b};
    if (column && row && (has(kind, k::kSize) || (has(kind, k::kVSlider) && has(kind, k::kHSlider))))
        f.corner = {right, bottom, b, b};
    if (has(kind, k::kVSlider)) {
        f.v_track = f.v_column;
        if (has(kind, k::kVArrows)) {
            f.up_arrow = {f.v_column.x, f.v_column.y, b, b};
            f.down_arrow = {f.v_column.x, f.v_column.y + f.v_column.height - b, b, b};
            // The track is the column without its two arrows. In a short window the height can
            // fall below zero, which slider_length and slider_offset allow for.
            f.v_track.y += b;
            f.v_track.height -= 2 * b;
        }
        // In sliders, 0 and 1 are the vertical position and size, 2 and 3 the horizontal ones.
        const int len = slider_length(f.v_track.height, sliders[1], b);
        f.v_slider = {f.v_track.x, f.v_track.y + slider_offset(f.v_track.height, len, sliders[0]), b, len};
    }
    if (has(kind, k::kHSlider)) {
        f.h_track = f.h_row;
        if (has(kind, k::kHArrows)) {
            f.left_arrow = {f.h_row.x, f.h_row.y, b, b};
            f.right_arrow = {f.h_row.x + f.h_row.width - b, f.h_row.y, b, b};
            f.h_track.x += b;
            f.h_track.width -= 2 * b;
        }
        const int len = slider_length(f.h_track.width, sliders[3], b);
        f.h_slider = {f.h_track.x + slider_offset(f.h_track.width, len, sliders[2]), f.h_track.y, len, b};
    }
    return f;
}

}  // namespace

// A size of 500 on a track of 204 gives 500 * 200 / 1000 = 100 pixels. Small sizes are raised to
// half an element so the slider can still be grabbed, but the track's length is the upper limit,
// and a negative track gives 0.
int slider_length(int track, int size, int element) {
    const int length = std::max(size * (track - 4) / 1000, element / 2);
    return std::clamp(length, 0, std::max(track, 0));
}

// Two pixels stay free at each end: on a track of 204 with a slider of 100, position 0 gives 2 and
// position 1000 gives 102, ending at 202.
int slider_offset(int track, int length, int position) { return position * std::max(track - length - 4, 0) / 1000 + 2; }

int slider_position(int track, int length, int offset) {
    // The slider fills the track and has nowhere to go; this also keeps the division below from
    // dividing by zero.
    if (track - length <= 0) return 0;
    return std::clamp(offset * 1000 / (track - length), 0, 1000);
}

// Grows a box that is too small, to the right and downwards, since x and y are kept. With 16-pixel
// characters, a title and a vertical slider, a 30 x 30 box leaves a work area of 8 x 8 and is
// enlarged to 38 x 54.
FrameLayout layout_frame(Box outer, uint16_t kind, int char_height, const SliderValues& sliders) {
    const int b = char_height + 4;
    outer.width = std::max(outer.width, kMinimumOuter);
    outer.height = std::max(outer.height, kMinimumOuter);
    FrameLayout f = place(outer, kind, b, sliders);
    // The bars have fixed thickness, so each pixel added outside is a pixel gained inside and one
    // more pass is enough.
    if (f.work.width < kMinimumWorkWidth) outer.width += kMinimumWorkWidth - f.work.width;
    if (f.work.height < 2 * char_height) outer.height += 2 * char_height - f.work.height;
    if (outer == f.outer) return f;
    return place(outer, kind, b, sliders);
}

void hide_elements(FrameLayout& f, uint16_t shown) {
    // clang-format off
    const struct { uint16_t bit; Box FrameLayout::*box; } elements[] = {
        {k::kTitle, &FrameLayout::title},       {k::kClose, &FrameLayout::close_box},
        {k::kDownBox, &FrameLayout::down_box},  {k::kUpBox, &FrameLayout::up_box},
        {k::kInfo, &FrameLayout::info},
        {k::kVSlider, &FrameLayout::v_track},   {k::kVSlider, &FrameLayout::v_slider},
        {k::kVArrows, &FrameLayout::up_arrow},  {k::kVArrows, &FrameLayout::down_arrow},
        {k::kHSlider, &FrameLayout::h_track},   {k::kHSlider, &FrameLayout::h_slider},
        {k::kHArrows, &FrameLayout::left_arrow}, {k::kHArrows, &FrameLayout::right_arrow},
    };
    // clang-format on
    for (const auto& e : elements)
        if (!(shown & e.bit)) f.*e.box = {};
    // Boxes inside a hidden title bar go with it.
    if (!(shown & k::kTitle)) f.close_box = f.down_box = f.up_box = {};
    // hit_test and draw_frame look at kind for the size corner, so it has to match what is shown.
    // The work area, the slider strips and the corner box keep their places.
    f.kind = shown;
}

int hit_test(const FrameLayout& f, int px, int py) {
    namespace h = frame_hit;
    if (!f.outer.contains(px, py)) return h::kNone;
    // The work area overlaps none of the bars, so testing it first changes no result.
    if (f.work.contains(px, py)) return h::kWork;
    // clang-format off
    const struct { const Box& box; int code; } boxes[] = {
        {f.close_box, h::kClose},      {f.down_box, h::kDownBox},       {f.up_box, h::kUpBox},
        {f.title, h::kMove},           {f.info, h::kInfo},
        {f.up_arrow, h::kUpArrow},     {f.down_arrow, h::kDownArrow},
        {f.left_arrow, h::kLeftArrow}, {f.right_arrow, h::kRightArrow},
        {f.v_slider, h::kVSlider},     {f.h_slider, h::kHSlider},
    };
    // clang-format on
    for (const auto& e : boxes)
        if (e.box.contains(px, py)) return e.code;
    // The slider itself was ruled out above, so comparing with its top edge is enough to tell the
    // two sides apart.
    if (f.v_track.contains(px, py)) return py < f.v_slider.y ? h::kVTrackAbove : h::kVTrackBelow;
    if (f.h_track.contains(px, py)) return px < f.h_slider.x ? h::kHTrackLeft : h::kHTrackRight;
    if ((f.kind & k::kSize) && f.corner.contains(px, py)) return h::kSize;
    return h::kNone;
}

FrameColours frame_colours(const GraphicsState& g) {
    // Pair 0 gives the frame's lines and its paper, pair 3 the active title bar.
    const auto mask = static_cast<uint8_t>(g.colours - 1);
    const auto& frame = g.element_colours[0];
    const auto& title = g.element_colours[3];
    return {static_cast<uint8_t>(frame[0] & mask), static_cast<uint8_t>(frame[1] & mask),
            static_cast<uint8_t>(title[0] & mask), static_cast<uint8_t>(title[1] & mask)};
}

namespace {

// Rows outside the clip area are skipped here, before the driver is called. Like the helpers
// below, it leaves g.colour changed.
void fill(GraphicsState& g, const Box& b, uint8_t colour) {
    if (b.empty()) return;
    g.colour = colour;
    for (int y = b.y; y < b.y + b.height; ++y)
        if (y >= g.clip.y1 && y <= g.clip.y2) g.driver.span(g, b.x, b.x + b.width, y, 0xFF);
}

void line(GraphicsState& g, int x1, int y1, int x2, int y2, uint8_t colour) {
    g.colour = colour;
    g.driver.line(g, x1, y1, x2, y2);
}

void outline(GraphicsState& g, const Box& b, uint8_t colour) {
    if (b.empty()) return;
    // The last pixel inside the box, as line() takes end points while Box holds sizes.
    const int x2 = b.x + b.width - 1, y2 = b.y + b.height - 1;
    line(g, b.x, b.y, x2, b.y, colour);
    line(g, x2, b.y, x2, y2, colour);
    line(g, x2, y2, b.x, y2, colour);
    line(g, b.x, y2, b.x, b.y, colour);
}

// Text whose cell tops sit 2 pixels below the box top; at most `room` pixels wide.
void text(GraphicsState& g, int x, const Box& b, std::string_view s, int room, uint8_t ink, uint8_t paper) {
    // Whole 8-pixel characters only: a room of 30 shows 3. A negative room must become 0 before
    // the cast, or it would turn into a huge count.
    const size_t count = std::min(s.size(), static_cast<size_t>(std::max(room, 0) / 8));
    if (count == 0) return;
    g.colour = ink;
    g.second_colour = paper;
    // The y passed is the bottom row of the character cell: for a box top of 100 and a 16-pixel
    // font, 117.
    runtime::graphics::draw_text(g, x, b.y + 2 + g.font_height - 1, reinterpret_cast<const uint8_t*>(s.data()), count);
}

void glyph_box(GraphicsState& g, const Box& b, char c, const FrameColours& k, bool active) {
    if (b.empty()) return;
    fill(g, b, k.paper);
    outline(g, b, k.ink);
    // An inactive window keeps the empty box but loses its character. In a box 20 wide the
    // character starts 6 pixels in.
    if (active) text(g, b.x + (b.width - 8) / 2, b, std::string_view(&c, 1), 8, k.ink, k.paper);
}

}  // namespace

void draw_frame(GraphicsState& g, const FrameLayout& f, bool active, std::string_view title, std::string_view info) {
    const FrameColours k = frame_colours(g);
    const Box& o = f.outer;
    // Raised: light along the top and left, dark along the bottom and right.
    const int right = o.x + o.width - 1, bottom = o.y + o.height - 1;
    line(g, o.x, bottom, o.x, o.y, k.paper);
    line(g, o.x, o.y, right, o.y, k.paper);
    line(g, right, o.y, right, bottom, k.ink);
    line(g, right, bottom, o.x, bottom, k.ink);
    if (!f.title.empty()) {
        const uint8_t back = active ? k.title_fill : k.paper;
        const uint8_t fore = active ? k.title_text : k.ink;
        fill(g, f.title, back);
        // The title is centred between the boxes actually present, not in the whole bar.
        int title_left = f.title.x + (f.close_box.empty() ? 0 : f.close_box.width);
        int title_right = f.title.x + f.title.width - (f.up_box.empty() ? 0 : f.up_box.width) -
                          (f.down_box.empty() ? 0 : f.down_box.width);
        const int room = title_right - title_left - 4;
        // Must match the count that text() works out from room, or a shortened title would be
        // centred by the wrong width. Between 20 and 240, a title of 10 characters starts at 20 +
        // (220 - 80) / 2 = 90.
        const int shown = static_cast<int>(std::min(title.size(), static_cast<size_t>(std::max(room, 0) / 8)));
        text(g, title_left + (title_right - title_left - 8 * shown) / 2, f.title, title, room, fore, back);
        glyph_box(g, f.close_box, '\x0F', k, active);
        glyph_box(g, f.down_box, '\x19', k, active);
        glyph_box(g, f.up_box, '\x18', k, active);
        // Drawn last, as the fill and the boxes cover the bar's bottom row too.
        const int y = f.title.y + f.title.height - 1;
        line(g, f.title.x, y, f.title.x + f.title.width - 1, y, k.ink);
    }
    if (!f.info.empty()) {
        fill(g, f.info, k.paper);
        text(g, f.info.x + 4, f.info, info, f.info.width - 8, k.ink, k.paper);
        const int y = f.info.y + f.info.height - 1;
        line(g, f.info.x, y, f.info.x + f.info.width - 1, y, k.ink);
    }
    auto slider_strip = [&](const Box& strip, const Box& slider, const Box& a1, const Box& a2, char c1, char c2) {
        if (strip.empty()) return;
        fill(g, strip, k.paper);
        // Starts one pixel up and to the left, so the strip's line lies on the edge of the
        // neighbouring area while its right and bottom lines stay inside the strip.
        outline(g, {strip.x - 1, strip.y - 1, strip.width + 1, strip.height + 1}, k.ink);
        glyph_box(g, a1, c1, k, active);
        glyph_box(g, a2, c2, k, active);
        // Only the active window shows its slider, drawn 2 pixels smaller on each side than the
        // box hit_test uses.
        if (active && !slider.empty())
            fill(g, {slider.x + 2, slider.y + 2, slider.width - 4, slider.height - 4}, k.ink);
    };
    slider_strip(f.v_column, f.v_slider, f.up_arrow, f.down_arrow, '\x1E', '\x1F');
    slider_strip(f.h_row, f.h_slider, f.left_arrow, f.right_arrow, '\x11', '\x10');
    // Two sliders also leave a corner; it gets the size character only when the window is active
    // and kSize is set.
    if (!f.corner.empty()) glyph_box(g, f.corner, '\x04', k, active && (f.kind & frame_kind::kSize));
}

}  // namespace lyn::gui
