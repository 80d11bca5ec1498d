// Window frames: layout per kind-flag combination, minimum sizes, sliders and hit codes.
#include "gui/window_frame.h"

#include <gtest/gtest.h>

namespace lyn::gui {
namespace {

namespace k = frame_kind;
namespace h = frame_hit;

constexpr int kH = 16;  // character height
constexpr int kB = kH + 4;
constexpr SliderValues kNoSliders{};

// The work area of a 300 x 200 frame at (10, 20) for each combination: the
// frame is 1 pixel, the title and info line B high at the top, the slider row
// at the bottom and the slider column at the right.
TEST(WindowFrameLayout, WorkAreaPerKind) {
    struct Case {
        uint16_t kind;
        Box work;
    };
    const Case cases[] = {
        {0, {11, 21, 298, 198}},
        {k::kTitle, {11, 21 + kB, 298, 198 - kB}},
        {k::kTitle | k::kInfo, {11, 21 + 2 * kB, 298, 198 - 2 * kB}},
        {k::kInfo, {11, 21 + kB, 298, 198 - kB}},
        {k::kVSlider, {11, 21, 298 - kB, 198}},
        {k::kHSlider, {11, 21, 298, 198 - kB}},
        {k::kSize, {11, 21, 298 - kB, 198 - kB}},
        {k::kVSlider | k::kHSlider, {11, 21, 298 - kB, 198 - kB}},
        // Boxes and arrows take no room of their own.
        {k::kClose | k::kUpBox | k::kDownBox | k::kVArrows | k::kHArrows, {11, 21, 298, 198}},
        {k::kAll, {11, 21 + 2 * kB, 298 - kB, 198 - 3 * kB}},
    };
    for (const Case& c : cases) {
        const FrameLayout f = layout_frame({10, 20, 300, 200}, c.kind, kH, kNoSliders);
        EXPECT_EQ(f.work, c.work) << "kind " << std::hex << c.kind;
        EXPECT_EQ(f.outer, (Box{10, 20, 300, 200}));
    }
}

TEST(WindowFrameLayout, MinimumSizes) {
    struct Case {
        uint16_t kind;
        int width, height;
        int want_width, want_height;
    };
    const Case cases[] = {
        {0, 10, 10, 30, 2 * kH + 2},  // at least 30, and a work area 2H high
        {0, 10, 40, 30, 40},
        {k::kVSlider, 10, 40, 16 + kB + 2, 40},  // work area at least 16 wide beside the column
        {k::kAll, 10, 10, 16 + kB + 2, 2 * kH + 3 * kB + 2},
        {k::kAll, 400, 300, 400, 300},
    };
    for (const Case& c : cases) {
        const FrameLayout f = layout_frame({0, 0, c.width, c.height}, c.kind, kH, kNoSliders);
        EXPECT_EQ(f.outer.width, c.want_width) << "kind " << std::hex << c.kind;
        EXPECT_EQ(f.outer.height, c.want_height) << "kind " << std::hex << c.kind;
        EXPECT_GE(f.work.width, 16);
        EXPECT_GE(f.work.height, 2 * kH);
    }
}

TEST(WindowFrameLayout, CornerBoxOnlyWithSizeBoxOrBothSliders) {
    const Box corner{10 + 1 + 298 - kB, 20 + 1 + 198 - kB, kB, kB};
    EXPECT_EQ(layout_frame({10, 20, 300, 200}, k::kSize, kH, kNoSliders).corner, corner);
    EXPECT_EQ(layout_frame({10, 20, 300, 200}, k::kVSlider | k::kHSlider, kH, kNoSliders).corner, corner);
    EXPECT_TRUE(layout_frame({10, 20, 300, 200}, k::kVSlider, kH, kNoSliders).corner.empty());
    // With both sliders and no size box the corner is drawn but answers no press.
    const FrameLayout f = layout_frame({10, 20, 300, 200}, k::kVSlider | k::kHSlider, kH, kNoSliders);
    EXPECT_EQ(hit_test(f, corner.x + 2, corner.y + 2), h::kNone);
}

TEST(WindowFrameSliders, LengthOffsetAndPosition) {
    // A 204-pixel track: length = size x 200 / 1000, at least B / 2.
    EXPECT_EQ(slider_length(204, 500, kB), 100);
    EXPECT_EQ(slider_length(204, 0, kB), kB / 2);
    EXPECT_EQ(slider_length(204, 1000, kB), 200);
    EXPECT_EQ(slider_length(6, 1000, kB), 6);  // never longer than its track
    EXPECT_EQ(slider_offset(204, 100, 0), 2);
    EXPECT_EQ(slider_offset(204, 100, 1000), 102);
    EXPECT_EQ(slider_offset(204, 100, 500), 52);
    EXPECT_EQ(slider_position(204, 100, 52), 500);
    EXPECT_EQ(slider_position(204, 100, 500), 1000);  // limited to the scale
    EXPECT_EQ(slider_position(100, 100, 5), 0);       // a slider that fills its track
}

// Every element of a full frame answers its code; presses outside answer 0.
TEST(WindowFrameHitTest, CodesOfAFullFrame) {
    SliderValues sliders{500, 200, 500, 200};
    const FrameLayout f = layout_frame({0, 0, 400, 300}, k::kAll, kH, sliders);
    auto centre = [](const Box& b) { return std::pair{b.x + b.width / 2, b.y + b.height / 2}; };
    struct Case {
        const char* where;
        std::pair<int, int> point;
        int code;
    };
    const Case cases[] = {
        {"work", centre(f.work), h::kWork},
        {"close", centre(f.close_box), h::kClose},
        {"down box", centre(f.down_box), h::kDownBox},
        {"up box", centre(f.up_box), h::kUpBox},
        {"title", centre(f.title), h::kMove},
        {"info", centre(f.info), h::kInfo},
        {"up arrow", centre(f.up_arrow), h::kUpArrow},
        {"down arrow", centre(f.down_arrow), h::kDownArrow},
        {"left arrow", centre(f.left_arrow), h::kLeftArrow},
        {"right arrow", centre(f.right_arrow), h::kRightArrow},
        {"above slider", {f.v_track.x + 2, f.v_track.y + 1}, h::kVTrackAbove},
        {"below slider", {f.v_track.x + 2, f.v_track.y + f.v_track.height - 1}, h::kVTrackBelow},
        {"left of slider", {f.h_track.x + 1, f.h_track.y + 2}, h::kHTrackLeft},
        {"right of slider", {f.h_track.x + f.h_track.width - 1, f.h_track.y + 2}, h::kHTrackRight},
        {"vertical slider", centre(f.v_slider), h::kVSlider},
        {"horizontal slider", centre(f.h_slider), h::kHSlider},
        {"size box", centre(f.corner), h::kSize},
        {"frame edge", {0, 150}, h::kNone},
        {"outside", {400, 10}, h::kNone},
        {"outside left", {-1, 10}, h::kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(hit_test(f, c.point.first, c.point.second), c.code) << c.where;
    // The boxes are B wide at the ends of the title bar: close left, 24 at the right end, 25 beside it.
    EXPECT_EQ(f.close_box, (Box{1, 1, kB, kB}));
    EXPECT_EQ(f.up_box, (Box{399 - kB, 1, kB, kB}));
    EXPECT_EQ(f.down_box, (Box{399 - 2 * kB, 1, kB, kB}));
}

// Without the elements the same places belong to the title bar or to nothing.
TEST(WindowFrameHitTest, MissingElementsFallBack) {
    const FrameLayout with_title = layout_frame({0, 0, 400, 300}, k::kTitle | k::kVSlider, kH, kNoSliders);
    EXPECT_EQ(hit_test(with_title, 5, 5), h::kMove);                // no close box
    EXPECT_EQ(hit_test(with_title, 395, 5), h::kMove);              // no up box
    EXPECT_EQ(hit_test(with_title, 395, 1 + kB + 3), h::kVSlider);  // no arrows: the slider starts at the track top
    EXPECT_EQ(hit_test(with_title, 395, 100), h::kVTrackBelow);
    const FrameLayout bare = layout_frame({0, 0, 400, 300}, k::kClose | k::kSize, kH, kNoSliders);
    EXPECT_EQ(hit_test(bare, 5, 5), h::kWork);      // a close box needs the title bar
    EXPECT_EQ(hit_test(bare, 390, 150), h::kNone);  // the empty column of a lone size box
    EXPECT_EQ(hit_test(bare, 390, 290), h::kSize);
}

// Elements hidden through the shown flags keep their room but answer no press.
TEST(WindowFrameHitTest, HiddenElementsKeepTheLayout) {
    FrameLayout f = layout_frame({0, 0, 400, 300}, k::kAll, kH, kNoSliders);
    const Box work = f.work;
    hide_elements(f, k::kAll & ~(k::kTitle | k::kVSlider | k::kSize));
    EXPECT_EQ(f.work, work);
    EXPECT_EQ(hit_test(f, 5, 5), h::kNone);      // title bar and its close box
    EXPECT_EQ(hit_test(f, 390, 150), h::kNone);  // slider column
    EXPECT_EQ(hit_test(f, 390, 290), h::kNone);  // size box
    EXPECT_EQ(hit_test(f, 100, 1 + kB + 5), h::kInfo);
    EXPECT_EQ(hit_test(f, 200, 290), h::kHTrackRight);
}

}  // namespace
}  // namespace lyn::gui
