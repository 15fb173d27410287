// Starting a thread of our own, which the system may refuse.
//
// A thread cannot always start: under a tight limit on the user's processes,
// or without memory for its stack. std::thread and std::async then throw,
// and a throw that nobody catches ends the process with SIGABRT. Every
// thread of the program starts through these two instead, and a caller told
// that none started does the work itself, or goes without it and says so.
#pragma once

#include <functional>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace platform {

// Runs work on a thread of its own; the future gives its result and, when
// it goes, waits for the thread to end. An invalid future when no thread
// could start: work was not run, and the copy of it handed here is gone.
template <typename Work>
std::future<std::invoke_result_t<std::decay_t<Work>>> StartThread(Work&& work)
{
    try {
        return std::async(std::launch::async, std::forward<Work>(work));
    } catch (const std::system_error&) {
        return {};
    }
}

// Runs work on a thread that nobody waits for; false (and work not run)
// when no thread could start.
bool StartDetachedThread(std::function<void()> work);

} // namespace platform
