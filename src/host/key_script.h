// Key scripts: the keys a scripted run types, written as text.
//
//   abc         plain characters type themselves (UTF-8, mapped to code page 437);
//               a tab is the Tab key; line breaks are ignored, so scripts may
//               be laid out over lines
//   {Enter}     a key by name: Enter Esc Tab Backspace Space Up Down Left Right
//               Home End PgUp PgDn Ins Del F1..F12 Kp0..Kp9 Kp. Kp+ Kp- Kp* Kp/
//               KpEnter, or a single character ({;})
//   {Ctrl-Y}    modifiers Shift-, Ctrl-, Alt- before a name, combinable
//               ({Shift-F10}, {Ctrl-F3}, {Alt-R}, {Ctrl-Alt-Del})
//   {{          a literal "{" (a lone "}" types itself)
//   {Wait:MS}   MS milliseconds pass with no key
//   {Break}     Ctrl-Break
//   {Close}     the window's close button
//   {Hold:Ctrl-Alt-LShift} ... {Release}
//               shift keys held down (Shift LShift RShift Ctrl Alt) and let go;
//               only the shift flags change, as when nothing else is pressed
//   {Mouse:X,Y}   the mouse moves to emulated screen pixel (X, Y), its buttons
//   {Mouse:X,Y,B} as they were, or held as B (1 left, 2 right, 4 middle); a
//               text cell is 8 pixels wide and 16 high in the 80 x 25 modes
//   {Click:X,Y} the left button pressed and let go at (X, Y); {RClick:X,Y}
//               the right one
//
// A key with modifiers is followed by a shift-state event that lets them go.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host_port.h"

namespace lyn::host {

// A malformed script; position counts bytes from 1.
class KeyScriptError : public std::runtime_error {
public:
    KeyScriptError(size_t position, const std::string& message);
    size_t position() const { return m_position; }

private:
    size_t m_position;
};

struct ScriptStep {
    enum class Kind : uint8_t { Event, Wait, Paste };
    Kind kind = Kind::Event;
    machine::HostEvent event;  // Key, or KeyUp for a change of the shift flags alone
    int wait_ms = 0;
    bool from_clipboard = false;  // Paste: the host's clipboard rather than paste_text
    std::string paste_text;
};

// Throws KeyScriptError.
std::vector<ScriptStep> parse_key_script(std::string_view script);

// The steps that type a piece of input text (no braces, no errors): characters
// outside code page 437 and control characters arrive as "?".
void append_typed_text(std::vector<ScriptStep>& steps, std::string_view utf8);

// The steps that paste text as if typed: each line's characters and Enter
// after every line break (CR LF and CR count as one); a tab is the Tab key;
// other control characters arrive as "?", never as commands.
void append_pasted_text(std::vector<ScriptStep>& steps, std::string_view utf8);

// Plays steps out one at a time; waits pass in real time.
class KeyScriptPlayer {
public:
    KeyScriptPlayer() = default;
    explicit KeyScriptPlayer(std::vector<ScriptStep> steps) : m_steps(std::move(steps)) {}

    void append(const std::vector<ScriptStep>& steps);
    // Where {Paste} finds the host's clipboard (none: it pastes nothing).
    void set_clipboard(std::function<std::string()> clipboard) { m_clipboard = std::move(clipboard); }
    bool used_up() const { return m_next >= m_steps.size(); }
    // The next event, sleeping through waits for at most timeout_ms (< 0: as
    // long as the wait lasts). False when no event is due yet or none is left.
    bool next(machine::HostEvent& event, int timeout_ms);

private:
    std::vector<ScriptStep> m_steps;
    size_t m_next = 0;
    std::function<std::string()> m_clipboard;
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_wait_until;
};

// A key script typed into a window or a terminal before the user's own keys:
// one key per round of polls (the machine drains events with polls), waits
// passing while the host goes on drawing.
class ScriptedKeys {
public:
    void load(std::string_view script) {
        m_player = KeyScriptPlayer(parse_key_script(script));
        m_active = true;
    }
    // More steps behind the ones still to come (pasted text).
    void append(const std::vector<ScriptStep>& steps) {
        m_player.append(steps);
        m_active = m_active || !steps.empty();
    }
    void set_clipboard(std::function<std::string()> clipboard) { m_player.set_clipboard(std::move(clipboard)); }
    bool active() const { return m_active; }
    // Call first in next_event: true when this poll ends the round.
    bool round_over(int timeout_ms) {
        bool over = m_gave && timeout_ms == 0;
        m_gave = false;
        return over;
    }
    bool next(machine::HostEvent& event) {
        if (!m_active) return false;
        if (m_player.next(event, 0)) return m_gave = true;
        if (m_player.used_up()) m_active = false;
        return false;
    }

private:
    KeyScriptPlayer m_player;
    bool m_active = false;
    bool m_gave = false;
};

}  // namespace lyn::host
