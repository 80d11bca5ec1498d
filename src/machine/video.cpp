// The display adapter: text view over video memory.
#include "machine/video.h"

#include "machine/machine.h"

namespace lyn::machine {

Video::Video(Machine& machine) : m_machine(machine) {}

void Video::attach() {}

TextScreenView Video::text_view() const {
    TextScreenView view;
    auto& mem = m_machine.memory();
    uint32_t base = 0xB8000;
    view.cells.resize(static_cast<size_t>(view.cols * view.rows));
    for (size_t i = 0; i < view.cells.size(); ++i) view.cells[i] = mem.read16(base + static_cast<uint32_t>(i * 2));
    return view;
}

void Video::render(PixelFrame& frame) const {
    frame.width = 640;
    frame.height = 400;
    frame.pixels.assign(static_cast<size_t>(frame.width * frame.height), 0xFF000000u);
}

}  // namespace lyn::machine
