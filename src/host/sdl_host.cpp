// The window host: the rendered picture in an SDL window at an integer scale,
// the keyboard as BIOS key codes and shift flags, the speaker as a square wave.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "host/bios_keys.h"
#include "host/cp437.h"
#include "host/hosts.h"
#include "host/key_script.h"
#include "host/pointer_mapping.h"
#include "host/png_writer.h"
#include "host/screen_dump.h"
#include "host/window_geometry.h"

namespace lyn::host {

namespace {

using machine::HostEvent;
using clock_type = std::chrono::steady_clock;

// Limits how often present() and next_event() draw, however often the picture changes: 1000000 /
// 60 microseconds, rounded.
constexpr auto kFrameInterval = std::chrono::microseconds(16667);  // about 60 Hz
constexpr int kAudioRate = 44100;
// The square wave swings between plus and minus this value, about 8 percent of the 16-bit range.
constexpr int16_t kSpeakerAmplitude = 2500;

// Physical keys (by position on a US keyboard) to the BIOS key names.
struct ScancodeKey {
    SDL_Scancode scancode;
    const char* key;
    // When true, key_down() queues nothing for the bare key and leaves it to text_input(), so the
    // character follows the user's own keyboard layout.
    bool types_text;  // without Ctrl or Alt, SDL sends the character as text input
};

// clang-format off
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, "Esc", false},     {SDL_SCANCODE_BACKSPACE, "Backspace", false},
    {SDL_SCANCODE_TAB, "Tab", false},        {SDL_SCANCODE_RETURN, "Enter", false},
    {SDL_SCANCODE_SPACE, "Space", true},
    {SDL_SCANCODE_MINUS, "-", true},         {SDL_SCANCODE_EQUALS, "=", true},
    {SDL_SCANCODE_LEFTBRACKET, "[", true},   {SDL_SCANCODE_RIGHTBRACKET, "]", true},
    {SDL_SCANCODE_BACKSLASH, "\\", true},    {SDL_SCANCODE_NONUSBACKSLASH, "\\", true},
    {SDL_SCANCODE_SEMICOLON, ";", true},     {SDL_SCANCODE_APOSTROPHE, "'", true},
    {SDL_SCANCODE_GRAVE, "`", true},         {SDL_SCANCODE_COMMA, ",", true},
    {SDL_SCANCODE_PERIOD, ".", true},        {SDL_SCANCODE_SLASH, "/", true},
    {SDL_SCANCODE_F1, "F1", false},   {SDL_SCANCODE_F2, "F2", false},   {SDL_SCANCODE_F3, "F3", false},
    {SDL_SCANCODE_F4, "F4", false},   {SDL_SCANCODE_F5, "F5", false},   {SDL_SCANCODE_F6, "F6", false},
    {SDL_SCANCODE_F7, "F7", false},   {SDL_SCANCODE_F8, "F8", false},   {SDL_SCANCODE_F9, "F9", false},
    {SDL_SCANCODE_F10, "F10", false}, {SDL_SCANCODE_F11, "F11", false}, {SDL_SCANCODE_F12, "F12", false},
    {SDL_SCANCODE_INSERT, "Ins", false},   {SDL_SCANCODE_DELETE, "Del", false},
    {SDL_SCANCODE_HOME, "Home", false},    {SDL_SCANCODE_END, "End", false},
    {SDL_SCANCODE_PAGEUP, "PgUp", false},  {SDL_SCANCODE_PAGEDOWN, "PgDn", false},
    {SDL_SCANCODE_UP, "Up", false},        {SDL_SCANCODE_DOWN, "Down", false},
    {SDL_SCANCODE_LEFT, "Left", false},    {SDL_SCANCODE_RIGHT, "Right", false},
    {SDL_SCANCODE_KP_DIVIDE, "Kp/", false},  {SDL_SCANCODE_KP_MULTIPLY, "Kp*", false},
    {SDL_SCANCODE_KP_MINUS, "Kp-", false},   {SDL_SCANCODE_KP_PLUS, "Kp+", false},
    {SDL_SCANCODE_KP_ENTER, "KpEnter", false},
    {SDL_SCANCODE_KP_7, "Kp7", false}, {SDL_SCANCODE_KP_8, "Kp8", false}, {SDL_SCANCODE_KP_9, "Kp9", false},
    {SDL_SCANCODE_KP_4, "Kp4", false}, {SDL_SCANCODE_KP_5, "Kp5", false}, {SDL_SCANCODE_KP_6, "Kp6", false},
    {SDL_SCANCODE_KP_1, "Kp1", false}, {SDL_SCANCODE_KP_2, "Kp2", false}, {SDL_SCANCODE_KP_3, "Kp3", false},
    {SDL_SCANCODE_KP_0, "Kp0", false}, {SDL_SCANCODE_KP_PERIOD, "Kp.", false},
};
// clang-format on

