// Key scripts: parsing into steps and playing them out.
#include "host/key_script.h"

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <thread>

#include "host/bios_keys.h"
#include "host/cp437.h"

namespace lyn::host {

using machine::HostEvent;

// Turns key scripts, typed lines and pasted text into a list of steps, and plays that list back as
// host events in real time. parse_key_script walks the script and hands each braced part to
// parse_braced; both add steps through a ScriptBuilder, which remembers held shift keys, the
// insert state and the mouse buttons so that each event carries the right state. A malformed
// script throws KeyScriptError with a position counted from 1, while the two append functions put
// '?' for what they cannot convert. KeyScriptPlayer then hands out the events, expanding pastes
// and timing waits only when it reaches them.
KeyScriptError::KeyScriptError(size_t position, const std::string& message)
    : std::runtime_error("key script, position " + std::to_string(position) + ": " + message), m_position(position) {}

namespace {

// Ten minutes. {Wait:MS} accepts six digits, so values from 600001 to 999999 pass the digit check
// and are stopped by this limit.
constexpr int kMaxWaitMs = 600000;

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_nocase(a, b); }

// Appends to a vector owned by the caller, which must outlive the builder. The held keys, insert
// state and mouse buttons start at zero in each new builder, so nothing carries over from one
// conversion to the next.
class ScriptBuilder {
public:
    explicit ScriptBuilder(std::vector<ScriptStep>& steps) : m_steps(steps) {}

