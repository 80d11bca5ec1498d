// The one narrow door between the virtual PC and whatever shows it to the user.
// The machine pushes frames out and pulls input events in; it knows nothing of
// SDL, terminals or files.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace lyn::machine {

// A text screen as cells: character in the low byte, attribute in the high byte.
struct TextScreenView {
    int cols = 80;
    int rows = 25;
    std::vector<uint16_t> cells;
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    uint8_t cursor_start = 6;  // scan lines of the cursor shape
    uint8_t cursor_end = 7;
    bool blink_enabled = true;  // attribute bit 7 blinks rather than brightening the background
    bool monochrome = false;
};

// A rendered frame, 0xAARRGGBB per pixel.
struct PixelFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// What the machine's display adapter offers the host.
class Display {
public:
    virtual ~Display() = default;
    virtual bool is_text_mode() const = 0;
    virtual TextScreenView text_view() const = 0;
    // Renders the current picture (text through the adapter's font, or graphics).
    virtual void render(PixelFrame& frame) const = 0;
    // Changes since the last call (host may skip unchanged frames).
    virtual uint64_t generation() const = 0;
};

struct HostEvent {
    enum class Kind : uint8_t { None, Key, KeyUp, Mouse, Close, InputEnded };
    Kind kind = Kind::None;
    uint16_t bios_key = 0;    // scan code high, ASCII low; E0h low byte for grey keys
    uint8_t shift_flags = 0;  // as at 0040:0017
    bool ctrl_break = false;  // the host's break key combination
    int mouse_x = 0;          // emulated screen pixels
    int mouse_y = 0;
    uint8_t mouse_buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

class HostPort {
public:
    virtual ~HostPort() = default;
    // Shows the display. The machine calls it often, while anything runs;
    // hosts draw at most at their frame rate and only what changed.
    virtual void present(const Display& display) = 0;
    // Next input event: timeout_ms < 0 blocks, 0 polls. Returns false on timeout.
    virtual bool next_event(HostEvent& event, int timeout_ms) = 0;
    // The session ends because the host's input is used up while the system
    // waits for a key: what the display shows now is the user's last sight,
    // before anything unwinding puts saved screen parts back.
    virtual void input_over(const Display& display) { (void)display; }
    // The text pointer stays hidden until the host reports the mouse (a
    // terminal, where the user may never use one).
    virtual bool pointer_waits_for_mouse() const { return false; }
    // A program follows the pointer as it moves (its handler asks for
    // motion): hosts that report only presses, releases and drags report
    // every move while this holds.
    virtual void want_mouse_motion(bool wanted) { (void)wanted; }
    // Copied text for the host's clipboard: the machine's characters (code
    // page 437), a line feed after each line; hosts keep it as UTF-8.
    virtual void copy_text(std::string_view cp437) { (void)cp437; }
    // The program the editor holds (its DOS name, empty for none yet) and
    // whether it changed since it was loaded or saved: a window's title.
    virtual void show_program(std::string_view name, bool changed) {
        (void)name;
        (void)changed;
    }
    // Speaker tone in Hz, or 0 for silence.
    virtual void speaker(double frequency_hz) { (void)frequency_hz; }
    // Machine time passing in a key script ({Wait:MS}) is the host's business.
    virtual const char* name() const = 0;
    // The machine's tick count goes no further than this (a replay holds
    // time at its next recorded event until the machine has taken it).
    virtual uint64_t tick_limit() const { return UINT64_MAX; }
};

}  // namespace lyn::machine
