// The program's screen kept while the editor is shown: View and the next run
// see the picture, the palette and the cursor as the program left them.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor_session.h"

using lyn::test::EditorSession;
using lyn::test::SessionEnd;

namespace {

// Lines typed into the editor, one {Enter} after each.
std::string typed(std::initializer_list<const char*> lines) {
    std::string keys;
    for (const char* l : lines) keys += std::string(l) + "{Enter}";
    return keys;
}

// A picture over all four planes and beyond the first 8 KB of each, colour 1
// made red in the DAC, then a wait for a key so that the session can see it while the program runs.
const std::string kPlanarPicture = typed({
    "screen 18",
    "for c%=1 to 15",
    "color c%",
    "pbox c%*40,c%*25,c%*40+30,c%*25+20",
    "next c%",
    "color 9",
    "draw 0,0 to 639,479",
    "out port &h3c8,1",
    "out port &h3c9,63",
    "out port &h3c9,0",
    "out port &h3c9,0",
    "k$=input$(1)",
});

bool same_picture(const SessionEnd& a, const SessionEnd& b) {
    return a.frame.width == b.frame.width && a.frame.height == b.frame.height && a.frame.pixels == b.frame.pixels;
}

}  // namespace

TEST(RunScreen, ViewShowsAPlanarPictureAsTheProgramLeftIt) {
    EditorSession session;
    const SessionEnd drawn = session.run(kPlanarPicture + "{F10}");
    ASSERT_EQ(drawn.frame.width, 640);
    ASSERT_EQ(drawn.frame.height, 480);
    ASSERT_EQ(drawn.frame.pixels[30 * 640 + 45], 0xFFFF0000u);
    // the program ends, the editor comes back, and View shows the picture
    SessionEnd viewed = session.run(kPlanarPicture + "{F10} {Enter}{F9}");
    EXPECT_TRUE(same_picture(drawn, viewed));
    // also after lines were edited in between, and twice in a row
    viewed = session.run(kPlanarPicture + "{F10} {Enter}rem more{Enter}{F9}{Enter}{F9}");
    EXPECT_TRUE(same_picture(drawn, viewed));
    // and the editor's own screen is text again after View
    const SessionEnd editor = session.run(kPlanarPicture + "{F10} {Enter}{F9}{Enter}");
    EXPECT_EQ(editor.screen.cols, 80);
    EXPECT_NE(editor.row(0).find("File"), std::string::npos);
}

TEST(RunScreen, TheNextRunDrawsOnTheSamePicture) {
    EditorSession session;
    // the second run adds one box to what the first left
    const std::string first = typed({"if n%=0 then", "screen 16", "pbox 0,0,99,99", "endif", "n%=1", "k$=input$(1)"});
    const SessionEnd once = session.run(first + "{F10}");
    const SessionEnd twice = session.run(first + "{F10} {Enter}{F10}");
    EXPECT_TRUE(same_picture(once, twice));
}

TEST(RunScreen, OtherModesComeBackWhole) {
    // 256 colours, CGA and monochrome graphics: each region and store
    for (const char* mode : {"13", "19", "4", "6", "17"}) {
        SCOPED_TRACE(mode);
        EditorSession session;
        const std::string program = typed({(std::string("screen ") + mode).c_str(), "for i%=0 to 60",
                                           "color 1+i% mod 3", "draw i%*5,0 to 0,i%*3", "next i%", "k$=input$(1)"});
        const SessionEnd drawn = session.run(program + "{F10}");
        const SessionEnd viewed = session.run(program + "{F10} {Enter}{F9}");
        EXPECT_TRUE(same_picture(drawn, viewed));
    }
}

TEST(RunScreen, ATextScreenKeepsItsPaletteAndCursor) {
    EditorSession session;
    // DAC entry 7, the colour of plain text, made red through the ports
    const std::string program = typed({"out port &h3c8,7", "out port &h3c9,63", "out port &h3c9,0", "out port &h3c9,0",
                                       "print \"bright\";", "k$=input$(1)"});
    const SessionEnd drawn = session.run(program + "{F10}");
    const SessionEnd viewed = session.run(program + "{F10} {Enter}{F9}");
    EXPECT_EQ(viewed.row(0).substr(0, 6), "bright");
    EXPECT_EQ(viewed.screen.cursor_col, 6);
    // the text in red (the cursor blinks after it, View shows the mouse pointer elsewhere)
    const auto row0 = [](const SessionEnd& e) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 6 * 8; ++x)
                pixels.push_back(e.frame.pixels[static_cast<size_t>(y * e.frame.width + x)]);
        return pixels;
    };
    ASSERT_EQ(drawn.frame.width, viewed.frame.width);
    EXPECT_EQ(row0(drawn), row0(viewed));
    EXPECT_NE(std::find(drawn.frame.pixels.begin(), drawn.frame.pixels.end(), 0xFFFF0000u), drawn.frame.pixels.end());
}

TEST(RunScreen, TheEditorsFontSwitchLeavesThePictureAlone) {
    EditorSession session;
    // a CGA picture down to its last rows, which lie past what the editor's screen covers
    const std::string program = typed({"screen 4", "for y%=0 to 199 step 3", "color 1+y% mod 3",
                                       "draw 0,y% to 319,199-y%", "next y%", "k$=input$(1)"});
    const SessionEnd drawn = session.run(program + "{F10}");
    const SessionEnd viewed = session.run(program + "{F10} {Enter}{F1}f{F1}f{F9}");
    EXPECT_TRUE(same_picture(drawn, viewed));
}

TEST(RunScreen, DirectModeDrawsOnThePictureAndViewShowsBoth) {
    EditorSession session;
    const SessionEnd drawn = session.run(kPlanarPicture + "{F10}");
    const SessionEnd viewed = session.run(kPlanarPicture + "{F10} {Enter}{F4}pbox 600,400,620,420{Enter}{Enter}{F9}");
    ASSERT_EQ(viewed.frame.width, 640);
    const auto pixel = [](const SessionEnd& e, int x, int y) {
        return e.frame.pixels[static_cast<size_t>(y * 640 + x)];
    };
    EXPECT_EQ(pixel(viewed, 45, 30), 0xFFFF0000u);  // the program's box, in its DAC colour
    EXPECT_EQ(pixel(viewed, 300, 200), pixel(drawn, 300, 200));
    EXPECT_NE(pixel(viewed, 610, 410), pixel(drawn, 610, 410));  // the direct line's box
}
