// Text screen driver: characters of the screen channels into video memory page
// 0, inside a window, with the text attribute, wrapping, clipping and scrolling.
//
//   absolute columns/rows, 0-based        window: [left, right) x [top, bottom)
//   +--------------------------------+
//   |      +-----------+             |    cursor (column, row) is absolute;
//   |      |  window   |             |    HTAB/VTAB and CRSCOL/CRSLIN count
//   |      +-----------+             |    from the window's top left
//   +--------------------------------+
//
// The driver keeps its own cursor and moves the BIOS cursor only on request
// (update_cursor), as the PRINT primitives do once per statement.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime::io {

// Where the driver reports what it shows, for the batch echo: printable
// characters as they are, a line feed as '\n' (carriage returns never).
struct EchoSink {
    virtual void put(uint8_t ch) = 0;

protected:
    ~EchoSink() = default;
};

// Where the characters go in graphics modes (the graphics text driver).
class GraphicsText {
public:
    virtual void write(const uint8_t* chars, size_t count, uint8_t threshold, uint16_t& column, bool wrap, bool scroll,
                       EchoSink* echo) = 0;
    virtual void clear() = 0;
    // The cursor to a 0-based text position inside the window.
    virtual void move_to(int column, int row) = 0;

protected:
    ~GraphicsText() = default;
};

class TextScreen {
public:
    explicit TextScreen(machine::Machine& machine);

    // Takes the screen size from the BIOS data area; a changed size resets the
    // window to the whole screen. Takes the cursor from the BIOS.
    void attach();

    // Writes characters; codes below `threshold` are control characters.
    // `column` is the channel's column counter, kept by the counter rules.
    void write(const uint8_t* chars, size_t count, uint8_t threshold, uint16_t& column, EchoSink* echo);

    // Graphics modes draw their characters through this; null: through the BIOS.
    void set_graphics_text(GraphicsText* g) { m_graphics_text = g; }
    bool has_graphics_text() const { return m_graphics_text != nullptr; }

    // ---- state ----
    bool text_mode() const;
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    uint8_t attribute() const { return m_attribute; }
    void set_attribute(uint8_t a) { m_attribute = a; }
    void set_wrap(bool on) { m_wrap = on; }
    void set_scroll(bool on) { m_scroll = on; }
    bool wrap() const { return m_wrap; }
    bool scroll_enabled() const { return m_scroll; }
    uint32_t scroll_count() const { return m_scroll_count; }
    void clear_scroll_count() { m_scroll_count = 0; }

    // The window, in absolute 0-based cells; clamped to the screen, at least one cell.
    void set_window(int left, int top, int right, int bottom);
    int window_left() const { return m_left; }
    int window_top() const { return m_top; }
    int window_width() const { return m_right - m_left; }
    int window_height() const { return m_bottom - m_top; }

    // ---- cursor, 1-based inside the window; out-of-range values are clamped ----
    void set_column(int n);
    void set_row(int n);
    int column() const;  // CRSCOL
    int row() const;     // CRSLIN
    int absolute_column() const { return m_col; }
    int absolute_row() const { return m_row; }
    void update_cursor();  // the BIOS cursor to the driver's (page 0)

    // Fills the whole screen with spaces in the current attribute; cursor to the window's top left.
    void clear();

    // A cell of page 0 (character low, attribute high), for the line editor and tests.
    uint16_t cell(int col, int row) const;
    void put_cell(int col, int row, uint8_t ch, uint8_t attr);

private:
    uint32_t cell_address(int col, int row) const;
    void next_row();
    void scroll_window_up();
    void bell();

    machine::Machine& m_machine;
    GraphicsText* m_graphics_text = nullptr;
    int m_columns = 80;
    int m_rows = 25;
    int m_left = 0, m_top = 0, m_right = 80, m_bottom = 25;
    int m_col = 0, m_row = 0;
    uint8_t m_attribute = 7;
    bool m_wrap = true;
    bool m_scroll = true;
    bool m_clipped = false;
    uint32_t m_scroll_count = 0;
};

}  // namespace lyn::runtime::io
