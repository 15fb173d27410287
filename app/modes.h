// The three modes that draw, each run by the mode loop: the full-screen scene, the preview and the scene in a host's window.
#pragma once

#include "platform/runtime.h"
#include "preview/preview.h"
#include "scene/hack.h"
#include "scene/scene.h"

namespace app {

// The whole "/s" mode: frames until the user touches keyboard or mouse or
// the process is asked to end, then the mouse released and the screen
// closed. Returns at once when the screen cannot be opened.
void RunScene(platform::Runtime& rt, const scene::SceneSettings& settings);
// The whole "/p" mode: a frame for each tick of its timer, until a window
// message ends it.
void RunPreview(platform::Runtime& rt, const preview::PreviewSettings& settings);
// The scene in a host's window: a frame for each tick of its timer, until
// the host ends it.
void RunHack(platform::Runtime& rt, const scene::HackSettings& settings);

} // namespace app