const BiosKey* key_for_scancode(SDL_Scancode sc, bool& types_text) {
    // Set first so that the caller has a defined value on each path, the null return included.
    types_text = false;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        types_text = true;
        const char name[2] = {static_cast<char>('A' + (sc - SDL_SCANCODE_A)), 0};
        return find_bios_key(name);
    }
    // SDL numbers the digit row 1 to 9 and then 0, so 0 is the top of the range. It needs its own
    // case, because '1' + 9 would give ':'.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
        types_text = true;
        const char name[2] = {sc == SDL_SCANCODE_0 ? '0' : static_cast<char>('1' + (sc - SDL_SCANCODE_1)), 0};
        return find_bios_key(name);
    }
    for (const auto& k : kScancodeKeys) {
        if (k.scancode == sc) {
            types_text = k.types_text;
            return find_bios_key(k.key);
        }
    }
    // No BIOS key has this scancode. key_down() then treats it as a shift or lock key and looks
    // only for changed flags.
    return nullptr;
}

bool is_keypad_text_key(SDL_Scancode sc) {
    // Keypad Enter lies between Plus and 1 in SDL's numbering and is left out of both ranges, as
    // it sends no text that would have to be skipped.
    return (sc >= SDL_SCANCODE_KP_DIVIDE && sc <= SDL_SCANCODE_KP_PLUS) ||
           (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD);
}

// The keypad keys with two meanings, a digit or point and a cursor or editing key: 1 to 9, 0 and
// the period.
bool is_keypad_digit_key(SDL_Scancode sc) { return sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD; }

