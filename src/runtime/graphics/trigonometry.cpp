// Whole-degree trigonometry of the drawing routines: the sine and tangent
// tables, scaled sine and cosine, and the direction angle between two points.
#include <array>
#include <cmath>
#include <cstdlib>

#include "runtime/graphics/geometry.h"

namespace lyn::runtime::graphics {

namespace {

struct Tables {
    std::array<int, 91> sine{};
    std::array<int, 46> tangent{};
    Tables() {
        const double to_radians = 3.14159265358979323846 / 180.0;
        for (size_t i = 0; i <= 90; ++i)
            sine[i] = static_cast<int>(std::lround(std::sin(static_cast<double>(i) * to_radians) * 32767.0));
        for (size_t i = 0; i <= 45; ++i)
            tangent[i] = static_cast<int>(std::tan(static_cast<double>(i) * to_radians) * 32767.0);
        // The values pictures have always been drawn with.
        sine[3] = 1716;
        tangent[45] = 32767;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// sin(a) x 32767 for any angle.
int sine_of(int degrees) {
    int a = degrees % 360;
    if (a < 0) a += 360;
    const auto& s = tables().sine;
    const auto at = [&](int i) { return s[static_cast<size_t>(i)]; };
    if (a < 90) return at(a);
    if (a < 180) return at(180 - a);
    if (a < 270) return -at(a - 180);
    return -at(360 - a);
}

}  // namespace

int sine_table(int degrees) { return tables().sine[static_cast<size_t>(degrees)]; }

int r_sin(int r, int degrees) { return static_cast<int>(int64_t{r} * sine_of(degrees) / 32767); }
int r_cos(int r, int degrees) { return r_sin(r, degrees + 90); }

int direction_angle(Point from, Point to) {
    int dx = to.x - from.x;
    int dy = from.y - to.y;  // y up
    if (dx == 0 && dy == 0) return 0;
    int ax = std::abs(dx), ay = std::abs(dy);
    int small = ax < ay ? ax : ay, large = ax < ay ? ay : ax;
    auto ratio = static_cast<int>(int64_t{small} * 32767 / large);
    const auto& t = tables().tangent;
    int octant = 0;
    while (octant < 45 && t[static_cast<size_t>(octant + 1)] <= ratio) ++octant;
    int first = ay > ax ? 90 - octant : octant;  // angle within the quadrant
    if (dx >= 0 && dy >= 0) return first == 360 ? 0 : first;
    if (dx < 0 && dy >= 0) return 180 - first;
    if (dx < 0) return 180 + first;
    return first == 0 ? 0 : 360 - first;
}

}  // namespace lyn::runtime::graphics
