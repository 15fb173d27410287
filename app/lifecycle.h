// The one owner of the process's life: it watches for requests to end, releases everything in order, and is the only way out of the process.
#pragma once

namespace app {

// Installs, once and before anything else runs, the handling of termination
// requests (SIGTERM, SIGINT, SIGHUP) and of the loss of the display. A request
// only takes note, in the signal handler; every mode's wait sees it within a
// frame or a message and returns, and start-up then calls OrderlyExit.
void InstallEndHandling();

// Releases the runtime in order and ends the process with exit code 0: the
// sounds first (their thread stops), the preference file, the libraries, the
// input, the screens (which join their decode workers) and the gadgets, and
// only then the image decoder they decode through; then the windows, the fonts
// and the video layer.
[[noreturn]] void OrderlyExit();

// The X server went away: nothing can be released through the lost
// connection, so the process ends at once with exit code 0.
[[noreturn]] void EndForLostDisplay();

} // namespace app
