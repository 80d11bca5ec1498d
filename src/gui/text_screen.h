// The current text screen as cells in video memory: geometry from the BIOS
// data area, clipped cell writes, hotkey texts and frames, and saving a
// rectangle of cells with the cursor so that a dialog can put it back.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace lyn::machine {
class Machine;
}

namespace lyn::gui {

// Code page 437 line characters of a frame.
struct FrameChars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
inline constexpr FrameChars kSingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
inline constexpr FrameChars kDoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

class TextScreen {
public:
    // Reads the geometry of the mode now set: columns at 0040:004A, rows - 1
    // at 0040:0084 (25 rows when the BIOS keeps none), the active page.
    explicit TextScreen(machine::Machine& machine);

    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    bool contains(int row, int col) const { return row >= 0 && row < m_rows && col >= 0 && col < m_cols; }

    uint16_t cell(int row, int col) const;  // 0 outside the screen
    // Writes outside the screen are dropped.
    void put(int row, int col, uint8_t ch, uint8_t attr);
    void put_cell(int row, int col, uint16_t cell);
    void fill(int row, int col, int count, uint8_t ch, uint8_t attr);
    // Returns the columns written.
    int text(int row, int col, std::string_view s, uint8_t attr);
    // An underscore shows nothing and puts the next character in hot_attr.
    int hotkey_text(int row, int col, std::string_view s, uint8_t attr, uint8_t hot_attr);
    // A frame of height x width cells; with fill the inside becomes blanks.
    void frame(int top, int left, int height, int width, const FrameChars& chars, uint8_t attr, bool fill);

    void set_cursor(int row, int col);
    void show_cursor(bool on);  // the editor's shape (lines 6 to 7), or hidden

    // The width of a hotkey text on screen (underscores take no room).
    static int visible_length(std::string_view s);

private:
    uint32_t address(int row, int col) const;

    machine::Machine& m_machine;
    int m_cols = 80;
    int m_rows = 25;
    uint8_t m_page = 0;
    uint32_t m_base = 0xB8000;

    friend class SavedScreen;
};

// A rectangle of cells and the cursor (position and shape), put back by
// restore() or, at the latest, when the saved screen goes away.
class SavedScreen {
public:
    SavedScreen(TextScreen& screen, int top, int left, int height, int width);
    // The whole screen.
    explicit SavedScreen(TextScreen& screen);
    ~SavedScreen();
    SavedScreen(const SavedScreen&) = delete;
    SavedScreen& operator=(const SavedScreen&) = delete;

    void restore();

private:
    TextScreen& m_screen;
    machine::Machine& m_machine;
    int m_top, m_left, m_height, m_width;
    std::vector<uint16_t> m_cells;
    uint16_t m_cursor_position = 0;
    uint16_t m_cursor_shape = 0;
    bool m_restored = false;
};

}  // namespace lyn::gui
