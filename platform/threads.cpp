// Threads of our own that nobody waits for, started where the system lets one start.
#include "platform/threads.h"

#include <thread>

namespace platform {

bool StartDetachedThread(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace platform
