// The idle watcher's start: its lock, the desktop's sources in the order they are tried, and the watcher's loop.
#include "app/idle_watch.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/lifecycle.h"
#include "platform/backends.h"
#include "platform/log.h"
#include "platform/termination.h"
#include "watcher/watcher.h"

namespace app {

namespace {

#ifndef _WIN32
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The session the watcher belongs to, by its display: the Wayland display's
// socket (one per session in the user's runtime folder), else the X display.
// Not logind's session id: a user service does not get it, an autostart entry
// does, and both must find the same lock.
std::string SessionName()
{
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    return wayland.empty() ? Environment("DISPLAY") : wayland;
}

// The idle signals in the order they are tried: the Wayland compositor's own,
// then Mutter's (GNOME on Wayland offers no Wayland protocol for it, and on
// X11 it is the desktop's own), then the X server's, which in a Wayland
// session would see only the input of X clients and so is not used there.
std::vector<std::unique_ptr<platform::IdleSource>> IdleSignals()
{
    std::vector<std::unique_ptr<platform::IdleSource>> signals;
    const bool wayland = !Environment("WAYLAND_DISPLAY").empty();
    if (wayland) signals.push_back(platform::NewWaylandIdleSource());
    signals.push_back(platform::NewMutterIdleSource());
    if (!wayland && !Environment("DISPLAY").empty()) signals.push_back(platform::NewXScreenSaverIdleSource());
    return signals;
}
#endif

[[noreturn]] void End()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

void RunIdleWatch(const std::vector<std::string>& problems, std::uint32_t idleMs, const std::string& minutes)
{
    for (const std::string& problem : problems) platform::Log("%s", problem.c_str());
    if (idleMs == 0) End();
    platform::WatchTerminationRequests();
    platform::SetDisplayLostHandler(EndForLostDisplay);
#ifdef _WIN32
    static_cast<void>(minutes);
    platform::Log("--idle-watch: Windows starts the screen saver itself");
#else
    if (!platform::HoldWatcherLock(SessionName())) {
        platform::Log("idle watcher: one already runs for this session");
        End();
    }
    if (!platform::OpenIdleBackends()) End();
    std::vector<std::unique_ptr<platform::IdleSource>> state;
    state.push_back(platform::NewSessionStateSource());
    const std::unique_ptr<platform::IdleWatch> watch = platform::NewIdleWatch(IdleSignals(), std::move(state));
    watcher::RunIdleWatcher(*watch, idleMs, minutes);
#endif
    End();
}

} // namespace app