    // The flags are the key's own modifiers and are joined with those held by {Hold:...}. The
    // insert test needs the flags as well as the code, since Ins and Shift-Ins share 0x52E0. The
    // state is turned over before the event is built, so the Ins event itself already shows the
    // new bit.
    void key(uint16_t code, uint8_t flags, bool ctrl_break = false) {
        // Ins alone turns the insert state over as it goes down
        if (code == 0x52E0 && flags == 0 && m_held == 0) m_toggles ^= shift_flag::kInsert;
        ScriptStep step;
        step.event.kind = HostEvent::Kind::Key;
        step.event.bios_key = code;
        step.event.shift_flags = static_cast<uint8_t>(flags | m_held | m_toggles);
        step.event.ctrl_break = ctrl_break;
        m_steps.push_back(step);
        // Modifiers that belong to this key alone are let go again by a KeyUp. {Ctrl-C} gives a
        // Key with flags 04h and then a KeyUp with 00h; while {Hold:Ctrl} is in force the flags do
        // not change, so no KeyUp follows.
        if ((flags | m_held) != m_held) shift_state(m_held);
    }
    void shift_state(uint8_t flags) {
        ScriptStep step;
        step.event.kind = HostEvent::Kind::KeyUp;
        step.event.shift_flags = static_cast<uint8_t>(flags | m_toggles);
        m_steps.push_back(step);
    }
    // Replaces the held set rather than adding to it: {Hold:Ctrl} followed by {Hold:Alt} leaves
    // only Alt down. {Release} is a hold of 0.
    void hold(uint8_t flags) {
        m_held = flags;
        shift_state(flags);
    }
    void close() {
        ScriptStep step;
        step.event.kind = HostEvent::Kind::Close;
        m_steps.push_back(step);
    }
    // Only records the request. The text becomes keys when the player reaches the step, so a
    // clipboard paste sees what earlier keys of the same script copied.
    void paste(bool from_clipboard, std::string text) {
        ScriptStep step;
        step.kind = ScriptStep::Kind::Paste;
        step.from_clipboard = from_clipboard;
        step.paste_text = std::move(text);
        m_steps.push_back(step);
    }
    void wait(int ms) {
        ScriptStep step;
        step.kind = ScriptStep::Kind::Wait;
        step.wait_ms = ms;
        m_steps.push_back(step);
    }
    // When no buttons were given, the -1 from parse_mouse_numbers is ignored and the last button
    // state is kept, so {Mouse:X,Y} after {Mouse:X,Y,1} is a drag.
    void mouse(int x, int y, int buttons, bool set_buttons) {
        mouse(x, y, set_buttons ? static_cast<uint8_t>(buttons) : m_mouse_buttons);
    }
    void mouse(int x, int y, uint8_t buttons) {
        ScriptStep step;
        step.event.kind = HostEvent::Kind::Mouse;
        step.event.mouse_x = m_mouse_x = x;
        step.event.mouse_y = m_mouse_y = y;
        step.event.mouse_buttons = m_mouse_buttons = buttons;
        step.event.shift_flags = static_cast<uint8_t>(m_held | m_toggles);
        m_steps.push_back(step);
    }
    void click(int x, int y, uint8_t button) {
        // The other buttons stay as they were held.
        mouse(x, y, m_mouse_buttons);
        // Each call stores the buttons it sends, so the release below starts from the pressed
        // state. With the right button (2) held, a left click sends 2, 3, 2; if the left button
        // was already down, it ends up released.
        mouse(x, y, static_cast<uint8_t>(m_mouse_buttons | button));
        mouse(x, y, static_cast<uint8_t>(m_mouse_buttons & ~button));
    }
    void typed(uint8_t ch) {
        TypedChar t = typed_char(ch);
        key(t.bios_key, shift_flags_for(t.modifiers));
    }

private:
    std::vector<ScriptStep>& m_steps;
    uint8_t m_held = 0;
    uint8_t m_toggles = 0;  // the insert state
    int m_mouse_x = 0, m_mouse_y = 0;
    uint8_t m_mouse_buttons = 0;
};

// "X,Y" or, with buttons allowed, "X,Y,B": small non-negative numbers.
bool parse_mouse_numbers(std::string_view list, bool with_buttons, int& x, int& y, int& buttons) {
    // The third value starts at -1 so that the caller can tell missing buttons from an explicit 0,
    // which releases them all.
    int values[3] = {0, 0, -1};
    int count = 0;
    for (;;) {
        // Tested before the value is stored, so that a fourth number cannot be written past the
        // end of the array.
        if (count == 3) return false;  // a fourth number
        size_t comma = list.find(',');
        std::string_view digits = list.substr(0, comma);
        // An empty part rejects "10,,20" and a trailing comma. Four digits cap a value at 9999, so
        // the sum below cannot overflow.
        if (digits.empty() || digits.size() > 4) return false;
        int v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        values[count++] = v;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    // "10,20" leaves count at 2 and is accepted in both forms; "10,20,1" needs with_buttons, and a
    // button value above 7 is refused. The results are assigned only after this test.
    if (count < 2 || (count == 3 && (!with_buttons || values[2] > 7))) return false;
    x = values[0];
    y = values[1];
    buttons = values[2];
    return true;
}

// A list of shift keys for {Hold:...}: "Ctrl-Alt-LShift".
bool parse_held_keys(std::string_view list, uint8_t& flags) {
    flags = 0;
    while (!list.empty()) {
        size_t dash = list.find('-');
        std::string_view name = list.substr(0, dash);
        if (equals_nocase(name, "Shift") || equals_nocase(name, "LShift"))
            flags |= shift_flag::kLeftShift;
        else if (equals_nocase(name, "RShift"))
            flags |= shift_flag::kRightShift;
        else if (equals_nocase(name, "Ctrl"))
            flags |= shift_flag::kCtrl;
        else if (equals_nocase(name, "Alt"))
            flags |= shift_flag::kAlt;
        else
            return false;
        if (dash == std::string_view::npos) break;
        list.remove_prefix(dash + 1);
        // A trailing dash, as in "Ctrl-", is an error here; without this test the loop would end
        // normally and accept it.
        if (list.empty()) return false;
    }
    // An empty list leaves the flags at 0 and is refused, so held keys are let go with {Release},
    // not with an empty {Hold:}.
    return flags != 0;
}

// Handles what stands between one pair of braces. The commands are tried first and return when
// done; anything else is read as modifiers followed by a key name. The fail helper throws, so the
// code after each check runs only on valid input.
void parse_braced(std::string_view body, size_t position, ScriptBuilder& out) {
    auto fail = [&](const std::string& message) { throw KeyScriptError(position, message); };
    // A copy of the whole body for the messages, because the modifier loop below cuts the body
    // down.
    std::string shown(body);
    if (body.empty()) fail("empty key name \"{}\"");
    if (starts_with_nocase(body, "Wait:")) {
        std::string_view digits = body.substr(5);
        if (digits.empty() || digits.size() > 6) fail("{Wait:MS} needs 1 to 6 digits of milliseconds");
        int ms = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                fail("{Wait:MS} needs a number of milliseconds, not \"" + std::string(digits) + "\"");
            ms = ms * 10 + (c - '0');
        }
        if (ms > kMaxWaitMs) fail("{Wait:MS} is at most " + std::to_string(kMaxWaitMs) + " ms");
        out.wait(ms);
        return;
    }
    if (equals_nocase(body, "Break")) {
        out.key(0x0000, shift_flag::kCtrl, true);
        return;
    }
    if (equals_nocase(body, "Close")) {
        out.close();
        return;
    }
    if (equals_nocase(body, "Paste")) {
        out.paste(true, {});
        return;
    }
    if (starts_with_nocase(body, "Paste:")) {
        std::string text;
        std::string_view rest = body.substr(6);
        // Only a backslash followed by n is turned into a line feed, which later plays as Enter;
        // any other backslash is kept as text.
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
                text.push_back('\n');
                ++i;
            } else {
                text.push_back(rest[i]);
            }
        }
        out.paste(false, std::move(text));
        return;
    }
    if (starts_with_nocase(body, "Hold:")) {
        uint8_t flags;
        if (!parse_held_keys(body.substr(5), flags))
            fail("{Hold:...} takes shift keys joined by \"-\": Shift LShift RShift Ctrl Alt");
        out.hold(flags);
        return;
    }
    if (starts_with_nocase(body, "Mouse:")) {
        int x, y, buttons;
        if (!parse_mouse_numbers(body.substr(6), true, x, y, buttons))
            fail("{Mouse:X,Y} or {Mouse:X,Y,B} takes pixels of up to 4 digits and buttons 0 to 7");
        out.mouse(x, y, buttons, buttons >= 0);
        return;
    }
    for (auto [name, button] : {std::pair<std::string_view, uint8_t>{"Click:", 1}, {"RClick:", 2}}) {
        if (!starts_with_nocase(body, name)) continue;
        int x, y, buttons;
        if (!parse_mouse_numbers(body.substr(name.size()), false, x, y, buttons))
            fail("{" + std::string(name) + "X,Y} takes pixels of up to 4 digits");
        out.click(x, y, button);
        return;
    }
    if (equals_nocase(body, "Release")) {
        out.hold(0);
        return;
    }
    unsigned mods = 0;
    // Strips prefixes in whatever order they come: "Ctrl-Alt-Del" collects Ctrl and Alt and leaves
    // "Del" for the table look-up.
    for (;;) {
        unsigned m = 0;
        size_t len = 0;
        if (starts_with_nocase(body, "Shift-"))
            m = modifier::kShift, len = 6;
        else if (starts_with_nocase(body, "Ctrl-"))
            m = modifier::kCtrl, len = 5;
        else if (starts_with_nocase(body, "Alt-"))
            m = modifier::kAlt, len = 4;
        // A prefix with nothing after it is not stripped, so "Ctrl-" is looked up whole and
        // reported as an unknown key. "Shift--" still works: the prefix goes and "-" remains as
        // the key.
        if (m == 0 || body.size() == len) break;
        if (mods & m) fail("modifier given twice in \"{" + shown + "}\"");
        mods |= m;
        body.remove_prefix(len);
    }
    const BiosKey* key = find_bios_key(body);
    if (!key) fail("unknown key \"{" + shown + "}\"");
    // "{Ctrl-_}" is Ctrl with Shift and the minus key
    if (body.size() == 1 && !std::isalpha(static_cast<unsigned char>(body[0])) &&
        (key->shift & 0xFF) == static_cast<uint8_t>(body[0]) && (key->plain & 0xFF) != static_cast<uint8_t>(body[0]))
        mods |= modifier::kShift;
    // Letters were left out of the Shift rule above, so {A} gives the plain code 0x1E61, while an
    // unbraced A is typed with Shift as 0x1E41. {Ctrl-_} gets both modifiers: Ctrl picks 0x0C1F
    // and the flags become 06h.
    uint16_t code = bios_key_code(*key, mods);
    if (code == 0) fail("the keyboard has no code for \"{" + shown + "}\"");
    out.key(code, shift_flags_for(mods));
}

}  // namespace

