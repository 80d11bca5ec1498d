// What every host keeps for its dumps when the input ends.
#include "host/screen_still.h"

#include "host/host_factory.h"

namespace lyn::host {

void Host::input_over(const machine::Display& display) { m_still = std::make_shared<ScreenStill>(display); }

}  // namespace lyn::host
