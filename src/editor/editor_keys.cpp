// The editor's key dispatch: which table a key code is looked up in.
#include "editor/editor_keys.h"

#include <cstddef>

namespace lyn::editor {

namespace {

template <std::size_t N>
const KeyBinding* find_binding(const std::array<KeyBinding, N>& table, uint8_t code) {
    for (const KeyBinding& b : table)
        if (b.code == code) return &b;
    return nullptr;
}

int mark_of_function_key(uint8_t scan, uint8_t first) {
    int n = scan - first + 1;  // F1 is mark 1, F10 is mark 0
    return n == 10 ? 0 : n;
}

}  // namespace

KeyMeaning key_meaning(uint16_t key) {
    const auto ascii = static_cast<uint8_t>(key);
    const auto scan = static_cast<uint8_t>(key >> 8);
    KeyMeaning m;
    if (ascii == 0) {
        if (const KeyBinding* b = find_binding(kExtendedKeys, scan)) {
            m.kind = KeyMeaning::Kind::action;
            m.action = b->action;
        } else if (scan >= kScanCtrlF1 && scan <= kScanCtrlF10) {
            m.kind = KeyMeaning::Kind::set_mark;
            m.value = static_cast<uint8_t>(mark_of_function_key(scan, kScanCtrlF1));
        } else if (scan >= kScanAltF1 && scan <= kScanAltF10) {
            m.kind = KeyMeaning::Kind::goto_mark;
            m.value = static_cast<uint8_t>(mark_of_function_key(scan, kScanAltF1));
        }
        return m;
    }
    // Control codes typed with a scan code below Enter's (Ctrl-6 and relatives,
    // Alt with the keypad) are characters; the rest go through the control table.
    const bool look_up = key == 0x011B || ascii >= 32 || ascii == 9 || ascii == 10 || ascii == 13 || scan >= 0x0D;
    if (look_up)
        if (const KeyBinding* b = find_binding(kControlKeys, ascii)) {
            m.kind = KeyMeaning::Kind::action;
            m.action = b->action;
            return m;
        }
    m.kind = KeyMeaning::Kind::type_character;
    m.value = ascii;
    return m;
}

}  // namespace lyn::editor
