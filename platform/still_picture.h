// Hooks that make a picture reproducible, so that screenshots of two builds can be compared pixel for pixel.
//
// Both are read once from the environment; without them nothing changes.
//   HV_SNOW_SEED=n    the real clock's random numbers start from seed n, so the
//                     snow starts and recycles the same way in every run.
//   HV_STILL_FRAME=n  the screen shows its first n frames and then keeps the
//                     nth on view (later flips are paced but not shown), and
//                     the real clock's elapsed time stands at 0 (the room's
//                     lights in their first state).
// With both, and the local time frozen (faketime), a mode's picture depends
// on nothing but the build.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// HV_SNOW_SEED's value; none when it is unset or not a number.
std::optional<std::uint32_t> SnowSeed();
// HV_STILL_FRAME's value; 0 when it is unset, not a number or not positive.
int StillFrame();
// Called by the screen for each frame it is about to show: false while the
// still frame has not yet been shown, true once it has (the frame is then
// paced but not shown). Always false without HV_STILL_FRAME.
bool PictureHeld();

} // namespace platform
