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

// Runs the built program in a shell on a four-line listing that draws in SCREEN 18, then decodes
// the PNG it leaves and compares single pixels. The listing and the picture carry the process id
// in their names, so two test processes do not overwrite each other's files.
fs::path temp_path(const std::string& name) {
    return fs::temp_directory_path() / ("lyn_gfx_" + std::to_string(getpid()) + "_" + name);
}

TEST(GraphicsScreenshot, Mode18PictureWithTextAndPixels) {
    const fs::path listing = temp_path("shot.lst"), shot = temp_path("shot.png");
    std::ofstream(listing) << "SCREEN 18\nCOLOR 14, 1\nTEXT 0, 15, CHR$(219) + \" \"\nPSET 639, 479, 12\n";
    const std::string command = std::string(LYN_BINARY) + " '--screenshot=" + shot.string() + "' --run '" +
                                listing.string() + "' >/dev/null 2>&1 </dev/null";
    // std::system gives the wait status, so 0 means the program ended by itself with exit status
    // 0.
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
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(at(0, 0), 0xFFFF55);    // yellow letter
    EXPECT_EQ(at(8, 15), 0x0000AA);   // blue cell
    EXPECT_EQ(at(639, 479), 0xFF5555);  // light red
    EXPECT_EQ(at(320, 240), 0x000000);
    fs::remove(listing);
    fs::remove(shot);
}

}  // namespace
