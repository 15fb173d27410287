// The preview: its window inside the host's, the reduced scene drawn on a desktop-sized surface, and its end.
#include "preview/preview.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "app/startup.h"
#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "scene/scene.h"
#include "scene/snowfall.h"

namespace preview {

namespace {

constexpr platform::Rgb kSkyBlue{50, 100, 200};
constexpr platform::Rgb kBlack{0, 0, 0};
constexpr platform::Rgb kWhite{255, 255, 255};
constexpr int kPreviewWindow = 0;
constexpr int kPreviewTimer = 1;
constexpr int kTimerMilliseconds = 16;
constexpr int kMonthFont = 0;
constexpr int kDayNumberFont = 1;
constexpr int kCalendarCentreX = 735;
constexpr int kMonthTop = 500;
constexpr int kDayTop = 560;

ClockPlacement placement;

int RoundToInt(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

void DrawCentredLine(platform::Screen& screen, int font, const std::string& text, int top)
{
    screen.DrawingFont(font);
    const int width = screen.TextWidth(text);
    screen.DrawText(kCalendarCentreX - width / 2, top, text, kBlack, kWhite);
}

void DisplayHand(platform::Screen& screen, int sprite, float angle)
{
    screen.RotateSprite(sprite, angle, platform::kRotateAbsolute);
    screen.DisplaySprite(sprite, placement.handX, placement.handPivotY - screen.SpriteHeight(sprite) / 2);
}

} // namespace

std::uint32_t HostWindowHandle(const std::string& argument)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(platform::ValueOfText(argument)));
}

WindowGeometry PreviewWindowGeometry(int right, int bottom, double dpiFactor)
{
    const double r = right / dpiFactor;
    const double height = r / 16.0 * 9.0;
    WindowGeometry g;
    g.x = 0;
    g.y = RoundToInt((bottom / dpiFactor - height) / 2.0);
    g.w = RoundToInt(r);
    g.h = RoundToInt(height);
    return g;
}

SurfaceSize PreviewSurfaceSize(int desktopWidth, int desktopHeight)
{
    return SurfaceSize{desktopWidth + 110, desktopHeight - 55};
}

const ClockPlacement& Placement()
{
    return placement;
}

void PaintPreviewCalendar()
{
    platform::Screen& screen = *platform::Rt().screen;
    platform::Clock& clock = *platform::Rt().clock;
    const std::string month = scene::MonthText(clock.LocalMonth());
    for (int sprite : {assets::kRoomFrameASprite, assets::kRoomFrameBSprite}) {
        if (!screen.StartDrawing(sprite)) continue;
        DrawCentredLine(screen, kMonthFont, month, kMonthTop);
        DrawCentredLine(screen, kDayNumberFont, std::to_string(clock.LocalDay()), kDayTop);
        screen.StopDrawing();
    }
}

void SetUpPreview()
{
    platform::Windows& windows = *platform::Rt().windows;
    platform::Screen& screen = *platform::Rt().screen;
    const app::ProgramValues& program = app::Program();
    const int wd = program.desktop0.width;
    const int hd = program.desktop0.height;

    const platform::WindowHandle host = HostWindowHandle(program.previewArgument);
    platform::ClientRect client;
    // Without the host's window nothing could ever be shown, and no close
    // request could ever come.
    if (!windows.GetClientRect(host, client)) EndPreview();

    const WindowGeometry g = PreviewWindowGeometry(client.right, client.bottom, program.dpiFactor);
    if (!windows.OpenWindow(kPreviewWindow, g.x, g.y, g.w, g.h, "", platform::kWindowChild, host)) EndPreview();

    // A screen that cannot open leaves the window empty; the preview still
    // runs (harmlessly: every drawing does nothing) until the host closes it.
    const SurfaceSize surface = PreviewSurfaceSize(wd, hd);
    screen.OpenWindowedScreen(windows.WindowID(kPreviewWindow), 0, 0, surface.w, surface.h, true, 0, 0);
    windows.SetWindowCallback(PreviewWindowCallback);
    // Two changes of size make the screen's area fit the window.
    windows.SetWindowState(kPreviewWindow, platform::WindowState::Maximised);
    windows.SetWindowState(kPreviewWindow, platform::WindowState::Normal);

    for (int sprite = assets::kFirstFlakeSprite; sprite <= assets::kSecondHandSprite; ++sprite) {
        screen.LoadSprite(sprite, assets::SpriteAsset(sprite).start);
    }

    // The scene's clock formulas, with the clock sprites at their natural sizes.
    const scene::SceneGeometry clock =
        scene::ComputeGeometry(wd, hd, screen.SpriteWidth(assets::kClockFaceSprite),
                               screen.SpriteHeight(assets::kClockFaceSprite), screen.SpriteWidth(assets::kHourHandSprite));
    placement = ClockPlacement{clock.clockX, clock.clockY, clock.handX, clock.handPivotY};

    PaintPreviewCalendar();
    windows.AddWindowTimer(kPreviewWindow, kPreviewTimer, kTimerMilliseconds);

    // The room and the backdrop cover the whole surface, proportions or not.
    for (int sprite : {assets::kRoomFrameASprite, assets::kRoomFrameBSprite, assets::kNightBackdropSprite}) {
        screen.ZoomSprite(sprite, surface.w, surface.h);
    }
}

void PreviewPass()
{
    platform::Screen& screen = *platform::Rt().screen;
    platform::Clock& clock = *platform::Rt().clock;

    screen.ClearScreen(kSkyBlue);
    // Whatever the message was, it calls for a frame.
    platform::Rt().windows->WaitWindowEvent();

    screen.DisplaySprite(assets::kNightBackdropSprite, 0, 0);
    for (int n = 1; n <= scene::kFlakeCount; ++n) scene::StepPreviewFlake(n);
    screen.DisplaySprite(scene::RoomFrameSprite(clock.ElapsedMilliseconds()), 0, 0);
    screen.DisplaySprite(assets::kClockFaceSprite, placement.faceX, placement.faceY);

    // Every hand reads its own fields of the time, in this order.
    const int hour = clock.LocalHour();
    const int hourMinute = clock.LocalMinute();
    DisplayHand(screen, assets::kHourHandSprite, static_cast<float>(scene::HourAngle(hour, hourMinute)));
    const int minute = clock.LocalMinute();
    const int minuteSecond = clock.LocalSecond();
    DisplayHand(screen, assets::kMinuteHandSprite, scene::MinuteAngle(minute, minuteSecond));
    DisplayHand(screen, assets::kSecondHandSprite, static_cast<float>(scene::SecondAngle(clock.LocalSecond())));

    screen.FlipBuffers();
}

std::intptr_t PreviewWindowCallback(platform::WindowHandle window, int message, std::uintptr_t wParam,
                                    std::intptr_t lParam)
{
    switch (message) {
    case platform::kMessageClose:
    // Once the host has destroyed its window (and ours with it) no message
    // would ever come again; and SIGTERM is how hosts on Linux stop us.
    case platform::kMessageDestroy:
    case platform::kMessageEndSession:
        EndPreview();
    default:
        return platform::Rt().windows->DefWindowProc(window, message, wParam, lParam);
    }
}

void EndPreview()
{
    app::ReleaseRuntime();
    std::fflush(nullptr);
    std::_Exit(0);
}

void RunPreview()
{
    SetUpPreview();
    for (;;) PreviewPass();
}

} // namespace preview
