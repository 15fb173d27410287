// The three modes and the image decoder as start-up reaches them.
#pragma once

namespace app {

void RunSceneMode();
void RunDialogMode();
[[noreturn]] void RunPreviewMode();
void RegisterImageDecoder();
void StopImageDecoder();
// Puts the real backends of the runtime's facilities into platform::Rt().
void InstallRealRuntime();

} // namespace app