std::vector<ScriptStep> parse_key_script(std::string_view script) {
    std::vector<ScriptStep> steps;
    ScriptBuilder out(steps);
    size_t pos = 0;
    while (pos < script.size()) {
        char c = script[pos];
        // Kept apart from pos, counted in bytes from 1, because decode_utf8 moves pos before an
        // error about the character can be reported.
        size_t position = pos + 1;
        if (c == '{') {
            if (pos + 1 < script.size() && script[pos + 1] == '{') {
                out.typed('{');
                pos += 2;
                continue;
            }
            size_t close = script.find('}', pos + 1);
            // A second "{" or a line end before the "}" means the first brace was never closed.
            // npos is the largest value, so the comparison is false when there is no such
            // character. This is also why {Paste:...} spells line ends as \n.
            size_t stray = script.find_first_of("{\n", pos + 1);
            if (close == std::string_view::npos || stray < close)
                throw KeyScriptError(position, "\"{\" without its \"}\"");
            parse_braced(script.substr(pos + 1, close - pos - 1), position, out);
            pos = close + 1;
            continue;
        }
        // Line ends are skipped and type nothing, so a script can be spread over several lines;
        // Enter has to be written as {Enter}.
        if (c == '\n' || c == '\r') {
            ++pos;
            continue;
        }
        if (c == '\t') {
            out.typed(0x09);
            ++pos;
            continue;
        }
        char32_t cp;
        if (!decode_utf8(script, pos, cp)) throw KeyScriptError(position, "malformed UTF-8");
        if (cp < 0x20 || cp == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(cp));
            throw KeyScriptError(position, std::string("control character ") + hex + "h: write keys as {Name}");
        }
        int ch = unicode_to_cp437(cp);
        if (ch < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            throw KeyScriptError(position, std::string("character ") + hex + " is not in code page 437");
        }
        // A "}" outside braces arrives here as an ordinary character. A glyph whose code lies
        // below 20h is typed as a control key, unlike in append_pasted_text.
        out.typed(static_cast<uint8_t>(ch));
    }
    return steps;
}

