// The idle watcher's start: --idle-watch MINUTES.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// Reports the command line's problems, then runs the idle watcher for idleMs
// (minutes: as the user gave them) and ends the process with code 0; with
// idleMs 0 (minutes that could not be read), a second watcher of the session,
// the desktop module that cannot be loaded or a desktop without an idle
// signal, one line says so and it ends at once.
[[noreturn]] void RunIdleWatch(const std::vector<std::string>& problems, std::uint32_t idleMs,
                               const std::string& minutes);

} // namespace app
