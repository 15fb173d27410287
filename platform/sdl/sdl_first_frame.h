// Inside the SDL backend: the start-up work that brings a full-screen screen's first frame sooner.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include <future>

namespace platform {

// For a full-screen window on SDL's software renderer, from its opening to
// its first present: the window's pixels (the image shared with the X
// server that the frame is composed or drawn into, a screen's worth of
// fresh memory, slow to touch the first time) are touched on another
// thread while the pictures are got ready, and drawing waits for that. It may go without changing a pixel of
// what is shown (bench/README.md has what it gains).
class FirstFrame {
public:
    FirstFrame() = default;
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;
    ~FirstFrame() { PixelsReady(); }

    // The window just opened; these are the pixels its first frame goes into.
    void Begin(std::uint8_t* pixels, std::size_t bytes);
    // Before anything is drawn into the window's pixels, or the window goes.
    void PixelsReady();

private:
    std::future<void> warming_; // the window's pixels being touched
};

} // namespace platform
