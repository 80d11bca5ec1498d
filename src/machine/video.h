// The display adapter as the host sees it: text modes 3 and 7 for now.
#pragma once
#include <cstdint>

#include "machine/host_port.h"

namespace lyn::machine {

class Machine;

class Video : public Display {
public:
    explicit Video(Machine& machine);
    void attach();

    bool is_text_mode() const override { return true; }
    TextScreenView text_view() const override;
    void render(PixelFrame& frame) const override;
    uint64_t generation() const override { return m_generation; }
    void touch() { ++m_generation; }

private:
    Machine& m_machine;
    uint64_t m_generation = 0;
};

}  // namespace lyn::machine
