// The embedded files the real backends are given when they are built: the scene's pictures and the program's icon.
#pragma once

#include "platform/art.h"

#include <vector>

namespace assets {

// The scene's pictures, the large ones first (they take the time to decode),
// each once; and the screen window's icon.
platform::ScreenArt SceneScreenArt();

// The program's icon at every size, for the dialog's windows.
std::vector<platform::FileBytes> ProgramIconFiles();

} // namespace assets
