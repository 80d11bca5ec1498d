// Pointer positions as emulated screen pixels.
#include "host/pointer_mapping.h"

#include <algorithm>

namespace lyn::host {

namespace {
// A size of 0 gives the range 0 to 0, since std::clamp needs its low bound not above its high one.
int clamp_to(int v, int size) { return std::clamp(v, 0, std::max(size - 1, 0)); }
}  // namespace

PixelPoint window_to_frame(int x, int y, int shown_x, int shown_y, int shown_w, int shown_h, int frame_w, int frame_h) {
    // floor, not truncation: the pixels left of the picture clamp to 0
    auto scale = [](int v, int from, int to) {
        // The product is taken in 64 bits so it can't overflow. With v = -1, from = 1280 and to =
        // 640, n is -640 and the division gives 0, so q steps down to -1.
        long long n = static_cast<long long>(v) * to;
        long long q = n / from;
        if (n % from != 0 && n < 0) --q;
        return static_cast<int>(std::clamp<long long>(q, -1, to));
    };
    return {clamp_to(scale(x - shown_x, std::max(shown_w, 1), frame_w), frame_w),
            clamp_to(scale(y - shown_y, std::max(shown_h, 1), frame_h), frame_h)};
}

PixelPoint cell_to_frame(int col, int row, int cols, int rows, int frame_w, int frame_h) {
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    col = std::clamp(col, 0, cols - 1);
    row = std::clamp(row, 0, rows - 1);
    // The doubled terms find the cell's middle in whole numbers: column 0 of 80 over 640 pixels
    // gives 640 / 160 = 4.
    return {clamp_to((2 * col + 1) * frame_w / (2 * cols), frame_w),
            clamp_to((2 * row + 1) * frame_h / (2 * rows), frame_h)};
}

}  // namespace lyn::host
