// Window frames: layout of the title bar, info line, sliders and boxes from
// the kind flags, drawing through the graphics driver, and hit-testing.
//
//   +--------------------------------------+  outer rectangle (1-pixel edge)
//   |[close]      title            [25][24]|  title bar   B = H + 4 high
//   | info line                             |  info line   B high
//   +-------------------------------+------+
//   |                               | [30] |
//   |        work area              | track|  vertical slider column, B wide
//   |                               | [31] |
//   +-------------------------------+------+
//   | [17]      track         [16]  | [04] |  horizontal slider row, size box
//   +-------------------------------+------+
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace lyn::runtime::graphics {
struct GraphicsState;
}

namespace lyn::gui {

namespace frame_kind {
inline constexpr uint16_t kVSlider = 0x001;
inline constexpr uint16_t kVArrows = 0x002;
inline constexpr uint16_t kHSlider = 0x004;
inline constexpr uint16_t kHArrows = 0x008;
inline constexpr uint16_t kTitle = 0x010;
inline constexpr uint16_t kClose = 0x020;
inline constexpr uint16_t kDownBox = 0x040;  // character 25
inline constexpr uint16_t kUpBox = 0x080;    // character 24
inline constexpr uint16_t kInfo = 0x100;
inline constexpr uint16_t kSize = 0x200;
inline constexpr uint16_t kAll = 0x3FF;
}  // namespace frame_kind

namespace frame_hit {
inline constexpr int kNone = 0, kWork = 3, kClose = 4, kDownBox = 5, kUpBox = 6, kUpArrow = 7, kDownArrow = 8,
                     kLeftArrow = 9, kRightArrow = 10, kVTrackAbove = 11, kVTrackBelow = 12, kHTrackLeft = 13,
                     kHTrackRight = 14, kVSlider = 15, kHSlider = 16, kMove = 17, kSize = 18, kInfo = 19;
}

// Half-open rectangle: x <= px < x + width.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Box&, const Box&) = default;
};

// Slider values 0 to 1000: vertical position and size, horizontal position and size.
using SliderValues = std::array<int, 4>;

struct FrameLayout {
    Box outer;  // after the minimum sizes
    Box work;
    Box title, info, close_box, down_box, up_box;
    Box v_column, h_row, corner;  // corner: the size box or the empty box between two sliders
    Box v_track, h_track;         // between the arrows
    Box up_arrow, down_arrow, left_arrow, right_arrow;
    Box v_slider, h_slider;  // the sliders inside their tracks
    uint16_t kind = 0;
    int element = 0;  // B
};

// Lays out a frame for the outer rectangle and kind flags with character height
// h; the rectangle grows to the minimum sizes (30, and a work area of at least
// 16 wide and 2h high).
FrameLayout layout_frame(Box outer, uint16_t kind, int char_height, const SliderValues& sliders);

// The frame of a window whose shown elements are a subset of its kind: the
// layout stays that of the kind, the hidden elements are left out.
void hide_elements(FrameLayout& f, uint16_t shown);

// A slider's length and offset in a track of `track` pixels.
int slider_length(int track, int size, int element);
int slider_offset(int track, int length, int position);
// The position a slider dragged to `offset` in its track stands for (0 to 1000).
int slider_position(int track, int length, int offset);

// The hit code of a press at (px, py) on the frame, 0 when outside its elements.
int hit_test(const FrameLayout& f, int px, int py);

// Colours taken from the element colour set.
struct FrameColours {
    uint8_t ink = 0, paper = 7, title_fill = 8, title_text = 7;
};
FrameColours frame_colours(const runtime::graphics::GraphicsState& g);

// Draws the frame with the driver, inside the current clipping rectangle; the
// caller saves and restores the drawing state around it. Inactive frames leave
// the boxes blank and the sliders empty.
void draw_frame(runtime::graphics::GraphicsState& g, const FrameLayout& f, bool active, std::string_view title,
                std::string_view info);

}  // namespace lyn::gui
