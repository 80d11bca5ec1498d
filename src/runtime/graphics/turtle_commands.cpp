// The turtle's command language: two-letter commands with numbers from the
// string or from the statement's list.
#include "runtime/graphics/turtle_commands.h"

#include <cmath>

#include "numeric/math_functions.h"
#include "runtime/memory/string_functions.h"

namespace lyn::runtime::graphics {

namespace math = numeric::math;

namespace {

// Interprets a string of two-letter drawing commands and moves a turtle by them, passing lines and
// colour changes to the caller's callbacks. run_turtle finds a letter pair, looks it up and has
// the Reader fetch its numbers, first from the string and then from the caller's list. The
// position is kept twice: as doubles, which the arithmetic uses, and as truncated 16-bit integers,
// between which the lines run. The Turtle belongs to the caller, so a later string goes on from
// the same position, heading, scales and pen.
int16_t truncated(double v) {
    double t = std::trunc(v);
    if (!std::isfinite(t)) return 0;
    // Values out of range wrap modulo 65536, so 40000 becomes -25536. The fmod comes first because
    // casting a huge double straight to int64_t would be undefined.
    if (!(t >= -32768.0 && t <= 32767.0)) return static_cast<int16_t>(static_cast<int64_t>(std::fmod(t, 65536.0)));
    return static_cast<int16_t>(t);
}

// clang-format off
enum class Command : uint8_t { None, Forward, Back, DrawAbsolute, MoveAbsolute, DrawRelative, MoveRelative,
                               TurnTo, Right, Left, ScaleX, ScaleY, Colour, PenUp, PenDown };
struct CommandName { char a, b; Command command; };
constexpr CommandName kCommands[] = {
    {'F', 'D', Command::Forward},      {'B', 'K', Command::Back},
    {'D', 'A', Command::DrawAbsolute}, {'M', 'A', Command::MoveAbsolute},
    {'D', 'R', Command::DrawRelative}, {'M', 'R', Command::MoveRelative},
    {'T', 'T', Command::TurnTo},       {'R', 'T', Command::Right},
    {'L', 'T', Command::Left},         {'S', 'X', Command::ScaleX},
    {'S', 'Y', Command::ScaleY},       {'C', 'O', Command::Colour},
    {'P', 'U', Command::PenUp},        {'P', 'D', Command::PenDown},
};
// clang-format on

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

Command lookup(uint8_t a, uint8_t b) {
    for (const CommandName& n : kCommands)
        if (n.a == upper(a) && n.b == upper(b)) return n.command;
    return Command::None;
}

// A cursor over the string and another over the number list. next_number is not reset between
// commands, so with the list 10, 20 the string "FD RT" moves by 10 and turns by 20.
struct Reader {
    const uint8_t* chars;
    size_t length;
    size_t pos = 0;
    const double* numbers;
    int number_count;
    int next_number = 0;

    double number() {
        while (pos < length && (chars[pos] == ' ' || chars[pos] == ',' || chars[pos] == ';')) ++pos;
        if (pos < length) {
            size_t rest = length - pos;
            // scan_val takes a 16-bit length, so a longer remainder is offered only up to 65535
            // characters.
            auto scan = memory::scan_val(chars + pos, static_cast<uint16_t>(rest > 0xFFFF ? 0xFFFF : rest));
            pos += scan.consumed;
            if (scan.consumed) return scan.value;
        }
        // No number in the string here: the statement's list, then zeros.
        return next_number < number_count ? numbers[next_number++] : 0.0;
    }
};

}  // namespace

void Turtle::place(double px, double py, double heading) {
    values[kX] = px, values[kY] = py, values[kHeading] = heading;
    x = truncated(px), y = truncated(py);
}

void run_turtle(Turtle& t, const uint8_t* chars, size_t length, const double* numbers, int number_count,
                const TurtleOutput& out) {
    Reader in{chars, length, 0, numbers, number_count};
    auto& v = t.values;
    // Fractions stay in the doubles, so small steps add up: two steps of 0.5 from 0 end on pixel
    // 1. The line starts at the old integer position, so t.x and t.y may change only after it is
    // drawn.
    auto move_to = [&](double nx, double ny, bool draw) {
        v[Turtle::kX] = nx, v[Turtle::kY] = ny;
        int16_t ix = truncated(nx), iy = truncated(ny);
        if (draw && out.line) out.line(out.context, t.x, t.y, ix, iy);
        t.x = ix, t.y = iy;
    };
    auto forward = [&](double n) {
        double sx = v[Turtle::kScaleX] == 0 ? 1 : v[Turtle::kScaleX];
        double sy = v[Turtle::kScaleY] == 0 ? 1 : v[Turtle::kScaleY];
        double heading = v[Turtle::kHeading];
        // Heading 0 is up and y grows downward, hence the minus. Heading 90 with n = 10 and no
        // scaling adds 10 to x and leaves y.
        move_to(v[Turtle::kX] + n * math::sinq(heading) * sx, v[Turtle::kY] - n * math::cosq(heading) * sy,
                v[Turtle::kPen] != 0);
    };
    for (;;) {
        while (in.pos < length && chars[in.pos] <= 0x40) ++in.pos;
        if (length - in.pos < 2) break;
        Command c = lookup(chars[in.pos], chars[in.pos + 1]);
        if (c == Command::None) {
            // Only one character is dropped, so "XFD10" still finds FD after the unknown pair XF.
            ++in.pos;
            continue;
        }
        in.pos += 2;
        switch (c) {
            case Command::Forward: forward(in.number()); break;
            case Command::Back: forward(-in.number()); break;
            case Command::DrawAbsolute:
            case Command::MoveAbsolute: {
                // Separate statements fix the reading order, since function arguments are
                // evaluated in no set order. "DA100" with the list 7, 8 goes to x 100, y 7.
                double nx = in.number();
                double ny = in.number();
                move_to(nx, ny, c == Command::DrawAbsolute);
                break;
            }
            case Command::DrawRelative:
            case Command::MoveRelative: {
                double dx = in.number();
                double dy = in.number();
                move_to(v[Turtle::kX] + dx, v[Turtle::kY] + dy, c == Command::DrawRelative);
                break;
            }
            case Command::TurnTo: v[Turtle::kHeading] = in.number(); break;
            case Command::Right: v[Turtle::kHeading] += in.number(); break;
            case Command::Left: v[Turtle::kHeading] -= in.number(); break;
            case Command::ScaleX: v[Turtle::kScaleX] = in.number(); break;
            case Command::ScaleY: v[Turtle::kScaleY] = in.number(); break;
            case Command::Colour:
                // Only the low 8 bits reach the callback: 300 arrives as 44.
                if (out.colour) out.colour(out.context, static_cast<uint8_t>(truncated(in.number())));
                break;
            case Command::PenUp: v[Turtle::kPen] = 0; break;
            case Command::PenDown: v[Turtle::kPen] = -1; break;
            case Command::None: break;
        }
    }
}

}  // namespace lyn::runtime::graphics
