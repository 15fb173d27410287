// The display's power on Linux: always reported on.
#include "platform/backends.h"
#include "platform/power.h"

namespace platform {

namespace {

// The hosts that run the hack end or pause it when the display sleeps, and a
// virtual display has no power management to ask: the display is on.
class AlwaysOn final : public Power {
public:
    bool DisplayOn() override { return true; }
};

} // namespace

Power& NativePowerBackend()
{
    static AlwaysOn power;
    return power;
}

} // namespace platform
