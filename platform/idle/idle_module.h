// Between the program and the idle watcher's desktop module: the sources of
// the desktop's idle signals and of the session's state live in a module of
// their own (hollyvane-christmas-idle.so), loaded by --idle-watch alone, so
// that no other mode maps GIO, wayland-client or the X screen saver library.
#pragma once

#include <memory>

#include "platform/idle.h"

namespace platform {

// The module's sources, each made anew by its function (the backends'
// New...Source of platform/backends.h, as the module defines them).
struct IdleBackends {
    std::unique_ptr<IdleSource> (*newWaylandSource)() = nullptr;
    std::unique_ptr<IdleSource> (*newMutterSource)() = nullptr;
    std::unique_ptr<IdleSource> (*newXScreenSaverSource)() = nullptr;
    std::unique_ptr<IdleSource> (*newSessionStateSource)() = nullptr;
};

// The module's one entry point, looked up by this name: the table of its
// sources, which stays valid while the module is loaded (for the life of the
// process).
using GetIdleBackends = const IdleBackends* (*)();
constexpr const char* kGetIdleBackends = "hv_idle_backends";

// The module's file name (looked for as platform/program_modules.h says).
constexpr const char* kIdleModuleFile = "hollyvane-christmas-idle.so";

} // namespace platform
