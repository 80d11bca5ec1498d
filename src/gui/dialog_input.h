// Events of a modal dialog: keys through interrupt 16h, mouse clicks through
// interrupt 33h, waiting on the host in between so that an idle dialog uses
// no processor time.
#pragma once
#include <cstdint>

#include "gui/dialog_context.h"

namespace lyn::gui {

// BIOS key codes the dialogs look at (scan code high, ASCII low).
namespace key {
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanTab = 0x0F;
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF2 = 0x3C;
inline constexpr uint8_t kScanF3 = 0x3D;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPgUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPgDn = 0x51;
inline constexpr uint8_t kScanDel = 0x53;
}  // namespace key

struct DialogEvent {
    enum class Kind : uint8_t { Key, Click, Move };
    Kind kind = Kind::Key;
    uint16_t key = 0;  // grey keys arrive with ASCII 0, as on the 84-key keyboard
    int button = 0;    // Click: 0 left, 1 right
    int row = 0;       // Click, Move: text cell
    int col = 0;
    int x = 0;  // Click, Move: the pointer as the driver reports it
    int y = 0;  // (pixels; 8 to a cell in text modes)

    uint8_t ascii() const { return static_cast<uint8_t>(key); }
    uint8_t scan() const { return static_cast<uint8_t>(key >> 8); }
    // An extended key (ASCII 0) with this scan code.
    bool is_extended(uint8_t scan_code) const { return kind == Kind::Key && ascii() == 0 && scan() == scan_code; }
    bool is_left_click() const { return kind == Kind::Click && button == 0; }
};

class DialogInput {
public:
    // Clicks count from now; with on_release a click is the button's release
    // (the file selector), else its press.
    DialogInput(const DialogContext& context, bool on_release = false);

    // The next key or click. The mouse pointer shows while it waits. Ends the
    // session (MachineStop) when the host has no more input.
    DialogEvent next();
    // Keys typed before the dialog showed are not answers to it.
    void discard_keys();
    // From now on next() also reports the pointer entering another cell
    // (the pop-up menus highlight what it is over).
    void watch_moves();

private:
    bool take_click(DialogEvent& event);
    bool take_move(DialogEvent& event);

    const DialogContext& m_context;
    bool m_on_release;
    bool m_mouse = false;  // a driver answers on 33h
    bool m_watch_moves = false;
    int m_last_row = -1, m_last_col = -1;
    int m_last_x = -1, m_last_y = -1;
};

}  // namespace lyn::gui
