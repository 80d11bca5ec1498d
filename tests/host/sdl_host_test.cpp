// The window host on SDL's dummy drivers: keys and shift flags from SDL
// events, closing, and the picture scaled and letterboxed in the window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "fake_display.h"
#include "host/host_factory.h"
#include "host/key_script.h"

using namespace lyn::host;
using lyn::host::test_support::FakeDisplay;
using lyn::machine::HostEvent;

namespace {

// Each test gets a fresh host with an empty event queue. The helpers push raw SDL events into
// SDL's own queue, and events() reads back what the host made of them.
class SdlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its drivers when it is initialised, so both variables must be set before the
        // host is created.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        HostOptions o;
        o.kind = HostKind::Sdl;
        host = create_host(o);
        ASSERT_STREQ(host->name(), "sdl");
        HostEvent e;
        // Events left over from opening the window would upset the tests that count what they get.
        while (host->next_event(e, 0)) {
        }  // window set-up events
    }

    // Only the key-down is pushed, never a release. The modifiers have to travel in the event,
    // since pushing one does not change the keyboard state SDL keeps.
    void key(SDL_Scancode sc, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // The text goes into a fixed array inside the event; SDL_strlcpy cuts it to fit and ends it
    // with a zero.
    void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    // Polls until the host has nothing at once, keeping the order. The polling is also what makes
    // the host handle the pushed events, so some tests call it and drop the result.
    std::vector<HostEvent> events() {
        std::vector<HostEvent> out;
        HostEvent e;
        while (host->next_event(e, 0)) out.push_back(e);
        return out;
    }

    std::unique_ptr<Host> host;
};

}  // namespace

// A code is the scan code in the high byte and the character in the low one: Ctrl-Y is 15h and
// 19h. Keypad 7 gives 4700h as Home and 4737h, with the digit, under Num Lock. The flags are 01h
// right Shift, 02h left Shift, 04h Ctrl, 08h Alt and 20h Num Lock; either Ctrl key sets 04h.
TEST_F(SdlHostTest, KeysBecomeBiosCodesWithShiftFlags) {
    struct Case {
        SDL_Scancode scancode;
        uint16_t mod;
        uint16_t code;
        uint8_t flags;
    };
    // clang-format off
    const Case cases[] = {
        {SDL_SCANCODE_F10,       KMOD_NONE,   0x4400, 0x00},
        {SDL_SCANCODE_F3,        KMOD_LSHIFT, 0x5600, 0x02},
        {SDL_SCANCODE_F3,        KMOD_RSHIFT, 0x5600, 0x01},
        {SDL_SCANCODE_F3,        KMOD_LCTRL,  0x6000, 0x04},
        {SDL_SCANCODE_F12,       KMOD_NONE,   0x8600, 0x00},
        {SDL_SCANCODE_Y,         KMOD_LCTRL,  0x1519, 0x04},
        {SDL_SCANCODE_R,         KMOD_LALT,   0x1300, 0x08},
        {SDL_SCANCODE_1,         KMOD_LALT,   0x7800, 0x08},
        {SDL_SCANCODE_BACKSPACE, KMOD_LALT,   0x0E00, 0x08},
        {SDL_SCANCODE_RETURN,    KMOD_NONE,   0x1C0D, 0x00},
        {SDL_SCANCODE_RETURN,    KMOD_RCTRL,  0x1C0A, 0x04},
        {SDL_SCANCODE_ESCAPE,    KMOD_NONE,   0x011B, 0x00},
        {SDL_SCANCODE_UP,        KMOD_NONE,   0x48E0, 0x00},
        {SDL_SCANCODE_HOME,      KMOD_LCTRL,  0x77E0, 0x04},
        {SDL_SCANCODE_DELETE,    KMOD_LALT,   0xA300, 0x08},
        {SDL_SCANCODE_KP_7,      KMOD_NONE,   0x4700, 0x00},
        {SDL_SCANCODE_KP_7,      KMOD_NUM,    0x4737, 0x20},
        {SDL_SCANCODE_KP_ENTER,  KMOD_NONE,   0xE00D, 0x00},
        {SDL_SCANCODE_TAB,       KMOD_LSHIFT, 0x0F00, 0x02},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        key(c.scancode, c.mod);
        auto got = events();
        // One key press must give one event, so a key that sends its code at once may not send it
        // again.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, HostEvent::Kind::Key);
        EXPECT_EQ(got[0].bios_key, c.code);
        EXPECT_EQ(got[0].shift_flags, c.flags);
    }
}