// SDL events pass through handle() into m_queue, and next_event() hands them out one at a time,
// together with pasted and scripted keys. Pictures go from the display through m_frame and
// m_texture to the window. SDL runs audio_callback() on a thread of its own, so m_frequency, which
// changes while that thread reads it, is atomic.
class SdlHost : public Host {
public:
    explicit SdlHost(const HostOptions& options) : m_options(options) {
        if (options.has_keys) m_script.load(options.keys);  // a bad script fails before the screen changes
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw HostError(std::string("no window: ") + SDL_GetError());
        // SDL reads this hint when a texture is created, so it has to be set before the first
        // draw().
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        int scale = 2;
        SDL_DisplayMode desktop;
        // Shrinks the window until it takes at most nine tenths of the desktop. On a 1366 pixel
        // wide desktop the limit is 1229, so 1280 is too wide and the scale drops to 1. If the
        // desktop size is unknown, the scale stays 2.
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            while (scale > 1 && (640 * scale > desktop.w * 9 / 10 || 400 * scale > desktop.h * 9 / 10)) --scale;
        }
        const int start_h = options.aspect_4_3 ? 480 : 400;
        m_window = SDL_CreateWindow(
            "LYN-BASIC", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, start_h * scale,
            SDL_WINDOW_RESIZABLE | (options.fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u));
        if (m_window) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
        // Without an accelerated renderer the software one does the same work, so a machine
        // without usable graphics drivers still gets a window.
        if (m_window && !m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) {
            // The message is copied before close_video(), whose SDL calls could replace it. The
            // cleanup is done by hand because a constructor that throws never gets its destructor
            // run.
            std::string why = SDL_GetError();
            close_video();
            throw HostError("no window: " + why);
        }
        SDL_SetWindowMinimumSize(m_window, 320, 200);
        // Remembers the size SDL really gave. fit_window() compares against it to tell whether the
        // user has resized the window since.
        SDL_GetWindowSize(m_window, &m_fitted_w, &m_fitted_h);
        SDL_StartTextInput();
        m_script.set_clipboard([] {
            char* text = SDL_GetClipboardText();
            // SDL owns the text's memory until SDL_free, so it is copied into a string first. A
            // null result becomes an empty string.
            std::string kept = text ? text : "";
            SDL_free(text);
            return kept;
        });
        // Before the first key event there is no event state to go by, so SDL's present state is
        // the start. Taking it as already sent means a Num Lock that was on at startup causes no
        // flag event of its own.
        m_mod = static_cast<uint16_t>(SDL_GetModState());
        m_flags_sent = current_flags();
    }

    ~SdlHost() override {
        // The audio device is closed first: its callback reads this object's fields and must have
        // stopped before they go away.
        if (m_audio) SDL_CloseAudioDevice(m_audio);
        if (m_audio_init) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        close_video();
    }

    const char* name() const override { return "sdl"; }

    void copy_text(std::string_view cp437) override { SDL_SetClipboardText(clipboard_utf8(cp437).c_str()); }
    void show_program(std::string_view name, bool changed) override {
        // Kept apart from the window's caption because screenshot() adds a passing note to the
        // caption, built each time from this title.
        m_title = window_title(name, changed);
        SDL_SetWindowTitle(m_window, m_title.c_str());
    }
    std::string title() const override { return m_title; }

    // Called while anything runs: draws at most once a frame, and only a
    // picture that changed (or a window that needs it again).
    void present(const machine::Display& display) override {
        // Only the address is kept, and next_event() may draw from it later. The display therefore
        // has to live until another one is presented or finish() replaces it.
        m_display = &display;
        // Marks the picture as pending. If a frame's time has not passed yet, next_event() draws
        // it when it has, so the last change before the machine goes idle still shows.
        m_held_back = true;
        if (clock_type::now() - m_last_draw >= kFrameInterval) draw_if_changed();
    }

    bool next_event(HostEvent& event, int timeout_ms) override {
        // The single | is needed: round_over() also clears each player's m_gave, and || would skip
        // the second call when the first returns true.
        if (m_script.round_over(timeout_ms) | m_paste.round_over(timeout_ms)) return false;
        // For a negative timeout the deadline means nothing and is not looked at below: the loop
        // then ends only with an event.
        const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
        for (;;) {
            SDL_Event e;
            while (m_queue.empty() && SDL_PollEvent(&e)) handle(e);
            // pasted text goes in at the pace the machine takes keys, before
            // what the user does next
            if (m_paste.next(event)) return true;
            // The user's events come before the script's keys. SDL is polled again only once this
            // queue is empty, which keeps the events in the order they came.
            if (!m_queue.empty()) {
                event = m_queue.front();
                m_queue.pop_front();
                return true;
            }
            // False also while a {Wait} is still running; the loop then goes on drawing and
            // handling the window.
            if (m_script.next(event)) return true;
            auto now = clock_type::now();
            if ((m_held_back || m_dirty) && now - m_last_draw >= kFrameInterval) draw_if_changed();
            // With a timeout of 0 the sources are looked at once and the call never sleeps.
            if (timeout_ms == 0 || (timeout_ms > 0 && now >= deadline)) return false;
            // The longest sleep in one go. The limits below shorten it to the deadline, a script's
            // wait or the next frame. Each adds 1 ms because duration_cast cuts off the fraction:
            // with 3.7 ms left, sleeping 3 would wake too early.
            auto wait = std::chrono::milliseconds(100);
            if (timeout_ms > 0)
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                          std::chrono::milliseconds(1));
            if (m_script.active() || m_paste.active())
                wait = std::min(wait, std::chrono::milliseconds(10));  // a wait in the script passes
            if (m_held_back || m_dirty)
                wait = std::min(
                    wait, std::chrono::duration_cast<std::chrono::milliseconds>(m_last_draw + kFrameInterval - now) +
                              std::chrono::milliseconds(1));
            if (SDL_WaitEventTimeout(&e, static_cast<int>(std::max<long long>(wait.count(), 1)))) handle(e);
        }
    }

    void speaker(double frequency_hz) override {
        // Zero and negative frequencies are stored as 0.0, which the callback plays as silence.
        // The store is all that is needed to change a tone that is already sounding.
        m_frequency.store(frequency_hz > 0 ? frequency_hz : 0.0);
        // The device is opened at the first real tone, so a silent program never touches the audio
        // system. After a failure m_audio_failed keeps later tones from trying again.
        if (frequency_hz > 0 && !m_audio && !m_audio_failed) open_audio();
    }

    void finish(const machine::Display& display) override {
        // Replaces the pointer from the last present() before anything is drawn, since the redraws
        // while holding the picture go through m_display as well.
        m_display = &last_sight(display);
        draw();
        // The sound stops before the wait for a key, or a tone left on would go on until the user
        // closes the window.
        speaker(0);
        // A user who has already closed the window is not asked to dismiss the picture too.
        if (m_keep_screen && !m_closed) hold_last_picture();
        if (!m_options.window_capture_file.empty()) capture_window(m_options.window_capture_file);
        write_exit_dumps(m_options, last_sight(display));
    }

    void set_keep_screen_on_exit(bool keep) override { m_keep_screen = keep; }

