// What every host keeps for its dumps when the input ends.
#include "host/screen_still.h"

#include "host/cp437.h"
#include "host/host_factory.h"

namespace lyn::host {

void Host::input_over(const machine::Display& display) { m_still = std::make_shared<ScreenStill>(display); }

}  // namespace lyn::host

namespace lyn::host {

std::string Host::clipboard_utf8(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        if (c == '\n' || c == '\t')
            out.push_back(c);
        else
            out += cp437_utf8(static_cast<uint8_t>(c));
    }
    return out;
}

}  // namespace lyn::host
