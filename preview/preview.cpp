// The preview: its window inside the host's, the reduced scene drawn on a desktop-sized surface, and its end.
#include "preview/preview.h"

#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "room/calendar.h"

namespace preview {

namespace {

constexpr platform::Rgb kSkyBlue{50, 100, 200};

// The child window inside the host's, sized 16:9 across it; 0 when there is none.
platform::WindowHandle OpenPreviewWindow(platform::Windows& windows, const PreviewSettings& settings)
{
    const platform::WindowHandle host = HostWindowHandle(settings.hostArgument);
    platform::ClientRect client;
    if (!windows.GetClientRect(host, client)) {
        platform::Log("the preview's host window \"%s\": no such window", settings.hostArgument.c_str());
        return 0;
    }
    const WindowGeometry g = PreviewWindowGeometry(client.right, client.bottom, settings.dpiFactor);
    if (!windows.OpenWindow(kPreviewWindow, g.x, g.y, g.w, g.h, "", platform::kWindowChild, host)) {
        platform::Log("the preview's window inside window %llu: could not be opened",
                      static_cast<unsigned long long>(host));
        return 0;
    }
    return windows.WindowID(kPreviewWindow);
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
    g.y = room::RoundToInt((bottom / dpiFactor - height) / 2.0);
    g.w = room::RoundToInt(r);
    g.h = room::RoundToInt(height);
    return g;
}

SurfaceSize PreviewSurfaceSize(int desktopWidth, int desktopHeight)
{
    return SurfaceSize{desktopWidth + 110, desktopHeight - 55};
}

bool SetUpPreview(platform::Runtime& rt, const PreviewSettings& settings, PreviewState& state)
{
    platform::Windows& windows = *rt.windows;
    platform::Screen& screen = *rt.screen;
    const int wd = settings.desktop.width;
    const int hd = settings.desktop.height;
    state = PreviewState{};

    // Without the host's window, or our own inside it, nothing could ever be
    // shown and no close request could ever come.
    const platform::WindowHandle window = OpenPreviewWindow(windows, settings);
    if (window == 0) return false;

    // A screen that cannot open leaves the window empty; the preview still
    // runs (harmlessly: every drawing does nothing) until the host closes it.
    const SurfaceSize surface = PreviewSurfaceSize(wd, hd);
    screen.OpenWindowedScreen(window, 0, 0, surface.w, surface.h, true, 0, 0);
    // Two changes of size make the screen's area fit the window.
    windows.SetWindowState(kPreviewWindow, platform::WindowState::Maximised);
    windows.SetWindowState(kPreviewWindow, platform::WindowState::Normal);

    room::LoadRoomSprites(screen);
    // The scene's clock formulas on the desktop, with the clock sprites at
    // their natural sizes; the room and the backdrop fill the surface from its top.
    state.layout = room::ClockPlacement(wd, hd, screen.SpriteWidth(assets::kClockFaceSprite),
                                        screen.SpriteHeight(assets::kClockFaceSprite),
                                        screen.SpriteWidth(assets::kHourHandSprite));
    state.layout.roomTop = 0;
    state.snowArea = room::SnowArea{wd, hd, 4, 14};

    room::PaintPreviewCalendar(screen, *rt.clock);

    // The room and the backdrop cover the whole surface, proportions or not.
    room::ZoomRoom(screen, surface.w, surface.h);
    return true;
}

void PreviewFrame(platform::Runtime& rt, PreviewState& state)
{
    platform::Screen& screen = *rt.screen;
    screen.ClearScreen(kSkyBlue);
    room::DrawRoom(screen, *rt.clock, state.layout, state.snow, state.snowArea);
    screen.FlipBuffers();
}

} // namespace preview