private:
    void close_video() {
        // Textures belong to the renderer and the renderer to the window, so they go in that
        // order. The null checks let the constructor call this when only some of them exist.
        if (m_big) SDL_DestroyTexture(m_big);
        if (m_texture) SDL_DestroyTexture(m_texture);
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        if (m_window) SDL_DestroyWindow(m_window);
        m_texture = nullptr;
        m_big = nullptr;
        m_renderer = nullptr;
        m_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // ==== Picture ====

    // Where the frame goes in the window: the largest integer scale that fits,
    // centred, black bars around it; a window smaller than the frame shrinks
    // it with its aspect kept.
    SDL_Rect letterbox() const {
        // Measured in the renderer's output pixels, not window points; on high-density screens the
        // two differ, and mouse() converts before it uses this rectangle.
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
        PictureRect p = picture_rect(out_w, out_h, m_frame.width, m_frame.height, m_options.aspect_4_3);
        return SDL_Rect{p.x, p.y, p.w, p.h};
    }

    void draw_if_changed() {
        // Cleared even when nothing has changed, or next_event() would keep waking every frame for
        // a picture that is already on the window.
        m_held_back = false;
        if (!m_display) return;
        if (m_dirty || m_display->generation() != m_drawn_generation) draw();
    }

    void draw() {
        // Time and flags are set before the early returns, so a frame that can't be drawn is not
        // tried again in a tight loop.
        m_last_draw = clock_type::now();
        m_dirty = false;
        m_held_back = false;
        if (!m_display) return;
        m_drawn_generation = m_display->generation();
        m_display->render(m_frame);
        // SDL_UpdateTexture reads width x height pixels straight from the buffer, so a frame with
        // fewer pixels than its size promises must not reach it.
        if (m_frame.width <= 0 || m_frame.height <= 0 ||
            m_frame.pixels.size() < static_cast<size_t>(m_frame.width) * static_cast<size_t>(m_frame.height))
            return;
        // The texture is made anew only when the picture changes size, as on a switch of screen
        // mode. If creation failed last time, m_texture is null and it is tried again here.
        if (!m_texture || m_texture_w != m_frame.width || m_texture_h != m_frame.height) {
            if (m_texture) SDL_DestroyTexture(m_texture);
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          m_frame.width, m_frame.height);
            m_texture_w = m_frame.width;
            m_texture_h = m_frame.height;
            if (!m_texture) return;
            fit_window();
        }
        // The pitch is in bytes: a pixel is one 32-bit ARGB value, so a 640 pixel row takes 2560.
        SDL_UpdateTexture(m_texture, nullptr, m_frame.pixels.data(), m_frame.width * 4);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        copy_picture();
        SDL_RenderPresent(m_renderer);
    }

    // Whole factors keep every pixel sharp. A fractional one would drop rows
    // and columns, and filtering the picture blurs the text: it is blown up
    // by the next whole factor first, then filtered down, so only the edges
    // of the pixels blend.
    void copy_picture() {
        SDL_Rect dst = letterbox();
        const bool whole = dst.w % m_frame.width == 0 && dst.h % m_frame.height == 0;
        SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeNearest);
        // The two-step way needs a renderer that can draw into a texture. Without one, a
        // fractional scale is filtered directly from the small picture.
        if (whole || !SDL_RenderTargetSupported(m_renderer)) {
            if (!whole) SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeLinear);
            SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
            return;
        }
        // Both divisions round up. A 640 x 400 frame shown at 1000 x 625 gives 1639 / 640 = 2 and
        // 1024 / 400 = 2, so the picture is blown up to 1280 x 800 and then filtered down.
        const int factor =
            std::max((dst.w + m_frame.width - 1) / m_frame.width, (dst.h + m_frame.height - 1) / m_frame.height);
        const int big_w = m_frame.width * factor, big_h = m_frame.height * factor;
        if (!m_big || m_big_w != big_w || m_big_h != big_h) {
            if (m_big) SDL_DestroyTexture(m_big);
            m_big = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, big_w, big_h);
            m_big_w = big_w;
            m_big_h = big_h;
        }
        // Reached with a null m_big when a texture of that size can't be made. The picture is then
        // filtered in one step, softer but still shown.
        if (!m_big || SDL_SetRenderTarget(m_renderer, m_big) != 0) {
            SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeLinear);
            SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
            return;
        }
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        // Back to the window before the second copy; otherwise m_big would be drawn into itself
        // and nothing would reach the screen.
        SDL_SetRenderTarget(m_renderer, nullptr);
        // Set explicitly because textures start out with the "nearest" mode from the hint given in
        // the constructor.
        SDL_SetTextureScaleMode(m_big, SDL_ScaleModeLinear);
        SDL_RenderCopy(m_renderer, m_big, nullptr, &dst);
    }

    // A new picture size: the window takes the largest whole factor of it
    // that fits the desktop, unless the user has sized the window.
    void fit_window() {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        // Any difference from the size last chosen here counts as the user's choice and is left
        // alone. A full-screen window keeps the desktop's size in any case.
        if (w != m_fitted_w || h != m_fitted_h || (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP))
            return;
        SDL_Rect desk{0, 0, 0, 0};
        const int index = std::max(SDL_GetWindowDisplayIndex(m_window), 0);
        // The usable bounds leave out panels and docks. Where SDL can't tell them, the whole
        // desktop size serves instead.
        if (SDL_GetDisplayUsableBounds(index, &desk) != 0 || desk.w <= 0 || desk.h <= 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return;
            desk.w = mode.w;
            desk.h = mode.h;
        }
        const int room_w = desk.w * 9 / 10, room_h = desk.h * 9 / 10;  // the frame and panels
        PictureRect p = picture_rect(room_w, room_h, m_frame.width, m_frame.height, m_options.aspect_4_3);
        w = p.w;
        h = p.h;
        SDL_SetWindowSize(m_window, w, h);
        // Read back rather than taken from p, as SDL may settle on another size, for instance the
        // 320 x 200 minimum. Otherwise the next call would take the difference for the user's
        // doing.
        SDL_GetWindowSize(m_window, &m_fitted_w, &m_fitted_h);
    }

    void capture_window(const std::string& path) {
        machine::PixelFrame shot;
        SDL_GetRendererOutputSize(m_renderer, &shot.width, &shot.height);
        shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
        // what was presented is gone from the back buffer: draw it once more
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        // Without a texture no picture has been drawn yet, and m_frame may have no size for
        // copy_picture() to divide by; the capture is then plain black.
        if (m_texture) copy_picture();
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.pixels.data(), shot.width * 4) !=
            0)
            throw HostError(std::string("cannot read the window: ") + SDL_GetError());
        write_png(path, shot);
    }

    // A program run from the command line has ended: its last picture stays
    // until a key, a click or closing the window. A key script's keys count;
    // once it is used up, a scripted run does not wait for a user.
    void hold_last_picture() {
        SDL_SetWindowTitle(m_window, "LYN-BASIC - program ended: press a key to close");
        for (;;) {
            HostEvent scripted;
            // Script steps are played out here without a machine to take them. Key events end the
            // wait; mouse moves and shift changes are dropped.
            if (m_script.next(scripted)) {
                if (scripted.kind == HostEvent::Kind::Key) break;
                continue;
            }
            // Asked after next(), which is what turns the script inactive once its last step is
            // used up.
            if (m_options.has_keys && !m_script.active()) break;
            SDL_Event e;
            // Ten milliseconds while a script runs, so that its waits end close to time; otherwise
            // a tenth of a second is enough, since any event wakes it.
            if (!SDL_WaitEventTimeout(&e, m_script.active() ? 10 : 100)) continue;
            if (e.type == SDL_QUIT || e.type == SDL_MOUSEBUTTONDOWN) break;
            // Shift, Ctrl, Alt and the lock keys don't count as a key press, so reaching for a
            // shortcut doesn't close the picture.
            if (e.type == SDL_KEYDOWN && !is_modifier(e.key.keysym.scancode)) break;
            if (e.type == SDL_WINDOWEVENT &&
                (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                draw();
        }
        // Nothing will ask for these events any more; they were meant for the program that has
        // ended.
        m_queue.clear();
    }

    static bool is_modifier(SDL_Scancode sc) {
        // SDL numbers the eight left and right Ctrl, Shift, Alt and GUI keys in one run; the lock
        // keys lie elsewhere and are named singly.
        return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_CAPSLOCK ||
               sc == SDL_SCANCODE_NUMLOCKCLEAR || sc == SDL_SCANCODE_SCROLLLOCK || sc == SDL_SCANCODE_MODE;
    }

    // ==== Input ====

    // From the state each key event carries: SDL's own state has already run
    // ahead to the newest event in the queue.
    uint8_t current_flags() const {
        uint16_t mod = m_mod;
        // SDL has no state for Insert, so it is kept here and switched by key_down().
        uint8_t f = m_insert ? shift_flag::kInsert : 0;
        if (mod & KMOD_RSHIFT) f |= shift_flag::kRightShift;
        if (mod & KMOD_LSHIFT) f |= shift_flag::kLeftShift;
        if (mod & KMOD_CTRL) f |= shift_flag::kCtrl;
        if (mod & KMOD_ALT) f |= shift_flag::kAlt;
        if (mod & KMOD_SCROLL) f |= shift_flag::kScrollLock;
        if (mod & KMOD_NUM) f |= shift_flag::kNumLock;
        if (mod & KMOD_CAPS) f |= shift_flag::kCapsLock;
        return f;
    }

    void push_key(uint16_t code, bool ctrl_break = false) {
        HostEvent e;
        e.kind = HostEvent::Kind::Key;
        e.bios_key = code;
        // Every key carries the flags with it, so they count as sent; a following flags_changed()
        // then stays quiet unless something really differs.
        e.shift_flags = m_flags_sent = current_flags();
        e.ctrl_break = ctrl_break;
        m_queue.push_back(e);
    }

    // A shift or lock key went down or up: only the flags change.
    void flags_changed() {
        uint8_t f = current_flags();
        // A held shift key repeats its key-down event, and keys without a BIOS code end up here
        // too. Neither should queue an event that changes nothing.
        if (f == m_flags_sent) return;
        m_flags_sent = f;
        HostEvent e;
        e.kind = HostEvent::Kind::KeyUp;
        e.shift_flags = f;
        m_queue.push_back(e);
    }

    void key_down(const SDL_KeyboardEvent& k) {
        // A skip that was never used up, because no text followed the last key, must not swallow
        // the text of this one.
        m_skip_text = false;
        SDL_Scancode sc = k.keysym.scancode;
        uint16_t mod = k.keysym.mod;
        m_mod = mod;
        bool ctrl = mod & KMOD_CTRL;
        // right Alt alone may be AltGr, which types characters
        bool alt = (mod & KMOD_LALT) || ((mod & KMOD_RALT) && ctrl);
        if ((sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_SCROLLLOCK || sc == SDL_SCANCODE_CANCEL) && ctrl) {
            // The code 0 is no ordinary key; ctrl_break is what marks the event.
            push_key(0x0000, true);
            return;
        }
        // Asked before the translation, so Shift-Ins pastes without also switching the Insert
        // state below.
        if (window_key(sc, mod, ctrl, alt)) return;
        bool types_text = false;
        const BiosKey* key = key_for_scancode(sc, types_text);
        if (!key) {
            flags_changed();  // a shift or lock key, or one the PC keyboard lacks
            return;
        }
        // Switched before push_key(), so the event for Ins itself already carries the new flag.
        if (sc == SDL_SCANCODE_INSERT && !ctrl && !alt) m_insert = !m_insert;
        if (types_text && !ctrl && !alt) return;  // the text input event brings the character
        unsigned mods = 0;
        if (mod & KMOD_SHIFT) mods |= modifier::kShift;
        if (ctrl) mods |= modifier::kCtrl;
        if (alt) mods |= modifier::kAlt;
        // Here kShift chooses the digit rather than standing for the Shift key. Num Lock on
        // without Shift gives digits; Num Lock on with Shift held gives the cursor keys, and so
        // does neither of them.
        if (is_keypad_digit_key(sc) && !ctrl && !alt) {
            // Num Lock and Shift each turn the keypad between digits and cursor keys
            bool digits = ((mod & KMOD_NUM) != 0) != ((mod & KMOD_SHIFT) != 0);
            mods = digits ? modifier::kShift : 0;
        }
        // This key's code is queued below, and SDL may still send text for the same press; without
        // the mark the character would arrive twice.
        if (is_keypad_text_key(sc) || types_text) m_skip_text = true;
        uint16_t code = bios_key_code(*key, mods);
        // A code of 0 means that the key has no meaning with these modifiers, and nothing is
        // typed.
        if (code != 0) push_key(code);
    }

    // The keys the window keeps for itself: Shift-Ins pastes, Alt-Enter turns
    // full screen on and off, Print Screen writes a screenshot.
    bool window_key(SDL_Scancode sc, uint16_t mod, bool ctrl, bool alt) {
        // True tells key_down() that the key is used up and must not reach the emulated machine.
        if (sc == SDL_SCANCODE_INSERT && (mod & KMOD_SHIFT) && !ctrl && !alt) {
            paste();
            return true;
        }
        if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && alt && !ctrl) {
            const bool full = SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(m_window, full ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
            // The window's contents are gone after the switch, so it is drawn again even if the
            // picture stays the same.
            m_dirty = true;
            return true;
        }
        if (sc == SDL_SCANCODE_PRINTSCREEN && !ctrl && !alt) {
            screenshot();
            return true;
        }
        return false;
    }

    void paste() {
        char* text = SDL_GetClipboardText();
        if (!text) return;
        std::vector<ScriptStep> steps;
        // The text becomes steps before it is freed. They line up behind an earlier paste that is
        // still being typed.
        append_pasted_text(steps, text);
        SDL_free(text);
        m_paste.append(steps);
    }

    // The emulated picture as it is, pixel for pixel, in the current folder.
    void screenshot() {
        // Nothing has been rendered yet, so there is no picture to write.
        if (m_frame.width <= 0) return;
        const std::string name = next_screenshot_name(".");
        if (name.empty()) return;
        // A full disk or a read-only folder is reported in the title and must not end the program
        // that is running.
        try {
            write_png(name, m_frame);
            SDL_SetWindowTitle(m_window, (m_title + " - " + name + " written").c_str());
        } catch (const std::exception&) {
            SDL_SetWindowTitle(m_window, (m_title + " - cannot write " + name).c_str());
        }
    }

    void text_input(const char* utf8) {
        if (m_skip_text) {
            m_skip_text = false;
            return;
        }
        std::string_view text(utf8);
        size_t pos = 0;
        while (pos < text.size()) {
            char32_t cp;
            // decode_utf8() moves pos itself; the loop relies on it going forward over bytes it
            // rejects too, or it would not end.
            if (!decode_utf8(text, pos, cp)) continue;
            int ch = unicode_to_cp437(cp);
            // Drops control characters as well as any negative result.
            if (ch < 0x20) continue;  // nothing on this machine types it
            push_key(typed_char(static_cast<uint8_t>(ch)).bios_key);
        }
    }

    // Mouse positions in emulated screen pixels, for the mouse driver.
    void mouse(const SDL_Event& e) {
        // The frame's size is needed for the mapping, so pointer events before the first picture
        // are dropped.
        if (!m_options.mouse_events || m_frame.width <= 0) return;
        int x = 0, y = 0;
        uint32_t buttons = SDL_GetMouseState(&x, &y);
        // window points to the renderer's pixels, which differ on high-density screens
        int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
        SDL_GetWindowSize(m_window, &win_w, &win_h);
        SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
        // With a window 640 points wide and 1280 output pixels, x = 100 becomes 200, the same
        // units letterbox() uses.
        if (win_w > 0 && win_h > 0 && out_w > 0 && out_h > 0) x = x * out_w / win_w, y = y * out_h / win_h;
        SDL_Rect r = letterbox();
        HostEvent m;
        m.kind = HostEvent::Kind::Mouse;
        PixelPoint p = window_to_frame(x, y, r.x, r.y, r.w, r.h, m_frame.width, m_frame.height);
        m.mouse_x = p.x;
        m.mouse_y = p.y;
        // The buttons as bits, the same values a key script's {Mouse:X,Y,B} takes.
        m.mouse_buttons =
            static_cast<uint8_t>(((buttons & SDL_BUTTON_LMASK) ? 1 : 0) | ((buttons & SDL_BUTTON_RMASK) ? 2 : 0) |
                                 ((buttons & SDL_BUTTON_MMASK) ? 4 : 0));
        m.shift_flags = current_flags();
        // motion comes in bursts: keep only the latest position
        if (e.type == SDL_MOUSEMOTION && !m_queue.empty() && m_queue.back().kind == HostEvent::Kind::Mouse &&
            m_queue.back().mouse_buttons == m.mouse_buttons)
            m_queue.back() = m;
        else
            m_queue.push_back(m);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: {
                // Outlives the queued Close event, so that finish() knows not to hold the last
                // picture.
                m_closed = true;
                HostEvent close;
                close.kind = HostEvent::Kind::Close;
                m_queue.push_back(close);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    m_dirty = true;
                    // Setting the last draw back to the clock's start lifts the frame limit, and
                    // next_event() redraws on its next pass.
                    m_last_draw = {};
                }
                break;
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_KEYUP:
                // Taken from the event before the comparison, so letting go of a shift key shows
                // up as a change.
                m_mod = e.key.keysym.mod;
                flags_changed();
                break;
            case SDL_TEXTINPUT: text_input(e.text.text); break;
            case SDL_MOUSEBUTTONDOWN:
                // The middle button pastes and is still reported to the emulated mouse.
                if (e.button.button == SDL_BUTTON_MIDDLE) paste();
                mouse(e);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONUP: mouse(e); break;
            default: break;
        }
    }

    // ==== Speaker ====

    void open_audio() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            m_audio_failed = true;
            return;
        }
        // Noted apart from the device, because the destructor has to quit the audio subsystem even
        // when opening the device fails.
        m_audio_init = true;
        SDL_AudioSpec want{}, have{};
        want.freq = kAudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        // At 44100 Hz a buffer of 512 samples lasts about 12 ms, which bounds how late a change of
        // tone is heard.
        want.samples = 512;
        want.callback = &SdlHost::audio_callback;
        want.userdata = this;
        m_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_audio) {
            m_audio_failed = true;  // silent from now on
            return;
        }
        // Stored before the device is unpaused. SDL opens it paused, so the callback doesn't run
        // until the rate is in place.
        m_audio_rate = have.freq;
        SDL_PauseAudioDevice(m_audio, 0);
    }

    static void audio_callback(void* self_ptr, Uint8* stream, int len) {
        auto* self = static_cast<SdlHost*>(self_ptr);
        auto* out = reinterpret_cast<int16_t*>(stream);
        // The length is in bytes, and a mono 16-bit sample takes two.
        int samples = len / 2;
        double f = self->m_frequency.load();
        // A tone at or above half the sample rate can't be represented and is played as silence.
        // The limit also keeps step below 0.5, so one subtraction is enough to wrap the phase.
        if (f <= 0 || f >= self->m_audio_rate / 2.0) {
            std::fill(out, out + samples, int16_t{0});
            return;
        }
        double step = f / self->m_audio_rate;
        for (int i = 0; i < samples; ++i) {
            // The phase carries over from one buffer to the next, so the wave has no jumps at the
            // seams. For 441 Hz at 44100 the step is 0.01: about 50 samples high, then 50 low.
            self->m_phase += step;
            if (self->m_phase >= 1.0) self->m_phase -= 1.0;
            out[i] = self->m_phase < 0.5 ? kSpeakerAmplitude : static_cast<int16_t>(-kSpeakerAmplitude);
        }
    }

    HostOptions m_options;
    ScriptedKeys m_script;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_texture_w = 0, m_texture_h = 0;
    SDL_Texture* m_big = nullptr;  // the picture at the whole factor above a fractional scale
    int m_big_w = 0, m_big_h = 0;
    std::string m_title = "LYN-BASIC";
    ScriptedKeys m_paste;
    int m_fitted_w = 0, m_fitted_h = 0;  // the window size last chosen here
    // Not owned; null until the first present().
    const machine::Display* m_display = nullptr;
    machine::PixelFrame m_frame;
    uint64_t m_drawn_generation = 0;
    clock_type::time_point m_last_draw{};
    bool m_dirty = false;      // the window needs drawing whatever the picture
    bool m_held_back = false;  // a present() came within a frame of the last draw
    bool m_keep_screen = false;
    bool m_closed = false;

    // Input already translated and waiting for next_event().
    std::deque<HostEvent> m_queue;
    uint16_t m_mod = 0;  // modifier state of the last key event
    uint8_t m_flags_sent = 0;
    bool m_insert = false;
    bool m_skip_text = false;

    SDL_AudioDeviceID m_audio = 0;
    bool m_audio_init = false;
    bool m_audio_failed = false;
    int m_audio_rate = kAudioRate;
    std::atomic<double> m_frequency{0.0};
    double m_phase = 0;  // audio thread only
};

}  // namespace

std::unique_ptr<Host> create_sdl_host(const HostOptions& options) { return std::make_unique<SdlHost>(options); }

bool sdl_display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // With both variables unset or empty there is no display to ask for, and SDL is not started at
    // all.
    if ((!x || !*x) && (!wl || !*wl)) return false;
    // A variable may name a display that can't be reached, so the video system is started as a
    // trial and shut down again; SdlHost starts it anew.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

}  // namespace lyn::host
