// The window host's arithmetic: picture placement, title, screenshot names.
#include "host/window_geometry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace lyn::host {

PictureRect picture_rect(int out_w, int out_h, int frame_w, int frame_h, bool aspect_4_3) {
    PictureRect r{0, 0, frame_w, frame_h, true};
    // An empty frame or output gives back the frame's own size at 0,0, with no scaling tried.
    if (frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0) return r;
    // the shape shown: the frame's own, or 4 wide for 3 high
    const int shape_w = frame_w;
    const int shape_h = aspect_4_3 ? frame_w * 3 / 4 : frame_h;
    // Integer division drops the fraction, so a side that is too small makes the factor 0 and
    // leads to the shrinking branches.
    const int scale = std::min(out_w / shape_w, out_h / shape_h);
    if (scale >= 1) {
        r.w = shape_w * scale;
        r.h = shape_h * scale;
    } else if (static_cast<long>(out_w) * shape_h < static_cast<long>(out_h) * shape_w) {
        // The width is the tighter limit here: a 640 x 480 shape in 500 x 480 becomes 500 x 375.
        r.w = out_w;
        r.h = static_cast<int>(static_cast<long>(out_w) * shape_h / shape_w);
    } else {
        r.h = out_h;
        r.w = static_cast<int>(static_cast<long>(out_h) * shape_w / shape_h);
    }
    // The 4:3 stretch can break whole blocks: 640 x 400 shown at 1280 x 960 doubles the width, but
    // 960 % 400 leaves 160.
    r.whole = r.w % frame_w == 0 && r.h % frame_h == 0;
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

std::string window_title(std::string_view dos_name, bool changed) {
    // The colon separates too, so A:TEST.BAS gives TEST.BAS; a path that ends in a separator
    // leaves nothing and becomes NONAME.
    const size_t cut = dos_name.find_last_of("\\:/");
    std::string_view file = cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
    std::string title = file.empty() ? "NONAME" : std::string(file);
    if (changed) title += "*";
    return title + " - LYN-BASIC";
}

namespace {

// The number of a name LYNnnnn.PNG (any case), or 0.
int screenshot_number(const std::string& name) {
    if (name.size() != 11) return 0;
    auto upper = [&](size_t i) { return static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))); };
    if (upper(0) != 'L' || upper(1) != 'Y' || upper(2) != 'N' || name[7] != '.' || upper(8) != 'P' || upper(9) != 'N' ||
        upper(10) != 'G')
        return 0;
    int n = 0;
    for (size_t i = 3; i < 7; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

std::string next_screenshot_name(const std::filesystem::path& folder) {
    int highest = 0;
    std::error_code ec;
    // An error ends the scan without a throw, so a folder that cannot be opened yields
    // LYN0001.PNG. Gaps are not filled: 3 and 7 give 8.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        highest = std::max(highest, screenshot_number(it->path().filename().string()));
    if (highest >= 9999) return {};
    char name[32];
    std::snprintf(name, sizeof name, "LYN%04d.PNG", highest + 1);
    return name;
}

}  // namespace lyn::host
