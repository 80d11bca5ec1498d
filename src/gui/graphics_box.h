// Drawing the dialogs on the graphics screen: a canvas over the run's
// graphics state that draws in screen pixels with the whole screen as its
// clipping rectangle, and a saved rectangle of pixels put back when the box
// goes.
//
// Which element colour pair colours what (first, second):
//   pair  use
//   0     text, background of boxes, items and the menu bar
//   1     the highlighted item: background, text
//   3     unselectable items: text (first)
//   4     raised frame: light edge, dark edge
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/graphics/graphics_state.h"

namespace lyn::gui {

namespace element_pair {
inline constexpr size_t kBox = 0;
inline constexpr size_t kHighlight = 1;
inline constexpr size_t kDisabled = 3;
inline constexpr size_t kFrame = 4;
}  // namespace element_pair

struct ElementColours {
    uint8_t text, background, highlight_text, highlight_background, disabled, light_edge, dark_edge;
};
ElementColours element_colours(const runtime::graphics::GraphicsState& g);

// While it lives the program's origin, clipping, colours, write mode, line
// and fill patterns and text style are put aside; they come back when it goes.
class GraphicsCanvas {
public:
    explicit GraphicsCanvas(runtime::graphics::GraphicsState& g);
    ~GraphicsCanvas();
    GraphicsCanvas(const GraphicsCanvas&) = delete;
    GraphicsCanvas& operator=(const GraphicsCanvas&) = delete;

    int width() const { return m_g.width; }
    int height() const { return m_g.height; }
    int char_height() const { return m_g.font_height; }
    runtime::graphics::GraphicsState& state() { return m_g; }

    void fill(int x, int y, int w, int h, uint8_t colour);
    // A frame two pixels thick: light above and left, dark below and right.
    void raised_frame(int x, int y, int w, int h, uint8_t light, uint8_t dark);
    void hline(int x, int y, int w, uint8_t colour);
    // Characters with their tops at y, 8 pixels apart, on their background.
    void text(int x, int y, std::string_view s, uint8_t colour, uint8_t background);

private:
    struct Kept {
        runtime::graphics::Rect clip, clip8;
        int origin_x, origin_y;
        uint8_t colour, second_colour, write_mode, gc_function;
        uint16_t line_pattern, text_style;
        std::array<uint8_t, 8> fill_pattern;
        int line_width;
        bool skip_last_pixel;
    };
    runtime::graphics::GraphicsState& m_g;
    Kept m_kept;
};

// The pixels of a rectangle (clipped to the screen), put back when it goes.
class SavedPixels {
public:
    SavedPixels(runtime::graphics::GraphicsState& g, int x, int y, int w, int h);
    ~SavedPixels();
    SavedPixels(const SavedPixels&) = delete;
    SavedPixels& operator=(const SavedPixels&) = delete;

private:
    runtime::graphics::GraphicsState& m_g;
    int m_handle;
};

}  // namespace lyn::gui
