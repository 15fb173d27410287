// The three modes that draw, as the mode loop runs them: their functions and their pacing.
#include "app/modes.h"

#include "app/mode_loop.h"

namespace app {

void RunScene(platform::Runtime& rt, const scene::SceneSettings& settings)
{
    static constexpr Mode<scene::SceneSettings, scene::SceneState> kScene{scene::SetUpScene,   scene::SceneFrame,
                                                                          scene::SceneReshape, scene::SceneEnds,
                                                                          scene::EndScene,     Pacing{60, -1, 0}};
    RunMode(kScene, rt, settings);
}

void RunPreview(platform::Runtime& rt, const preview::PreviewSettings& settings)
{
    static constexpr Mode<preview::PreviewSettings, preview::PreviewState> kPreview{
        preview::SetUpPreview,
        preview::PreviewFrame,
        nullptr,
        nullptr,
        nullptr,
        Pacing{0, preview::kPreviewWindow, preview::kPreviewFrameMilliseconds}};
    RunMode(kPreview, rt, settings);
}

void RunHack(platform::Runtime& rt, const scene::HackSettings& settings)
{
    static constexpr Mode<scene::HackSettings, scene::HackState> kHack{
        scene::SetUpHack, scene::HackFrame, scene::HackReshape,
        nullptr,          nullptr,          Pacing{0, scene::kHackWindow, scene::kHackFrameMilliseconds}};
    RunMode(kHack, rt, settings);
}

} // namespace app
