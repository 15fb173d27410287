// Benchmark of the full-screen scene on SDL's software renderer: start to first frame, and the CPU time of one frame
// against the same quads drawn naively (every sprite scaled again in every frame).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "assets/backend_art.h"
#include "assets/catalogue.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/clock.h"
#include "platform/decoders.h"
#include "platform/fonts.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "room/calendar.h"
#include "scene/scene.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Milliseconds since the process started (the kernel counts in clock ticks, usually 10 ms).
double SinceProcessStart()
{
    FILE* stat = std::fopen("/proc/self/stat", "r");
    FILE* uptime = std::fopen("/proc/uptime", "r");
    unsigned long long startTicks = 0;
    double upSeconds = 0.0;
    bool ok = stat && uptime;
    if (ok) {
        char line[4096];
        ok = std::fgets(line, sizeof line, stat) != nullptr;
        // Field 22 (starttime) counts after the command name's closing parenthesis.
        const char* p = ok ? std::strrchr(line, ')') : nullptr;
        ok = p &&
             std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                         &startTicks) == 1 &&
             std::fscanf(uptime, "%lf", &upSeconds) == 1;
    }
    if (stat) std::fclose(stat);
    if (uptime) std::fclose(uptime);
    if (!ok) return -1.0;
    return upSeconds * 1000.0 - static_cast<double>(startTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Milliseconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The same 106 quads through SDL's software renderer the plain way: textures at
// the art's own size, scaled (and the flakes and hands turned) in every frame.
double NaiveFrameCpuMs()
{
    SDL_Window* window = SDL_CreateWindow("naive", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!renderer) {
        std::printf("naive renderer unavailable: %s\n", SDL_GetError());
        return -1.0;
    }
    std::vector<SDL_Texture*> textures(108, nullptr);
    std::vector<platform::DecodedImage> images(108);
    for (int sprite = 1; sprite <= 107; ++sprite) {
        platform::DecodedImage& image = images[sprite];
        if (!platform::LoadSpritePixels(assets::SpriteAsset(sprite).start, image)) continue;
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
        SDL_UpdateTexture(t, nullptr, image.pixels.data(), image.pitch);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        textures[sprite] = t;
    }
    const double scale = kWidth / 2048.0;
    const int band = (kHeight - kWidth / 2) / 2;
    const int face = static_cast<int>(std::nearbyint(280 * scale));
    const int handW = static_cast<int>(std::nearbyint(40 * scale));
    const int handH = static_cast<int>(std::nearbyint(140 * scale));
    std::vector<double> flakeX(101), flakeY(101), flakeSize(101), flakeAngle(101);
    for (int n = 1; n <= 100; ++n) {
        flakeX[n] = kWidth / 2 + (n * 97) % (kWidth / 2);
        flakeY[n] = band + (n * 53) % (kWidth / 2 - 64);
        flakeSize[n] = 4 + n % 10;
    }
    double total = 0.0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const double start = CpuSeconds();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect room{0, band, kWidth, kWidth / 2};
        SDL_RenderCopy(renderer, textures[103], nullptr, &room);
        for (int n = 1; n <= 100; ++n) {
            const int edge = static_cast<int>(2 * flakeSize[n]);
            SDL_Rect r{static_cast<int>(flakeX[n]), static_cast<int>(flakeY[n]), edge, edge};
            flakeAngle[n] += flakeSize[n] * 0.02;
            SDL_RenderCopyEx(renderer, textures[n], nullptr, &r, flakeAngle[n], nullptr, SDL_FLIP_NONE);
            flakeY[n] += flakeSize[n] / 2.5;
            if (flakeY[n] > kHeight - band - 64) flakeY[n] = band;
        }
        SDL_RenderCopy(renderer, textures[(frame / 30) % 2 ? 102 : 101], nullptr, &room);
        SDL_Rect faceRect{(kWidth / 16) * 3, band + kHeight / 16, face, face};
        SDL_RenderCopy(renderer, textures[104], nullptr, &faceRect);
        for (int hand = 105; hand <= 107; ++hand) {
            SDL_Rect r{faceRect.x + face / 2 - handW / 2, faceRect.y + face / 2 - handH / 2, handW, handH};
            SDL_RenderCopyEx(renderer, textures[hand], nullptr, &r, 37.0 * (hand - 104) + frame, nullptr,
                             SDL_FLIP_NONE);
        }
        SDL_RenderPresent(renderer);
        total += CpuSeconds() - start;
    }
    for (SDL_Texture* t : textures) {
        if (t) SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return total * 1000.0 / kFrames;
}

double SceneFramesCpuMs(platform::Runtime& rt, scene::SceneState& state, int frames)
{
    double total = 0.0;
    for (int frame = 0; frame < frames; ++frame) {
        const double start = CpuSeconds();
        scene::SceneFrame(rt, state);
        total += CpuSeconds() - start;
    }
    return total * 1000.0 / frames;
}

} // namespace

