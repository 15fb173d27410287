// The one owner of the process's life: it watches for requests to end, releases everything in order, and is the only way out of the process.
#pragma once

namespace app {

// Installs, once and before anything else runs, the handling of termination
// requests (SIGTERM, SIGINT, SIGHUP): they end the process at once with exit code 0.
void InstallEndHandling();

// Releases the runtime in order and ends the process with exit code 0: the
// sounds first (their thread stops), the preference file, the libraries, the
// input, the screens (which join their decode workers) and the gadgets, and
// only then the image decoder they decode through; then the windows, the fonts
// and the video layer.
[[noreturn]] void OrderlyExit();

} // namespace app
