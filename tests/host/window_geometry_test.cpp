// The window's arithmetic: where the picture goes, the title, screenshot names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "host/window_geometry.h"

using namespace lyn::host;
namespace fs = std::filesystem;

TEST(WindowGeometry, PictureTakesTheLargestFactorThatFitsItsShapeKept) {
    const struct {
        int out_w, out_h, frame_w, frame_h;
        bool four_three;
        PictureRect want;
    } cases[] = {
        {1280, 800, 640, 400, false, {0, 0, 1280, 800, true}},
        {1300, 900, 640, 400, false, {10, 50, 1280, 800, true}},     // centred, black bars
        {1919, 1200, 640, 400, false, {319, 200, 1280, 800, true}},  // 2x: 3x would not fit the width
        {1280, 960, 640, 400, true, {0, 0, 1280, 960, false}},       // 4:3 of 640 x 400: 1.2 high
        {1280, 960, 640, 480, true, {0, 0, 1280, 960, true}},        // 640 x 480 is 4:3 already
        {1280, 1024, 640, 350, true, {0, 32, 1280, 960, false}},
        {500, 500, 640, 400, false, {0, 94, 500, 312, false}},  // smaller than the picture
        {500, 500, 640, 400, true, {0, 62, 500, 375, false}},
        {0, 0, 640, 400, false, {0, 0, 640, 400, true}},  // a window not there yet
    };
    for (const auto& c : cases) {
        PictureRect r = picture_rect(c.out_w, c.out_h, c.frame_w, c.frame_h, c.four_three);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h, r.whole}),
                  (std::vector<int>{c.want.x, c.want.y, c.want.w, c.want.h, c.want.whole}))
            << c.out_w << "x" << c.out_h << " " << c.frame_w << "x" << c.frame_h << " " << c.four_three;
        // resizing keeps the aspect: the shape shown is the picture's (or 4:3)
        if (c.out_w > 0) {
            EXPECT_NEAR(double(r.w) / r.h, c.four_three ? 4.0 / 3 : double(c.frame_w) / c.frame_h, 0.01);
        }
    }
}

TEST(WindowGeometry, TitleNamesTheProgramAndItsChanges) {
    EXPECT_EQ(window_title("", false), "NONAME - LYN-BASIC");
    EXPECT_EQ(window_title("", true), "NONAME* - LYN-BASIC");
    EXPECT_EQ(window_title("C:\\WORK\\GAME.LYN", false), "GAME.LYN - LYN-BASIC");
    EXPECT_EQ(window_title("C:\\WORK\\GAME.LYN", true), "GAME.LYN* - LYN-BASIC");
    EXPECT_EQ(window_title("A:TEST.LYN", false), "TEST.LYN - LYN-BASIC");
}

TEST(WindowGeometry, ScreenshotsAreNumberedAfterTheHighest) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-shots-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(next_screenshot_name(dir), "LYN0001.PNG");
    for (const char* name : {"LYN0001.PNG", "lyn0007.png", "LYN12.PNG", "LYN0009.TXT", "XLYN0050.PNG"})
        std::ofstream(dir / name) << "x";
    EXPECT_EQ(next_screenshot_name(dir), "LYN0008.PNG");  // a gap is not filled: the newest stays the highest
    std::ofstream(dir / "LYN9999.PNG") << "x";
    EXPECT_EQ(next_screenshot_name(dir), "");
    EXPECT_EQ(next_screenshot_name(dir / "none"), "LYN0001.PNG");
    fs::remove_all(dir);
}
