// Start-up: the facilities, the process-wide values the modes receive, and the dispatch to one mode.
#include "app/startup.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/lifecycle.h"
#include "app/modes.h"
#include "assets/backend_art.h"
#include "dialog/dialog.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/text.h"
#include "preview/preview.h"
#include "room/calendar.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace app {

namespace {

constexpr int kWindows10 = 110;
constexpr int kSystemDpiAware = -2;

double WorkOutDpiFactor()
{
    int os = platform::OsVersion();
    int dpi = 0;
    if (os >= kWindows10) {
        int library = platform::OpenLibrary(1, "User32.dll");
        platform::CallFunction(library, "SetThreadDpiAwarenessContext", kSystemDpiAware);
        dpi = platform::CallFunction(library, "GetDpiForSystem");
        platform::CloseLibrary(library);
    }
    return ChooseDpiFactor(os, dpi, platform::DesktopResolutionFactor());
}

// The real backends of the facilities the modes talk to. When a screen is
// to open soon, its pictures are decoded from now on, beside the rest of
// start-up.
platform::Runtime RealRuntime(bool screenSoon)
{
    platform::ScreenArt art = assets::SceneScreenArt();
    art.decodeAtOnce = screenSoon;
    platform::Runtime rt;
    rt.screen = &platform::SdlScreenBackend(art);
    rt.input = &platform::SdlInputBackend();
    rt.clock = &platform::SystemClock();
    rt.sound = &platform::SdlSoundBackend();
    rt.windows = &platform::NativeWindowsBackend();
    rt.gadgets = &platform::NativeGadgetsBackend(assets::ProgramIconFiles());
    rt.musicLock = &platform::NativeMusicLockBackend();
    rt.instanceLock = &platform::NativeInstanceLockBackend();
    rt.power = &platform::NativePowerBackend();
    return rt;
}

// The host's options, read from the arguments as the process received them:
// an empty argument or one holding quotes is one argument like any other.
HackOptions ReadHostOptions(const std::vector<std::string>& arguments)
{
    const char* window = std::getenv("XSCREENSAVER_WINDOW");
    return ParseHackOptions(arguments, window ? std::optional<std::string>(window) : std::nullopt);
}

// The X display's name, as in $DISPLAY; empty when there is none (and on Windows).
std::string DisplayName()
{
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

// The hack mode when the host's options name a window to draw in, else nothing.
void RunHackMode(platform::Runtime& rt, const HackOptions& options, const settings::MusicSettings& music)
{
    for (const std::string& problem : options.problems) platform::Log("%s", problem.c_str());
    if (options.mode == HackMode::None) return;
    RunHack(rt, HackSettingsFor(options, music, DisplayName()));
}

// The mode the switch chose, or, with none, the hack when the host's
// options name a window to draw in.
void RunChosenMode(Mode mode, platform::Runtime& rt, const HackOptions& host, const platform::DisplayMode& desktop0,
                   double dpiFactor, const settings::MusicSettings& music)
{
    switch (mode) {
    case Mode::Preview:
        RunPreview(rt, preview::PreviewSettings{desktop0, dpiFactor, platform::NextProgramParameter()});
        break;
    case Mode::Dialog:
        dialog::RunSettingsDialog(rt, dialog::DialogSettings{dpiFactor, settings::SettingsFilePath()});
        break;
    case Mode::Scene:
        RunScene(rt, scene::SceneSettings{desktop0, music, DisplayName(), platform::CoveredDisplaySize});
        break;
    case Mode::None:
        RunHackMode(rt, host, music);
        break;
    }
}

} // namespace

std::string MakeModeSwitch(const std::string& firstArgument)
{
    return platform::LowerText(platform::LeftText(platform::ReplaceText(firstArgument, "-", "/"), 2));
}

Mode ModeFor(const std::string& modeSwitch)
{
    if (modeSwitch == "/p") return Mode::Preview;
    if (modeSwitch == "/c") return Mode::Dialog;
    if (modeSwitch == "/s") return Mode::Scene;
    return Mode::None;
}

Mode ModeForStart(const std::string& firstItem, bool noArguments, bool noArgumentMeansSettings)
{
    if (noArguments && noArgumentMeansSettings) return Mode::Dialog;
    return ModeFor(MakeModeSwitch(firstItem));
}

double ChooseDpiFactor(int osVersion, int systemDpi, double desktopFactor)
{
    double factor = osVersion >= kWindows10 ? systemDpi / 96.0 : desktopFactor;
    if (!(factor > 0.0)) factor = desktopFactor;
    if (!(factor > 0.0)) factor = 1.0;
    return factor;
}

scene::HackSettings HackSettingsFor(const HackOptions& options, const settings::MusicSettings& file,
                                    const std::string& display)
{
    scene::HackSettings hack;
    hack.display = display;
    hack.music = file;
    if (options.playMusic) hack.music.playMusic = *options.playMusic ? 1 : 0;
    if (options.musicVolume) hack.music.musicVolume = *options.musicVolume;
    switch (options.mode) {
    case HackMode::GivenWindow:
        hack.where = scene::HackWindow::Given;
        hack.window = options.windowId;
        // A settings application's preview pane.
        hack.silent = true;
        break;
    case HackMode::RootWindow:
        hack.where = options.windowId != 0 ? scene::HackWindow::Given : scene::HackWindow::Root;
        hack.window = options.windowId;
        break;
    case HackMode::OwnWindow:
    case HackMode::None:
        hack.where = scene::HackWindow::Own;
        break;
    }
    return hack;
}

void Start(const std::vector<std::string>& arguments)
{
    platform::PrepareProcessMemory();
    InstallEndHandling();

    // The facilities the rest of start-up measures with: fonts (vertical DPI)
    // and the desktop (horizontal DPI).
    platform::PrepareFonts();
    platform::PrepareDesktop();

    const std::string first = platform::NextProgramParameter();
    const Mode mode = ModeForStart(first, arguments.empty(), platform::NoArgumentMeansSettings());
    const HackOptions host = mode == Mode::None ? ReadHostOptions(arguments) : HackOptions{};

    imaging::RegisterSystemImageDecoder();

    // Screens, sprites, mouse and keyboard, then desktop 0. The scene, the
    // preview and the hack (no switch of the three, and host's options that
    // name a window) open a screen; the dialog does not.
    platform::Runtime rt =
        RealRuntime(mode == Mode::Scene || mode == Mode::Preview || host.mode != HackMode::None);
    const platform::DisplayMode desktop0 = platform::ExamineDesktop0();

    const double dpiFactor = WorkOutDpiFactor();

    settings::EnsureSettingsFile();
    const settings::MusicSettings music = settings::LoadMusicSettings();

    room::LoadCalendarFonts(dpiFactor);

    // Without a display no mode could show anything, and the desktop facility
    // has already said so: one report, not one more per mode.
    if (desktop0.width > 0) RunChosenMode(mode, rt, host, desktop0, dpiFactor, music);
    OrderlyExit();
}

} // namespace app
