// The SDL screen's first frame: the window's pixels touched on another thread while the pictures are got ready.
#include "platform/sdl/sdl_first_frame.h"

#include <cstring>

#include "platform/threads.h"

namespace platform {

void FirstFrame::Begin(std::uint8_t* pixels, std::size_t bytes)
{
    if (!pixels || bytes == 0) return;
    // Without a thread the first frame touches them itself.
    warming_ = StartThread([pixels, bytes] { std::memset(pixels, 0, bytes); });
}

void FirstFrame::PixelsReady()
{
    if (warming_.valid()) warming_.get();
}

} // namespace platform
