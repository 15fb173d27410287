// The multimedia runtime as the program sees it: one set of facilities, chosen once per process.
#pragma once

namespace platform {

class Screen;
class Input;
class Clock;
class Sound;
class Windows;
class Gadgets;

// The facilities the modes talk to. Start-up installs the real backends;
// a unit test installs recording fakes instead. A facility left null is
// simply not used by the code under test.
struct Runtime {
    Screen* screen = nullptr;
    Input* input = nullptr;
    Clock* clock = nullptr;
    Sound* sound = nullptr;
    Windows* windows = nullptr;
    Gadgets* gadgets = nullptr;
};

// The process-wide runtime. Installed by start-up (or a test) before any mode runs.
Runtime& Rt();

} // namespace platform
