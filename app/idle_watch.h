// The idle watcher's start: --idle-watch MINUTES.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Runs the idle watcher for idleMs (minutes: as the user gave them), then
// ends the process with code 0: a second watcher of the session and a
// desktop without an idle signal each say so in one line.
[[noreturn]] void RunIdleWatch(std::uint32_t idleMs, const std::string& minutes);

} // namespace app
