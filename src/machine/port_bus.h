// I/O ports: devices register handlers for the ports they decode.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace lyn::machine {

// Routes each port access through a table with one byte per port, an index into a list of handler
// pairs. Entry 0 is an empty pair, so a port nobody attached finds no reader and no writer.
// Attaching over ports already taken hands them to the newer device.
class PortBus {
public:
    using Reader = std::function<uint8_t(uint16_t port)>;
    using Writer = std::function<void(uint16_t port, uint8_t value)>;

    PortBus() {
        m_handler_of.fill(0);
        m_handlers.push_back({});
    }

    void attach(uint16_t first, uint16_t last, Reader reader, Writer writer) {
        m_handlers.push_back({std::move(reader), std::move(writer)});
        auto index = static_cast<uint8_t>(m_handlers.size() - 1);
        // The counter is wider than a port number: a range ending at FFFFh would never end with 16
        // bits.
        for (uint32_t p = first; p <= last; ++p) m_handler_of[p] = index;
    }

    // Unclaimed ports read as FFh, as an open bus does.
    uint8_t in(uint16_t port) {
        auto& h = m_handlers[m_handler_of[port]];
        return h.reader ? h.reader(port) : 0xFF;
    }
    void out(uint16_t port, uint8_t value) {
        auto& h = m_handlers[m_handler_of[port]];
        if (h.writer) h.writer(port, value);
    }
    uint16_t in16(uint16_t port) {
        // Port + 1 gives the high half; after FFFFh comes port 0.
        return static_cast<uint16_t>(in(port) | (in(static_cast<uint16_t>(port + 1)) << 8));
    }
    void out16(uint16_t port, uint16_t value) {
        out(port, static_cast<uint8_t>(value));
        out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }

private:
    struct Handler {
        Reader reader;
        Writer writer;
    };
    std::array<uint8_t, 65536> m_handler_of;
    std::vector<Handler> m_handlers;
};

}  // namespace lyn::machine
