// Desktop metrics over SDL2 and Xlib, dynamic libraries over dlopen.
#include "platform/system.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <unistd.h>

namespace platform {

namespace {

int gDpi = 0;
double gResolutionFactor = 0.0;
std::map<int, void*> gLibraries;

int ReadDpi()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 96;
    int dpi = 0;
    XrmInitialize();
    if (const char* resources = XResourceManagerString(display)) {
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            double v = std::atof(value.addr);
            if (v > 0.0) dpi = static_cast<int>(std::nearbyint(v));
        }
        if (db) XrmDestroyDatabase(db);
    }
    if (dpi <= 0) {
        int screen = DefaultScreen(display);
        int mm = DisplayWidthMM(display, screen);
        if (mm > 0) {
            double physical = DisplayWidth(display, screen) * 25.4 / mm;
            if (physical >= 48.0 && physical <= 480.0) dpi = static_cast<int>(std::nearbyint(physical));
        }
    }
    XCloseDisplay(display);
    return dpi > 0 ? dpi : 96;
}

void EndProcess(int) { ::_exit(0); }

} // namespace

void EndOnTermination()
{
    // SDL would otherwise turn these into a quit event, which the scene ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = EndProcess;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

void PrepareDesktop()
{
    gDpi = ReadDpi();
    gResolutionFactor = gDpi / 96.0;
}

int SystemDpi()
{
    if (gDpi <= 0) PrepareDesktop();
    return gDpi;
}

double DesktopResolutionFactor() { return gResolutionFactor; }

DisplayMode ExamineDesktop0()
{
    DisplayMode mode;
    // This is an X11 program; an SDL_VIDEODRIVER in the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return mode;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return mode;
    mode.width = desktop.w;
    mode.height = desktop.h;
    mode.depth = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));
    if (mode.depth == 24) mode.depth = 32;
    mode.refreshRate = desktop.refresh_rate;
    return mode;
}

int OsVersion() { return 200; }

int OpenLibrary(int library, const std::string& name)
{
    CloseLibrary(library);
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return 0;
    gLibraries[library] = handle;
    return library != 0 ? library : 1;
}

std::int32_t CallFunction(int library, const std::string& function, std::int32_t argument)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return 0;
    void* symbol = dlsym(it->second, function.c_str());
    if (!symbol) return 0;
    auto call = reinterpret_cast<std::int32_t (*)(std::int32_t)>(symbol);
    return call(argument);
}

std::int32_t CallFunction(int library, const std::string& function)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return 0;
    void* symbol = dlsym(it->second, function.c_str());
    if (!symbol) return 0;
    auto call = reinterpret_cast<std::int32_t (*)()>(symbol);
    return call();
}

void CloseLibrary(int library)
{
    auto it = gLibraries.find(library);
    if (it == gLibraries.end()) return;
    dlclose(it->second);
    gLibraries.erase(it);
}

void ReleaseLibraries()
{
    for (auto& entry : gLibraries) dlclose(entry.second);
    gLibraries.clear();
}

void ShutdownVideo()
{
    if (SDL_WasInit(0)) SDL_Quit();
}

} // namespace platform
