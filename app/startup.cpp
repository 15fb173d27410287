// Start-up: the facilities, the process-wide values the modes receive, and the dispatch to one mode.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/idle_watch.h"
#include "app/lifecycle.h"
#include "app/modes.h"
#include "assets/backend_art.h"
#include "dialog/dialog.h"
#include "imaging/image_decoder.h"
#include "platform/backends.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/instance_lock.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/system.h"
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

// The X display's name as the locks know it: $DISPLAY, with a TCP name of
// the local server made its local name; empty when there is none (and on Windows).
std::string DisplayName()
{
    const char* display = std::getenv("DISPLAY");
    return display ? platform::LockDisplayName(display) : "";
}

// The task the command line named; the problems found in a host's options
// are reported first.
void RunTask(platform::Runtime& rt, const CommandLine& command, const platform::DisplayMode& desktop0, double dpiFactor,
             const settings::MusicSettings& music)
{
    for (const std::string& problem : command.problems) platform::Log("%s", problem.c_str());
    switch (command.task) {
    case Task::Preview:
        RunPreview(rt, preview::PreviewSettings{desktop0, dpiFactor, command.previewWindow});
        break;
    case Task::Dialog:
        dialog::RunSettingsDialog(rt, dialog::DialogSettings{dpiFactor, settings::SettingsFilePath()});
        break;
    case Task::Scene:
        RunScene(rt, scene::SceneSettings{desktop0, music, DisplayName(), platform::CoveredDisplaySize});
        break;
    case Task::Hack:
        RunHack(rt, HackSettingsFor(command.host, music, DisplayName()));
        break;
    case Task::None:
    case Task::Help:
    case Task::Version:
    case Task::IdleWatch:
        break;
    }
}

// --help and --version: the text on standard output and the end of the
// process, before anything has started (no settings file, no display, no
// sound). Exit code 0, unless the text could not be written.
[[noreturn]] void Answer(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    std::exit(std::fflush(stdout) == 0 && written ? EXIT_SUCCESS : EXIT_FAILURE);
}

// What the command line asks, read once from the arguments as they came.
CommandLine ReadTheCommandLine(const std::vector<std::string>& arguments)
{
    const char* window = std::getenv("XSCREENSAVER_WINDOW");
    return ReadCommandLine(arguments, platform::NoArgumentMeansSettings(),
                           window ? std::optional<std::string>(window) : std::nullopt);
}

} // namespace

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
        // A settings application's preview pane: silent, unless the command
        // line itself asks for the music (a line of XScreenSaver's with
        // --music, to which its settings pane adds --window-id).
        hack.silent = !options.playMusic.value_or(false);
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
    const CommandLine command = ReadTheCommandLine(arguments);
    if (command.task == Task::Help) Answer(UsageText());
    if (command.task == Task::Version) Answer(VersionText());

    platform::PrepareProcessMemory();
    platform::PrepareSessionEnvironment();
    platform::PrepareSessionBus();
    // The idle watcher opens no screen of its own: none of the start-up below is its.
    if (command.task == Task::IdleWatch) RunIdleWatch(command.problems, command.idleWatchMs, command.idleWatchMinutes);
    InstallEndHandling();

    // The facilities the rest of start-up measures with: fonts (vertical DPI)
    // and the desktop (horizontal DPI).
    platform::PrepareFonts();
    platform::PrepareDesktop();

    imaging::RegisterSystemImageDecoder();

    // Screens, sprites, mouse and keyboard, then desktop 0. The scene, the
    // preview and the hack open a screen; the dialog does not.
    const Task task = command.task;
    platform::Runtime rt = RealRuntime(task == Task::Scene || task == Task::Preview || task == Task::Hack);
    const platform::DisplayMode desktop0 = platform::ExamineDesktop0(task == Task::Scene);

    const double dpiFactor = WorkOutDpiFactor();

    settings::EnsureSettingsFile();
    const settings::MusicSettings music = settings::LoadMusicSettings();

    room::LoadCalendarFonts(dpiFactor);
    // No mode looks up another font: what the lookups held goes before the
    // screen's pictures are scaled, when memory is most in use.
    platform::EndFontLookups();

    // Without a display no mode could show anything, and the desktop facility
    // has already said so: one report, not one more per mode.
    if (desktop0.width > 0) RunTask(rt, command, desktop0, dpiFactor, music);
    OrderlyExit();
}

} // namespace app