// A letter's key-down gives no event of its own: it supplies the scan code and the text that
// follows supplies the character, so 1Eh and 61h become 1E61h. Text with no key before it gets
// scan code 0, as e-acute does with 0082h.
TEST_F(SdlHostTest, CharactersComeFromTextInput) {
    key(SDL_SCANCODE_A);
    text("a");
    key(SDL_SCANCODE_A, KMOD_LSHIFT);
    text("A");
    key(SDL_SCANCODE_2, KMOD_RALT);  // AltGr types the character the layout gives
    text("@");
    text("\xc3\xa9");  // e-acute
    // With Num Lock on, the keypad key already gives 4F31h, so the text after it must be dropped
    // or the digit would arrive twice.
    key(SDL_SCANCODE_KP_1, KMOD_NUM);
    text("1");  // the keypad's own code, not the text's
    auto got = events();
    std::vector<uint16_t> codes;
    for (const auto& e : got) codes.push_back(e.bios_key);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x1E61, 0x1E41, 0x0340, 0x0082, 0x4F31}));
}

TEST_F(SdlHostTest, ShiftKeysBreakAndClose) {
    key(SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    // Each event carries the whole set of modifiers held so far, as a real keyboard would report
    // it. The third therefore shows 02h + 04h + 08h = 0Eh.
    key(SDL_SCANCODE_LALT, KMOD_LCTRL | KMOD_LALT);
    key(SDL_SCANCODE_LSHIFT, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT);
    auto got = events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].kind, HostEvent::Kind::KeyUp);
    EXPECT_EQ(got[2].shift_flags, 0x0E);  // what the tick handler looks for

    // Ctrl-Pause is reported through its own field with a key code of 0, so it cannot be taken for
    // a typed character.
    key(SDL_SCANCODE_PAUSE, KMOD_LCTRL);
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].ctrl_break);
    EXPECT_EQ(got[0].bios_key, 0);

    key(SDL_SCANCODE_INSERT);  // Ins turns the insert state on
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].shift_flags, 0x80);

    host->speaker(440);  // no sound card: quiet, no failure
    host->speaker(0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, HostEvent::Kind::Close);
}

