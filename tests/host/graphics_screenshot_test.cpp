// A graphics program's last picture as the PNG a user asks for with --screenshot.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path temp_path(const std::string& name) {
    // The process id keeps test processes that run at the same time from sharing files.
    return fs::temp_directory_path() / ("lyn_gfx_" + std::to_string(getpid()) + "_" + name);
}

struct Picture {
    // A size of 0 x 0 means that no picture could be read, so callers assert the size before they
    // look at pixels.
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Gives the pixel as 0xRRGGBB, so it compares directly with the constants in the tests. Rows
    // follow each other without padding. The coordinates are not checked against the size.
    int at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
};

// Runs the listing headless on the adapter and reads back its last picture.
Picture run_picture(const std::string& adapter, const std::string& program) {
    const fs::path listing = temp_path(adapter + ".lst"), shot = temp_path(adapter + ".png");
    // The temporary stream closes at the end of this statement, so the listing is complete on disk
    // before the program is started.
    std::ofstream(listing) << program;
    // The single quotes keep the shell from splitting the paths. Input comes from /dev/null, so
    // the run cannot wait for somebody at the keyboard.
    const std::string command = std::string(LYN_BINARY) + " --adapter=" + adapter + " '--screenshot=" + shot.string() +
                                "' --run '" + listing.string() + "' >/dev/null 2>&1 </dev/null";
    Picture picture;
    // A fatal assertion cannot be used in a function that returns a value. Going on after a
    // failure also lets the two files be removed below.
    EXPECT_EQ(std::system(command.c_str()), 0) << adapter;
    png_image image{};
    // libpng's simplified interface wants the structure zeroed and the version filled in before
    // the first call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, shot.c_str())) {
        // The format must be set between the two read calls: PNG_IMAGE_SIZE works from it, and
        // with RGB it comes to width x height x 3 bytes.
        image.format = PNG_FORMAT_RGB;
        picture.rgb.resize(PNG_IMAGE_SIZE(image));
        // The row stride of 0 asks for tightly packed rows, which is what Picture::at counts on.
        // The size is filled in only after this succeeds.
        if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
            picture.width = image.width;
            picture.height = image.height;
        }
    }
    fs::remove(listing);
    fs::remove(shot);
    return picture;
}

// Each adapter in a mode of its own: its size, and its colours for colours 1, 2, 3 and 12.
TEST(GraphicsScreenshot, EachAdapterShowsItsOwnModeAndColours) {
    // Four neighbouring pixels of the top row, one for each colour number. On the Hercules colours
    // 1 and 3 come out white and 2 and 12 black, which fits the lowest bit of each number.
    const std::string pixels = "PSET 0, 0, 1\nPSET 1, 0, 2\nPSET 2, 0, 3\nPSET 3, 0, 12\n";
    struct Case {
        std::string adapter, program;
        unsigned width, height;
        int colours[4];
    };
    for (const Case& c : {Case{"vga", "SCREEN 19\n" + pixels, 320, 200, {0x0000AA, 0x00AA00, 0x00AAAA, 0xFF5555}},
                          Case{"ega", "SCREEN 16\n" + pixels, 640, 350, {0x0000AA, 0x00AA00, 0x00AAAA, 0xFF5555}},
                          // Palette 1 in high intensity; 12 is colour 0 of four.
                          Case{"cga", "SCREEN 4\n" + pixels, 320, 200, {0x55FFFF, 0xFF55FF, 0xFFFFFF, 0x000000}},
                          Case{"hercules", "SCREEN 127\n" + pixels, 720, 348, {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}},
                          // Text only: a full block in the 9 x 14 cell, the ninth column included.
                          Case{"mda", "PRINT CHR$(219)\n", 720, 350, {0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA}}}) {
        SCOPED_TRACE(c.adapter);
        const Picture p = run_picture(c.adapter, c.program);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        // The 9 x 14 block covers x 0 to 8 and y 0 to 13, so (8, 13) is its last pixel, while (9,
        // 0) and (0, 14) are the first ones of the cells beside and below it. With 80 x 25 such
        // cells the picture is 720 x 350.
        if (c.adapter == "mda") {
            EXPECT_EQ(p.at(0, 0), c.colours[0]);
            EXPECT_EQ(p.at(8, 13), c.colours[0]);
            EXPECT_EQ(p.at(9, 0), 0);
            EXPECT_EQ(p.at(0, 14), 0);
            continue;
        }
        for (int x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, 0), c.colours[x]) << "colour at x " << x;
        // Nothing was drawn in the middle, so it must still be black.
        EXPECT_EQ(p.at(static_cast<int>(c.width / 2), static_cast<int>(c.height / 2)), 0);
    }
}

// The CGA modes on the EGA and VGA show the CGA's colours, as the CGA itself does.
TEST(GraphicsScreenshot, CgaModesShowTheCgaPaletteOnEveryAdapter) {
    struct Case {
        const char* adapter;
        int mode;
        int colours[3];
    };
    // The two modes differ in colour 2: FF55FF in mode 4, FF5555 in mode 5.
    for (const Case& c :
         {Case{"vga", 4, {0x55FFFF, 0xFF55FF, 0xFFFFFF}}, Case{"ega", 4, {0x55FFFF, 0xFF55FF, 0xFFFFFF}},
          Case{"vga", 5, {0x55FFFF, 0xFF5555, 0xFFFFFF}}, Case{"cga", 5, {0x55FFFF, 0xFF5555, 0xFFFFFF}}}) {
        SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode));
        const Picture p =
            run_picture(c.adapter, "SCREEN " + std::to_string(c.mode) + "\nPSET 0, 0, 1\nPSET 1, 0, 2\nPSET 2, 0, 3\n");
        // Has to be fatal: a picture that failed to load has width 0 and no pixels for at() to
        // read.
        ASSERT_EQ(p.width, 320u);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.at(x, 0), c.colours[x]) << "colour " << x + 1;
    }
}

TEST(GraphicsScreenshot, Mode18PictureWithTextAndPixels) {
    const fs::path listing = temp_path("shot.lst"), shot = temp_path("shot.png");
    // TEXT is given y 15, yet the checks expect the letter at y 0 and its neighbour's background
    // at y 15: the 16 rows of the cell end at the y given. The PSET goes to the last pixel of the
    // 640 x 480 picture, so an error in size or row order would show there.
    std::ofstream(listing) << "SCREEN 18\nCOLOR 14, 1\nTEXT 0, 15, CHR$(219) + \" \"\nPSET 639, 479, 12\n";
    const std::string command = std::string(LYN_BINARY) + " '--screenshot=" + shot.string() + "' --run '" +
                                listing.string() + "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    auto at = [&](int x, int y) {
        // The fixed 640 is good only because the width was asserted above.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(at(0, 0), 0xFFFF55);      // yellow letter
    EXPECT_EQ(at(8, 15), 0x0000AA);     // blue cell
    EXPECT_EQ(at(639, 479), 0xFF5555);  // light red
    EXPECT_EQ(at(320, 240), 0x000000);
    fs::remove(listing);
    fs::remove(shot);
}

}  // namespace
