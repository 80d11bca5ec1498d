// Turtle graphics: the state DRAW(n) reports and the command strings of DRAW.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace lyn::runtime::graphics {

struct Turtle {
    enum Value { kX, kY, kHeading, kScaleX, kScaleY, kPen, kValueCount };
    // Heading in degrees, 0 up, clockwise; scales of 0 mean unscaled; pen -1 down, 0 up.
    std::array<double, kValueCount> values{0, 0, 0, 0, 0, -1};
    // The position truncated toward zero, updated after every move.
    int16_t x = 0;
    int16_t y = 0;

    // SETDRAW: nothing is drawn.
    void place(double px, double py, double heading);
};

// What the commands do outside the turtle.
struct TurtleOutput {
    void* context = nullptr;
    // A thin line between integer positions, final pixel included.
    void (*line)(void* context, int x1, int y1, int x2, int y2) = nullptr;
    void (*colour)(void* context, uint8_t c) = nullptr;
};

// Runs one command string; `numbers` (up to two) feed commands whose numbers
// the string does not give, then zeros.
void run_turtle(Turtle& t, const uint8_t* chars, size_t length, const double* numbers, int number_count,
                const TurtleOutput& out);

}  // namespace lyn::runtime::graphics