int main()
{
    const auto processStart = std::chrono::steady_clock::now();
    // A display of our own, and the software renderer, whatever the machine has.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");

    // What start-up does before the scene, music off.
    platform::PrepareFonts();
    platform::PrepareDesktop();
    platform::Runtime rt;
    rt.screen = &platform::SdlScreenBackend(assets::SceneScreenArt());
    rt.input = &platform::SdlInputBackend();
    rt.clock = &platform::SystemClock();
    platform::ExamineDesktop0(true);
    const scene::SceneSettings settings{{kWidth, kHeight, 32, 60}, {0, 0}};
    imaging::RegisterSystemImageDecoder();
    room::LoadCalendarFonts(1.0);
    const double startUpMs = Milliseconds(processStart);

    scene::SceneState state;
    if (!scene::SetUpScene(rt, settings, state)) {
        std::printf("the screen could not be opened\n");
        return 1;
    }
    // The mode loop paces the scene at 60 frames a second.
    rt.screen->SetFrameRate(60);
    const double setUpMs = Milliseconds(processStart);
    scene::SceneFrame(rt, state);
    const double firstFrameMs = Milliseconds(processStart);
    const double firstFrameCpuMs = CpuSeconds() * 1000.0;
    const double firstFrameSinceExecMs = SinceProcessStart();

    // Frames as the loop runs them, held to 60 a second.
    const double pacedMs = SceneFramesCpuMs(rt, state, 120);
    // The same frames without the hold, which polls the counter for the last 2 ms.
    rt.screen->SetFrameRate(0);
    const double drawMs = SceneFramesCpuMs(rt, state, kFrames);

    const double naiveMs = NaiveFrameCpuMs();

    std::printf("scene_bench: software renderer, %d x %d\n", kWidth, kHeight);
    std::printf("  start-up before the scene:        %7.1f ms\n", startUpMs);
    std::printf("  scene set-up done:                %7.1f ms\n", setUpMs);
    std::printf("  first frame presented:            %7.1f ms   (goal <= 300 ms)\n", firstFrameMs);
    std::printf("    counted from the process start: %7.1f ms   (10 ms steps)\n", firstFrameSinceExecMs);
    std::printf("    process CPU time until then:    %7.1f ms\n", firstFrameCpuMs);
    std::printf("  frame CPU, drawing and present:   %7.3f ms\n", drawMs);
    std::printf("  frame CPU, with the 60/s hold:    %7.3f ms\n", pacedMs);
    std::printf("  naive frame CPU (scaled each time): %5.3f ms\n", naiveMs);
    if (naiveMs > 0) std::printf("  ratio frame / naive:              %7.2f   (goal <= 0.50)\n", drawMs / naiveMs);

    scene::EndScene(rt, state);
    platform::ReleaseInput();
    platform::ReleaseScreens();
    return 0;
}
