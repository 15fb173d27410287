// The multimedia runtime as the program sees it: one set of facilities, chosen by start-up.
#pragma once

namespace platform {

class Screen;
class Input;
class Clock;
class Sound;
class Windows;
class Gadgets;
class MusicLock;
class InstanceLock;
class Power;

// The facilities the modes talk to, handed to each mode by start-up with the
// real backends; a unit test hands over recording fakes instead. A facility
// left null is simply not used by the code under test.
struct Runtime {
    Screen* screen = nullptr;
    Input* input = nullptr;
    Clock* clock = nullptr;
    Sound* sound = nullptr;
    Windows* windows = nullptr;
    Gadgets* gadgets = nullptr;
    MusicLock* musicLock = nullptr;
    InstanceLock* instanceLock = nullptr;
    Power* power = nullptr;
};

} // namespace platform
