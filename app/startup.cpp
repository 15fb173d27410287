// Start-up, mode dispatch and the orderly exit.
#include "app/startup.h"

#include "app/modes.h"
#include "app/program.h"
#include "app/settings.h"
#include "platform/backends.h"
#include "platform/fonts.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "platform/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

struct CalendarFont {
    int number;
    int basePoints;
};
// Month, day of the month and weekday, all "Arial" bold.
constexpr CalendarFont kCalendarFonts[] = {{0, 32}, {1, 48}, {2, 18}};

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

double ChooseDpiFactor(int osVersion, int systemDpi, double desktopFactor)
{
    double factor = osVersion >= kWindows10 ? systemDpi / 96.0 : desktopFactor;
    if (!(factor > 0.0)) factor = desktopFactor;
    if (!(factor > 0.0)) factor = 1.0;
    return factor;
}

int FontPoints(int basePoints, double dpiFactor) { return static_cast<int>(std::nearbyint(basePoints / dpiFactor)); }

void Start()
{
    ProgramValues& program = Program();
    platform::EndOnTermination();

    // The facilities the rest of start-up measures with: fonts (vertical DPI)
    // and the desktop (horizontal DPI).
    platform::PrepareFonts();
    platform::PrepareDesktop();

    // Screens, sprites, mouse and keyboard, then desktop 0.
    InstallRealRuntime();
    program.desktop0 = platform::ExamineDesktop0();

    program.dpiFactor = WorkOutDpiFactor();

    EnsureSettingsFile();
    LoadMusicSettings();

    RegisterImageDecoder();

    for (const CalendarFont& font : kCalendarFonts)
        platform::LoadFont(font.number, "Arial", FontPoints(font.basePoints, program.dpiFactor), platform::kFontBold);

    program.sceneScale = 0.0;
    program.previewArgument.clear();

    program.modeSwitch = MakeModeSwitch(platform::NextProgramParameter());

    switch (ModeFor(program.modeSwitch)) {
    case Mode::Preview:
        program.previewArgument = platform::NextProgramParameter();
        RunPreviewMode();
    case Mode::Dialog:
        RunDialogMode();
        break;
    case Mode::Scene:
        RunSceneMode();
        break;
    case Mode::None:
        break;
    }
    OrderlyExit();
}

void ReleaseRuntime()
{
    platform::ReleaseSounds();
    platform::ClosePreferences();
    platform::ReleaseLibraries();
    platform::ReleaseInput();
    platform::ReleaseScreens();
    platform::ReleaseGadgets();
    platform::ReleaseWindows();
    platform::ReleaseFonts();
    platform::ShutdownVideo();
}

void OrderlyExit()
{
    // The screen's decode workers use the image decoder: they are joined
    // when the screen is released, before the decoder stops.
    ReleaseRuntime();
    StopImageDecoder();
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace app
