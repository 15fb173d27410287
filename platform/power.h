// The display's power, as the system reports it.
#pragma once

namespace platform {

// Whether the system has powered the display off. The real facility
// (platform/backends.h): on Windows the console display state the system
// sends to a hidden window of ours (platform/win32/win32_power.cpp); on
// Linux the display is always reported on (platform/posix/posix_power.cpp):
// there the screen-saver hosts end or pause the hack when the display
// sleeps, and the display's power management is not asked.
class Power {
public:
    virtual ~Power() = default;
    // False while the display is powered off; true while it is on or dimmed,
    // and whenever the system has not said.
    virtual bool DisplayOn() = 0;
};

} // namespace platform
