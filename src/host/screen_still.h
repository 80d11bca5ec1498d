// A still copy of a display: what the dumps show when the session ends while
// something is on the screen that unwinding takes away again.
#pragma once
#include "machine/host_port.h"

namespace lyn::host {

class ScreenStill : public machine::Display {
public:
    explicit ScreenStill(const machine::Display& live)
        : m_text_mode(live.is_text_mode()), m_text(live.text_view()), m_generation(live.generation()) {
        live.render(m_frame);
    }
    bool is_text_mode() const override { return m_text_mode; }
    machine::TextScreenView text_view() const override { return m_text; }
    void render(machine::PixelFrame& frame) const override { frame = m_frame; }
    uint64_t generation() const override { return m_generation; }

private:
    bool m_text_mode;
    machine::TextScreenView m_text;
    machine::PixelFrame m_frame;
    uint64_t m_generation;
};

}  // namespace lyn::host
