// The editor's two key tables: extended keys by scan code, control keys by
// ASCII code, each entry naming the action it starts.
#pragma once
#include <array>
#include <cstdint>

namespace lyn::editor {

enum class Action : uint8_t {
    none,
    // cursor and paging
    cursor_left,
    cursor_right,
    line_up,
    line_down,
    page_up,
    page_down,
    home,
    end,
    tab,
    goto_top,
    goto_end,
    goto_line,
    // editing the line
    delete_char,
    backspace,
    new_line,
    insert_key,
    insert_empty_line,
    delete_line,
    copy_line,
    restore_line,
    kill_eol,
    output_eol,
    undo,
    insert_mode,
    overwrite_mode,
    toggle_mode,
    // marks and blocks
    set_mark_key,
    goto_mark_key,
    set_block_start,
    ctrl_k_menu,
    ctrl_q_menu,
    fold_one,
    fold_all,
    // search
    find,
    exchange,
    find_next,
    find_next_redraw,
    exchange_next,
    // menus and program commands
    file_menu,
    search_menu,
    block_menu,
    quit,
    direct_mode,
    view,
    run,
    test,
    mouse,
};

struct KeyBinding {
    uint8_t code;  // scan code (extended table) or ASCII code (control table)
    Action action;
};

// clang-format off
// Searched in this order; several keys share an action.
inline constexpr std::array<KeyBinding, 46> kExtendedKeys{{
    //  scan   action
    {0x4B, Action::cursor_left},        // Left
    {0x4D, Action::cursor_right},       // Right
    {0x48, Action::line_up},            // Up
    {0x50, Action::line_down},          // Down
    {0x49, Action::page_up},            // PgUp
    {0x3F, Action::page_up},            // F5
    {0x51, Action::page_down},          // PgDn
    {0x40, Action::page_down},          // F6
    {0x47, Action::home},               // Home
    {0x4F, Action::end},                // End
    {0x53, Action::delete_char},        // Del
    {0x3B, Action::file_menu},          // F1
    {0x21, Action::file_menu},          // Alt-F
    {0x3C, Action::search_menu},        // F2
    {0x1F, Action::search_menu},        // Alt-S
    {0x3D, Action::block_menu},         // F3
    {0x30, Action::block_menu},         // Alt-B
    {0x56, Action::quit},               // Shift-F3
    {0x3E, Action::direct_mode},        // F4
    {0x20, Action::direct_mode},        // Alt-D
    {0x43, Action::view},               // F9
    {0x2F, Action::view},               // Alt-V
    {0x44, Action::run},                // F10
    {0x13, Action::run},                // Alt-R
    {0x52, Action::insert_key},         // Ins
    {0x00, Action::mouse},              // a mouse event
    {0x26, Action::find},               // Alt-L
    {0x12, Action::exchange},           // Alt-E
    {0x77, Action::goto_top},           // Ctrl-Home
    {0x75, Action::goto_end},           // Ctrl-End
    {0x16, Action::undo},               // Alt-U
    {0x41, Action::undo},               // F7
    {0x0E, Action::undo},               // Alt-Backspace
    {0x17, Action::insert_mode},        // Alt-I
    {0x18, Action::overwrite_mode},     // Alt-O
    {0x42, Action::toggle_mode},        // F8
    {0x10, Action::fold_one},           // Alt-Q
    {0x85, Action::fold_one},           // F11
    {0x11, Action::fold_all},           // Alt-W
    {0x86, Action::fold_all},           // F12
    {0x5D, Action::test},               // Shift-F10
    {0x14, Action::test},               // Alt-T
    {0x93, Action::delete_line},        // Ctrl-Del
    {0xA3, Action::copy_line},          // Alt-Del
    {0xA2, Action::restore_line},       // Alt-Ins
    {0x92, Action::restore_line},       // Ctrl-Ins
}};

inline constexpr std::array<KeyBinding, 23> kControlKeys{{
    // ASCII  action
    {0x01, Action::set_mark_key},       // Ctrl-A, then a digit
    {0x13, Action::goto_mark_key},      // Ctrl-S, then a digit
    {0x0D, Action::new_line},           // Enter
    {0x0A, Action::new_line},           // Ctrl-Enter
    {0x08, Action::backspace},          // Backspace
    {0x1B, Action::none},               // Esc
    {0x10, Action::kill_eol},           // Ctrl-P
    {0x0F, Action::output_eol},         // Ctrl-O
    {0x19, Action::delete_line},        // Ctrl-Y
    {0x15, Action::restore_line},       // Ctrl-U
    {0x0E, Action::insert_empty_line},  // Ctrl-N
    {0x09, Action::tab},                // Tab
    {0x0C, Action::find_next_redraw},   // Ctrl-L
    {0x05, Action::exchange_next},      // Ctrl-E
    {0x02, Action::set_block_start},    // Ctrl-B
    {0x07, Action::goto_line},          // Ctrl-G
    {0x16, Action::toggle_mode},        // Ctrl-V
    {0x12, Action::page_up},            // Ctrl-R
    {0x03, Action::page_down},          // Ctrl-C
    {0x1A, Action::goto_end},           // Ctrl-Z
    {0x06, Action::find_next},          // Ctrl-F
    {0x0B, Action::ctrl_k_menu},        // Ctrl-K
    {0x11, Action::ctrl_q_menu},        // Ctrl-Q
}};

// Ctrl-F1 .. Ctrl-F10 set marks 1..9 and 0; Alt-F1 .. Alt-F10 go to them.
inline constexpr uint8_t kScanCtrlF1 = 0x5E, kScanCtrlF10 = 0x67;
inline constexpr uint8_t kScanAltF1 = 0x68, kScanAltF10 = 0x71;
// clang-format on

// How a 16-bit key code (scan high, ASCII low) is taken.
struct KeyMeaning {
    enum class Kind : uint8_t { action, type_character, set_mark, goto_mark, ignored };
    Kind kind = Kind::ignored;
    Action action = Action::none;
    uint8_t value = 0;  // the character, or the mark number
};

KeyMeaning key_meaning(uint16_t key);

}  // namespace lyn::editor
