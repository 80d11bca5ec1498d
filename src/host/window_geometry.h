// Where the picture goes in a window, the window's title and the names of
// screenshots: the window host's arithmetic, apart from SDL.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace lyn::host {

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool whole = true;  // every emulated pixel is a whole block of window pixels
};

// The picture of frame_w x frame_h in an output of out_w x out_h: the largest
// whole factor that fits, centred; aspect_4_3 stretches it to a 4:3 shape (as
// a monitor showed 640 x 400), its width still a whole factor where it fits.
// An output smaller than that shrinks the picture, its shape kept.
PictureRect picture_rect(int out_w, int out_h, int frame_w, int frame_h, bool aspect_4_3);

// The title for the editor's program: its file name (from a DOS path), a "*"
// while it has changes nobody saved.
std::string window_title(std::string_view dos_name, bool changed);

// The next screenshot's name in folder: LYN0001.PNG, or the number after the
// highest there; empty when LYN9999.PNG is taken.
std::string next_screenshot_name(const std::filesystem::path& folder);

}  // namespace lyn::host
