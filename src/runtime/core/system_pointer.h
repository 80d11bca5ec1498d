// The pointer the run-time draws itself in the EGA/VGA planar modes (shapes
// 100 to 108 of DEFMOUSE): a filter in front of the driver on interrupt 33h
// and an event handler that moves the pointer as the mouse moves.
//
//   filter on 33h   function 1  counter + 1; at 1 the pointer is drawn
//                   function 2  counter - 1; at 0 it is taken away
//                   function 3  the position and buttons the handler stored
//                   others      go on to the driver
//
// The pointer is drawn with exclusive or in colour 15, so drawing it again
// at the same place takes it away. Outside the planar modes (the editor's
// text screen) the filter passes everything on and nothing is drawn.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime {

struct Run;

struct SystemPointer {
    static constexpr int kNotDrawn = -100;
    bool installed = false;  // the filter is on 33h
    int counter = 0;         // 1: drawn
    int x = 0, y = 0;        // as the driver reports them
    uint16_t buttons = 0;
    int drawn_x = 0, drawn_y = kNotDrawn;  // screen pixels
    int shape = 100;
    machine::FarPtr saved_vector;
    machine::FarPtr filter, handler;  // native stubs, made once
    Run* run = nullptr;
};

// The run is going away: the vector goes back, the handler is cancelled,
// nothing is drawn.
void drop_system_pointer(machine::Machine& m, SystemPointer& p);

// True in the modes that use it (the planar driver class).
bool system_pointer_mode(Run& r);
// Installs the pointer with shape 100 to 108; the driver's pointer shown
// (`shown`) is shown again as the system pointer.
void install_system_pointer(Run& r, SystemPointer& p, int shape, bool shown);
// Takes the pointer away and gives the driver its vector back.
void remove_system_pointer(Run& r, SystemPointer& p);
// The pixels of a shape about (x, y), each once, clipped to width x height.
template <typename Plot>
void system_pointer_pixels(int shape, int x, int y, int width, int height, Plot plot);

// ---- the shapes ----

template <typename Plot>
void system_pointer_pixels(int shape, int x, int y, int width, int height, Plot plot) {
    auto put = [&](int px, int py) {
        if (px >= 0 && py >= 0 && px < width && py < height) plot(px, py);
    };
    auto hline = [&](int x1, int x2, int py) {
        for (int px = x1; px <= x2; ++px) put(px, py);
    };
    auto vline = [&](int px, int y1, int y2) {
        for (int py = y1; py <= y2; ++py) put(px, py);
    };
    const bool large = shape & 1;
    switch (shape) {
        case 100:
        case 101: {  // filled diamond
            const int radius = large ? 15 : 8;
            for (int a = 0; a <= radius; ++a) {
                vline(x - a, y - (radius - a), y + (radius - a));
                if (a != 0) vline(x + a, y - (radius - a), y + (radius - a));
            }
            break;
        }
        case 102:
        case 103: {  // double-lined cross with an open centre
            const int arm = large ? 15 : 8;
            for (int d : {-1, 1}) {
                hline(x - arm, x - 2, y + d);
                hline(x + 2, x + arm, y + d);
                vline(x + d, y - arm, y - 2);
                vline(x + d, y + 2, y + arm);
            }
            break;
        }
        case 104:
        case 105: {  // simple cross
            const int arm = large ? 15 : 8;
            hline(x - arm, x + arm, y);
            vline(x, y - arm, y - 1);
            vline(x, y + 1, y + arm);
            break;
        }
        case 106:
        case 107: {  // arrow: a head widening from its tip and a stem
            const int h = shape == 106 ? 8 : 16;
            const int head = h * 5 / 8;
            for (int i = 0; i < head; ++i) hline(x, x + i, y + i);
            for (int i = head; i < h; ++i) hline(x + (i - head) + 1, x + (i - head) + 2, y + i);
            break;
        }
        default:  // 108: cross hair over the whole screen
            vline(x, 0, height - 1);
            hline(0, x - 1, y);
            hline(x + 1, width - 1, y);
            break;
    }
}

}  // namespace lyn::runtime