TEST_F(SdlHostTest, PictureIsScaledByWholeNumbersAndCentred) {
    FakeDisplay d;
    d.put(0, 0, "#", 0x1E);
    auto path = std::filesystem::temp_directory_path() / ("lyn_sdl_" + std::to_string(getpid()) + ".png");
    // The old host must go first. Assignment alone would build the new one while the old window
    // still exists, and the search below could then find the wrong window.
    host.reset();
    HostOptions o;
    o.kind = HostKind::Sdl;
    o.window_capture_file = path.string();
    host = create_host(o);
    SDL_Window* window = nullptr;
    // SDL numbers its windows from 1 and returns null for an id not in use, so the first id that
    // answers is the host's window.
    for (uint32_t id = 1; id < 16 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    // 1500 / 640 and 900 / 400 both round down to 2. The 1280 x 800 picture leaves (1500 - 1280) /
    // 2 = 110 pixels at the left and (900 - 800) / 2 = 50 at the top.
    SDL_SetWindowSize(window, 1500, 900);  // room for twice the size, with bars
    host->present(d);
    events();
    host->finish(d);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    ASSERT_EQ(image.width, 1500u);
    ASSERT_EQ(image.height, 900u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto pixel = [&](int x, int y) {
        size_t i = static_cast<size_t>(y * 1500 + x) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    };
    // 1280 x 800 at (110, 50): bars outside, cell (0,0) blue with yellow ink
    EXPECT_EQ(pixel(109, 60), 0x000000u);
    EXPECT_EQ(pixel(110, 50), 0x0000AAu);
    // Picture pixel (3, 5), which is ink in the screenshot test too, lands on (116, 60) at twice
    // the size.
    EXPECT_EQ(pixel(110 + 2 * 3, 50 + 2 * 5), 0xFFFF55u);
    EXPECT_EQ(pixel(110 + 2 * 3, 49), 0x000000u);
    EXPECT_EQ(pixel(110 + 2 * 8, 50 + 2 * 5), 0x000000u);  // the next cell is black
    std::filesystem::remove(path);
}

TEST_F(SdlHostTest, KeyScriptIsTypedBeforeTheKeyboard) {
    host.reset();
    HostOptions o;
    o.kind = HostKind::Sdl;
    o.keys = "a{Wait:30}{F1}";
    o.has_keys = true;
    host = create_host(o);
    HostEvent e;
    ASSERT_TRUE(host->next_event(e, 0));
    EXPECT_EQ(e.bios_key, 0x1E61);
    EXPECT_FALSE(host->next_event(e, 0));  // one scripted key per round of polls
    EXPECT_FALSE(host->next_event(e, 0));  // the wait
    // The timeout is far longer than the script's wait of 30, so F1 has time to come due within
    // this one call.
    ASSERT_TRUE(host->next_event(e, 500));
    EXPECT_EQ(e.bios_key, 0x3B00);
    key(SDL_SCANCODE_F2);
    ASSERT_TRUE(host->next_event(e, 500));
    EXPECT_EQ(e.bios_key, 0x3C00);
    EXPECT_FALSE(host->next_event(e, 20));  // no end of input in a window

    // The options still have has_keys set. A key name that is not known fails when the host is
    // created, not when its turn to be typed comes.
    o.keys = "{Nope}";
    host.reset();
    EXPECT_THROW(create_host(o), KeyScriptError);
}

TEST_F(SdlHostTest, WindowTakesTheLargestWholeFactorThatFits) {
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 16 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    FakeDisplay d;
    // 40 columns of 8 and 15 rows of 16 pixels make the 320 x 240. The cells are replaced to match
    // the new size.
    d.view().cols = 40;  // a 320 x 240 picture
    d.view().rows = 15;
    d.view().cells.assign(40 * 15, 0x0720);
    d.touch();
    host->present(d);
    events();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // The window may take nine tenths of the desktop. On 1024 x 768 that is 921 / 320 = 2 and 691
    // / 240 = 2, which gives 640 x 480.
    const int expected = std::min(desktop.w * 9 / 10 / 320, desktop.h * 9 / 10 / 240);
    // On a desktop too small for even one factor the size checks below would compare with 0.
    ASSERT_GE(expected, 1);
    EXPECT_EQ(w, 320 * expected);
    EXPECT_EQ(h, 240 * expected);
}

// The window's own keys: Shift-Ins pastes what was copied, Print Screen writes
// a numbered screenshot; the title names the program.
TEST_F(SdlHostTest, PasteScreenshotAndTitle) {
    host->copy_text("A=\x01\nB\n");  // the machine's characters: a smiley
    key(SDL_SCANCODE_INSERT, KMOD_LSHIFT);
    std::vector<uint16_t> codes;
    // events() stops at the first empty poll, while pasted keys may be spread over several rounds.
    // Twenty rounds leave ample room for the six codes, in which each newline has become Enter.
    for (int round = 0; round < 20; ++round)
        for (const auto& e : events())
            if (e.kind == HostEvent::Kind::Key) codes.push_back(e.bios_key);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x1E41, 0x0D3D, 0x0001, 0x1C0D, 0x3042, 0x1C0D}));
    // The insert state starts off, so one plain Ins must turn it on. Had Shift-Ins toggled it as
    // well, this would read 0.
    key(SDL_SCANCODE_INSERT);  // Shift-Ins did not turn the insert state over
    auto got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].shift_flags, 0x80);

    host->show_program("C:\\WORK\\GAME.LYN", true);
    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 16 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "GAME.LYN* - LYN-BASIC");

    const auto dir = std::filesystem::temp_directory_path() / ("lyn_shots_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto here = std::filesystem::current_path();
    // Screenshots land in the current directory. An empty one makes the numbering start at 1, and
    // the old one is put back before this one is deleted.
    std::filesystem::current_path(dir);
    FakeDisplay d;
    host->present(d);
    events();
    key(SDL_SCANCODE_PRINTSCREEN);
    key(SDL_SCANCODE_PRINTSCREEN);
    // This call does the work too: both key presses are handled here, and the second has to take
    // the next number instead of overwriting the first file.
    EXPECT_TRUE(events().empty());  // nothing for the machine
    std::filesystem::current_path(here);
    EXPECT_TRUE(std::filesystem::exists(dir / "LYN0001.PNG"));
    EXPECT_TRUE(std::filesystem::exists(dir / "LYN0002.PNG"));
    std::filesystem::remove_all(dir);
}