// Control characters, line ends included, become '?', so the caller has to split lines and add
// Enter itself. Nothing is thrown: a malformed sequence also gives '?', and decode_utf8 still
// moves on, which keeps the loop going.
void append_typed_text(std::vector<ScriptStep>& steps, std::string_view utf8) {
    ScriptBuilder out(steps);
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        int ch = '?';
        if (decode_utf8(utf8, pos, cp) && cp >= 0x20 && cp != 0x7F) ch = unicode_to_cp437(cp);
        if (ch < 0) ch = '?';
        out.typed(static_cast<uint8_t>(ch));
    }
}

void append_pasted_text(std::vector<ScriptStep>& steps, std::string_view utf8) {
    ScriptBuilder out(steps);
    size_t pos = 0;
    while (pos < utf8.size()) {
        if (utf8[pos] == '\r' || utf8[pos] == '\n') {
            // Steps over the CR of a CR LF pair so that the two give one Enter: "a\r\nb" plays as
            // a, Enter, b.
            if (utf8[pos] == '\r' && pos + 1 < utf8.size() && utf8[pos + 1] == '\n') ++pos;
            ++pos;
            out.key(0x1C0D, 0);
            continue;
        }
        if (utf8[pos] == '\t') {
            ++pos;
            out.typed(0x09);
            continue;
        }
        char32_t cp;
        int ch = '?';
        if (decode_utf8(utf8, pos, cp) && cp >= 0x20 && cp != 0x7F) ch = unicode_to_cp437(cp);
        if (ch < 0) ch = '?';
        // a character whose code is a control code (a smiley) comes as the
        // character alone, as typed on the keypad with Alt: not a Ctrl key
        if (ch < 0x20 || ch == 0x7F)
            out.key(static_cast<uint16_t>(ch), 0);
        else
            out.typed(static_cast<uint8_t>(ch));
    }
}

void KeyScriptPlayer::append(const std::vector<ScriptStep>& steps) {
    // Once everything has been played, the old steps are dropped so that the list does not grow
    // with each line read. Steps still waiting are kept, and the new ones go after them.
    if (m_next > 0 && m_next == m_steps.size()) {
        m_steps.clear();
        m_next = 0;
    }
    m_steps.insert(m_steps.end(), steps.begin(), steps.end());
}

// Gives the next event, or false when none is due within the timeout. A timeout of 0 only polls
// and a negative one waits as long as the script asks. An event that is due is returned at once.
bool KeyScriptPlayer::next(HostEvent& event, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    // Fixed once per call, so several waits met in the same call share one time limit. For a
    // negative timeout the value is not used.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    while (m_next < m_steps.size()) {
        const ScriptStep& step = m_steps[m_next];
        if (step.kind == ScriptStep::Kind::Paste) {
            // the pasted keys take the paste's place, read as it comes up
            std::string text = step.from_clipboard ? (m_clipboard ? m_clipboard() : std::string{}) : step.paste_text;
            std::vector<ScriptStep> keys;
            append_pasted_text(keys, text);
            // The erase ends the life of the step reference, which is why the text was copied out
            // first. m_next stays where it is, so the loop goes on with the first pasted key, or
            // with the following step when the paste was empty.
            m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(m_next));
            m_steps.insert(m_steps.begin() + static_cast<std::ptrdiff_t>(m_next), keys.begin(), keys.end());
            continue;
        }
        if (step.kind == ScriptStep::Kind::Event) {
            ++m_next;
            event = step.event;
            return true;
        }
        // The clock starts when the wait is first reached, and its end is remembered between
        // calls. Repeated polls therefore do not start it again.
        if (!m_waiting) {
            m_waiting = true;
            m_wait_until = clock::now() + std::chrono::milliseconds(step.wait_ms);
        }
        if (clock::now() >= m_wait_until) {
            m_waiting = false;
            ++m_next;
            continue;
        }
        if (timeout_ms == 0) return false;
        // Sleeps until whichever comes first. With 500 ms left and a timeout of 100, it wakes at
        // the deadline and returns false below; with 50 ms left, the loop goes round and moves on
        // to the next step.
        std::this_thread::sleep_until(timeout_ms < 0 ? m_wait_until : std::min(m_wait_until, deadline));
        if (clock::now() < m_wait_until) return false;
    }
    // The end of the script gives false at once, without sleeping out the timeout, so false alone
    // does not tell a caller whether a wait is running or the steps are used up.
    return false;
}

}  // namespace lyn::host
